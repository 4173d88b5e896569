/*
 * Checks the C3D reader by building small files in memory, parsing them and comparing the
 * resulting clip, notes or error text. A test fills in a C3dLayout, buildC3d turns it into bytes,
 * and read hands those bytes to readC3d with a fixed file name and fallback subject. Readable
 * files with oddities must come back ok, some with notes, while damaged ones must give an error
 * and a clip without markers. Unless a test replaces the sample function, positions follow one
 * numeric pattern, so an expected coordinate shows which point and frame it came from.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "c3d_builder.h"
#include "ravlo/clips/c3d_reader.h"

namespace ravlo::clips {
namespace {

using testing::buildC3d;
using testing::C3dLayout;
using testing::C3dPoint;
using testing::kC3dParameterAt;

// The two fixed strings reappear in the expectations: notes and errors start with "t.c3d", and
// "Default" is the subject of labels that name none.
ClipResult read(const std::vector<std::uint8_t>& bytes, C3dOptions options = {}) {
  return readC3d(bytes, "t.c3d", "Default", options);
}

// Gives two named markers and one unlabelled point. With points left unset, the layout yields one
// point per label, and the empty third label makes file point 2 come out as unlabelled index 0.
C3dLayout threePoints() {
  C3dLayout layout;
  layout.labels = {"Bob:Head", "Bob:Hand", ""};
  return layout;
}

TEST(C3dReader, ReadsEveryProcessorAndNumberFormatAlike) {
  struct Case {
    std::uint8_t processor;
    bool floats;
  };
  // The three processor types differ in how they store numbers, so each is tried with float and
  // with integer coordinates, and one set of expectations must hold for all six.
  const Case cases[] = {{84, true}, {85, true}, {86, true}, {84, false}, {85, false}, {86, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.processor) + (c.floats ? " float" : " integer"));
    C3dLayout layout = threePoints();
    layout.processor = c.processor;
    layout.floats = c.floats;
    layout.frames = 3;
    layout.rate = 250;
    const ClipResult result = read(buildC3d(layout));
    ASSERT_TRUE(result.ok()) << result.error->text();
    // A blank label is ordinary: its point is counted as unlabelled without a note.
    EXPECT_TRUE(result.notes.empty());
    const MotionClip& clip = result.clip;
    // The reader fills in markers but no skeleton, so the clip itself has no subject; subjects sit
    // on the markers.
    EXPECT_TRUE(clip.subject.empty());
    EXPECT_TRUE(clip.segments.empty());
    EXPECT_DOUBLE_EQ(clip.frameRateHz, 250.0);
    ASSERT_EQ(clip.frameCount, 3u);
    ASSERT_EQ(clip.markers.size(), 2u);
    EXPECT_EQ(clip.markers[0].subject, "Bob");
    EXPECT_EQ(clip.markers[1].name, "Hand");
    ASSERT_EQ(clip.unlabeledCount, 1u);
    // The builder's pattern: point p at frame f is (100p + f, 10p + 2f, 1000 + f); integer steps of 0.5.
    EXPECT_DOUBLE_EQ(clip.markerSample(2, 1).position.x, 102.0);
    EXPECT_DOUBLE_EQ(clip.markerSample(2, 1).position.y, 14.0);
    EXPECT_DOUBLE_EQ(clip.markerSample(2, 1).position.z, 1002.0);
    // unlabeledSample counts unlabelled points only: index 0 is file point 2, hence 100 * 2 + 1 =
    // 201 at frame 1.
    EXPECT_DOUBLE_EQ(clip.unlabeledSample(1, 0).position.x, 201.0);
    EXPECT_FALSE(clip.markerSample(0, 0).occluded);
  }
}

TEST(C3dReader, NegativeResidualMeansOccludedAndAnalogIsSkipped) {
  for (const bool floats : {true, false}) {
    C3dLayout layout = threePoints();
    layout.floats = floats;
    layout.frames = 4;
    // Analog values follow the points within each frame. If the reader did not step over all 7,
    // coordinates from frame 1 on would be read from the wrong place, which the x check for every
    // frame below would show.
    layout.analogPerFrame = 7;
    layout.sample = [](std::size_t f, std::size_t p) {
      // The fourth value is the residual: -1 makes point 0 occluded from frame 2 on, while 2
      // leaves the other samples visible.
      if (f >= 2 && p == 0) return C3dPoint{0, 0, 0, -1};
      return C3dPoint{static_cast<float>(f), static_cast<float>(p), 500, 2};
    };
    const ClipResult result = read(buildC3d(layout));
    ASSERT_TRUE(result.ok()) << result.error->text();
    const MotionClip& clip = result.clip;
    ASSERT_EQ(clip.frameCount, 4u);
    for (std::size_t f = 0; f < 4; ++f) {
      EXPECT_EQ(clip.markerSample(f, 0).occluded, f >= 2) << f;
      EXPECT_FALSE(clip.markerSample(f, 1).occluded);
      EXPECT_DOUBLE_EQ(clip.markerSample(f, 1).position.x, static_cast<double>(f));
      // The sample function sets y to the point index, so 2 confirms that this is the third point
      // of the file.
      EXPECT_DOUBLE_EQ(clip.unlabeledSample(f, 0).position.y, 2.0);
      EXPECT_DOUBLE_EQ(clip.unlabeledSample(f, 0).position.z, 500.0);
    }
  }
}

TEST(C3dReader, UnitsBecomeMillimetresAndYUpFilesCanBeTurned) {
  struct Case {
    const char* units;
    double factor;
    bool noted;
  };
  // Metres are recognised in either letter case, and an unknown unit such as "ft" keeps factor 1
  // and adds a note instead of failing. The file's z at frame 1 is 1001, so "cm" must give 10010.
  const Case cases[] = {{"mm", 1, false}, {"cm", 10, false}, {"m", 1000, false}, {"M", 1000, false}, {"ft", 1, true}};
  for (const Case& c : cases) {
    C3dLayout layout = threePoints();
    layout.units = c.units;
    const ClipResult result = read(buildC3d(layout));
    ASSERT_TRUE(result.ok()) << result.error->text();
    EXPECT_DOUBLE_EQ(result.clip.markerSample(1, 1).position.z, 1001.0 * c.factor) << c.units;
    EXPECT_EQ(result.notes.size(), c.noted ? 1u : 0u) << c.units;
  }
  C3dOptions yUp;
  yUp.upAxis = C3dUpAxis::kY;
  const ClipResult turned = read(buildC3d(threePoints()), yUp);
  ASSERT_TRUE(turned.ok());
  // Turning a Y-up file moves the axes round in a cycle, (x, y, z) to (z, x, y), so the file's y
  // of 12 becomes the height. A cyclic change keeps the axes right-handed, where swapping just two
  // would mirror the motion.
  const Vec3 p = turned.clip.markerSample(1, 1).position;  // file (101, 12, 1001)
  EXPECT_DOUBLE_EQ(p.x, 1001.0);
  EXPECT_DOUBLE_EQ(p.y, 101.0);
  EXPECT_DOUBLE_EQ(p.z, 12.0);
}

TEST(C3dReader, LabelsMapToSubjectsMarkersAndUnlabelledPoints) {
  struct Expected {
    std::string subject, marker;
  };
  struct Case {
    std::vector<std::string> labels;
    std::vector<Expected> markers;
    std::size_t unlabelled;
  };
  // A colon splits subject from marker. An underscore does so only when the named labels share the
  // prefix, as with "Skeleton_"; "Ann_" and "Ben_" differ, so those labels stay whole under the
  // default subject, as does "Ann_x" beside labels with colons. "Ann:" has no marker part and is
  // kept whole too. Blank labels and the ones with an asterisk count as unlabelled, and repeats
  // get "_2", "_3".
  const Case cases[] = {
      {{"Skeleton_Hip1", "Skeleton_RFoot2", "*3"}, {{"Skeleton", "Hip1"}, {"Skeleton", "RFoot2"}}, 1},
      {{"L_IAS", "R_FCC", "CV7"}, {{"Default", "L_IAS"}, {"Default", "R_FCC"}, {"Default", "CV7"}}, 0},
      {{"Ann:LASI", "Ben:LASI", "Ann_x"}, {{"Ann", "LASI"}, {"Ben", "LASI"}, {"Default", "Ann_x"}}, 0},
      {{"Ann_LASI", "Ann_RASI", "Ben_LASI"},
       {{"Default", "Ann_LASI"}, {"Default", "Ann_RASI"}, {"Default", "Ben_LASI"}},
       0},
      {{"", "  ", "*0", "Ann:", "Ann:a"}, {{"Default", "Ann:"}, {"Ann", "a"}}, 3},
      {{"Bob:a", "Bob:a", "Bob:a"}, {{"Bob", "a"}, {"Bob", "a_2"}, {"Bob", "a_3"}}, 0},
      {{"_lead", "tail_"}, {{"Default", "_lead"}, {"Default", "tail_"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels[0]);
    C3dLayout layout;
    layout.labels = c.labels;
    const ClipResult result = read(buildC3d(layout));
    ASSERT_TRUE(result.ok()) << result.error->text();
    // This has to stop the test on a mismatch, because the loop below indexes both lists up to the
    // expected size.
    ASSERT_EQ(result.clip.markers.size(), c.markers.size());
    for (std::size_t i = 0; i < c.markers.size(); ++i) {
      EXPECT_EQ(result.clip.markers[i].subject, c.markers[i].subject);
      EXPECT_EQ(result.clip.markers[i].name, c.markers[i].marker);
    }
    EXPECT_EQ(result.clip.unlabeledCount, c.unlabelled);
  }
}

TEST(C3dReader, ManyRepeatedLabelsGetDistinctNamesAndFewNotes) {
  C3dLayout layout;
  layout.labels.assign(2000, "S:a");
  layout.labels[1] = "S:a_2";  // already taken by the file itself
  // A C3D array dimension is stored in one byte, so 2000 labels cannot fit in one parameter; 200
  // in each spreads them over ten.
  layout.labelsPerParameter = 200;
  layout.frames = 1;
  const ClipResult result = read(buildC3d(layout));
  ASSERT_TRUE(result.ok()) << result.error->text();
  std::set<std::string> names;
  for (const Marker& m : result.clip.markers) names.insert(m.name);
  // The first "S:a" keeps its name and the other 1998 need new ones. As "a_2" is taken, they run
  // from "a_3" to "a_2000".
  EXPECT_EQ(names.size(), 2000u);
  EXPECT_TRUE(names.count("a_2000"));
  // Ten renames are noted one by one and the rest share a closing note: 1998 - 10 = 1988.
  ASSERT_EQ(result.notes.size(), 11u);
  EXPECT_EQ(result.notes.back(), "t.c3d: 1988 more repeated labels were renamed the same way");
}

TEST(C3dReader, LabelsContinueInLabels2AndMissingLabelsAreUnlabelled) {
  C3dLayout layout;
  layout.labels = {"S:a", "S:b", "S:c", "S:d", "S:e"};
  layout.labelsPerParameter = 2;  // LABELS, LABELS2, LABELS3
  layout.points = 6;              // the last point has no label
  const ClipResult result = read(buildC3d(layout));
  ASSERT_TRUE(result.ok()) << result.error->text();
  ASSERT_EQ(result.clip.markers.size(), 5u);
  EXPECT_EQ(result.clip.markers[4].name, "e");
  EXPECT_EQ(result.clip.unlabeledCount, 1u);
  // Point 5 is the one without a label, and at frame 0 its x is 100 * 5 = 500, so labels stay
  // matched to points across the parameter borders.
  EXPECT_DOUBLE_EQ(result.clip.unlabeledSample(0, 0).position.x, 500.0);
}

TEST(C3dReader, NotesNameTheFileAndSayWhenLabelsAreMissing) {
  struct Case {
    std::vector<std::string> labels;
    std::size_t points;
    const char* note;  // empty: none
  };
  const Case cases[] = {
      {{"S:a", "S:b"}, 2, ""},
      {{},
       3,
       "t.c3d: the file has no POINT:LABELS (is its parameter section damaged?); its 3 points stream as "
       "unlabelled markers"},
      {{"S:a"}, 3, "t.c3d: 2 of its 3 points have no label in POINT:LABELS; they stream as unlabelled markers"},
  };
  for (const Case& c : cases) {
    C3dLayout layout;
    layout.labels = c.labels;
    layout.points = c.points;
    const ClipResult result = read(buildC3d(layout));
    ASSERT_TRUE(result.ok()) << result.error->text();
    // The labels in this table are all named, so the unlabelled points are just those beyond the
    // end of the list, as in 3 - 1 = 2.
    EXPECT_EQ(result.clip.unlabeledCount, c.points - c.labels.size());
    if (*c.note == '\0') {
      // front() is evaluated only when the check fails, and then there is a note to print.
      EXPECT_TRUE(result.notes.empty()) << result.notes.front();
    } else {
      ASSERT_EQ(result.notes.size(), 1u);
      EXPECT_EQ(result.notes[0], c.note);
    }
  }
}

TEST(C3dReader, HeaderServesWhenPointParametersAreAbsent) {
  C3dLayout layout = threePoints();
  layout.pointParameters = false;
  // Integer data makes the scale matter too: x = 101 comes out only if the stored integer is
  // multiplied by the scale from the header.
  layout.floats = false;
  layout.rate = 60;
  const ClipResult result = read(buildC3d(layout));
  ASSERT_TRUE(result.ok()) << result.error->text();
  EXPECT_DOUBLE_EQ(result.clip.frameRateHz, 60.0);
  EXPECT_EQ(result.clip.frameCount, 2u);
  EXPECT_DOUBLE_EQ(result.clip.markerSample(1, 1).position.x, 101.0);
}

TEST(C3dReader, ReadsTheFramesPresentWhenTheHeaderAnnouncesMore) {
  C3dLayout layout = threePoints();
  layout.frames = 3;
  layout.announcedFrames = 50;
  std::vector<std::uint8_t> bytes = buildC3d(layout);
  // Three frames of 48 bytes are 144; taking off 5 leaves 139, which holds two whole frames and 43
  // bytes that must be dropped.
  bytes.resize(bytes.size() - 5);  // and the last frame is cut short
  const ClipResult result = read(bytes);
  ASSERT_TRUE(result.ok()) << result.error->text();
  EXPECT_EQ(result.clip.frameCount, 2u);
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0], "t.c3d: the header announces 50 frames but the data holds 2; read 2");
}

TEST(C3dReader, DamagedFilesGiveErrorsThatNameTheBytesOrParameter) {
  const std::vector<std::uint8_t> good = buildC3d(threePoints());
  // Two frames of three points, each point four floats or 16 bytes, take up the last 96 bytes, so
  // the data begins at 1120 - 96 = 1024.
  const std::size_t dataAt = good.size() - 2 * 3 * 16;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // Overwrites bytes in a fresh copy, so no case affects another. The range must lie inside the
  // good file, since the copy is not enlarged.
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> values) {
    std::vector<std::uint8_t> bytes = good;
    for (std::size_t i = 0; i < values.size(); ++i) bytes[at + i] = values[i];
    return bytes;
  };
  auto cut = [&](std::size_t size) {
    return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // The builder writes the POINT group at byte 516, then POINT:USED at 526 (its offset word at 532,
  // data type at 534, dimension count at 535), ..., and the value of POINT:DATA_START at 586.
  const std::size_t used = kC3dParameterAt + 14;
  // The value is a block number counted from 1, low byte first: {16, 0} means byte 15 * 512 =
  // 7680. Blocks 1 and 2 hold the header and the parameters here, so both are refused as data.
  const std::size_t dataStartValue = kC3dParameterAt + 74;
  C3dLayout zeroScale = threePoints();
  // The expected error is about integer coordinates, so floats must be off as well.
  zeroScale.floats = false;
  zeroScale.scale = 0;
  C3dLayout noPoints;
  C3dLayout zeroRate = threePoints();
  zeroRate.rate = 0;
  // Without the POINT parameters the rate comes from the header, so the same zero must be reported
  // at byte 20 instead of under POINT:RATE.
  C3dLayout headerZeroRate = zeroRate;
  headerZeroRate.pointParameters = false;
  // A record's offset counts from its own position: 0x7fff at byte 532 leads to 532 + 32767 =
  // 33299, while 0x8000 reads as -32768. In "data past record" a dimension count of 1 turns the
  // byte that held the value 3 into a dimension, so three two-byte values claim 6 bytes.
  const Case cases[] = {
      {"empty", {}, "t.c3d: byte 0: the file is 0 bytes, shorter than the 512-byte header"},
      {"short header", cut(100), "t.c3d: byte 0: the file is 100 bytes, shorter than the 512-byte header"},
      {"no key", patched(1, {0x51}), "t.c3d: byte 1: not a C3D file: expected 0x50, found 0x51"},
      {"parameters in the header", patched(0, {1}),
       "t.c3d: byte 0: the parameter section starts at block 1; it must follow the header (block 2 or later)"},
      {"parameters past the end", patched(0, {200}),
       "t.c3d: byte 0: the parameter section at byte 101888 lies past the end of the file (1120 bytes)"},
      {"processor", patched(kC3dParameterAt + 3, {99}),
       "t.c3d: byte 515: unknown processor type 99 (expected 84 Intel, 85 DEC or 86 MIPS)"},
      {"parameters cut", cut(530),
       "t.c3d: byte 526: parameter record runs past the end of the parameter section (byte 530)"},
      {"negative next", patched(used + 6, {0x00, 0x80}),
       "t.c3d: byte 532: offset to the next parameter record is negative (-32768)"},
      {"next past section", patched(used + 6, {0xff, 0x7f}),
       "t.c3d: byte 532: the next parameter record would start at byte 33299, past the end of the parameter section "
       "(byte 1024)"},
      {"data type", patched(used + 8, {3}),
       "t.c3d: parameter POINT:USED (byte 526): unknown data type 3 (expected -1, 1, 2 or 4)"},
      {"dimensions", patched(used + 9, {9}), "t.c3d: parameter POINT:USED (byte 526): 9 dimensions; at most 7"},
      {"data past record", patched(used + 9, {1}),
       "t.c3d: parameter POINT:USED (byte 526): its 6 data bytes run past the end of its record"},
      {"no points", buildC3d(noPoints), "t.c3d: parameter POINT:USED: the file holds no 3D points"},
      {"zero scale", buildC3d(zeroScale),
       "t.c3d: parameter POINT:SCALE: the point scale is 0, so integer coordinates would all be 0"},
      {"zero rate", buildC3d(zeroRate),
       "t.c3d: parameter POINT:RATE: the point rate is 0; expected a frame rate in hertz above 0"},
      {"zero rate in the header", buildC3d(headerZeroRate),
       "t.c3d: byte 20: the point rate is 0; expected a frame rate in hertz above 0"},
      {"no frame", cut(dataAt + 10),
       "t.c3d: byte 1024: no complete frame in the data section (a frame is 48 bytes, 10 bytes are present)"},
      {"data past the end", patched(dataStartValue, {16, 0}),
       "t.c3d: parameter POINT:DATA_START: the data section at byte 7680 lies past the end of the file (1120 bytes)"},
      {"data in the parameters", patched(dataStartValue, {2, 0}),
       "t.c3d: parameter POINT:DATA_START: the data section (block 2) starts on the header or on the parameter "
       "section"},
      {"data in the header", patched(dataStartValue, {1, 0}),
       "t.c3d: parameter POINT:DATA_START: the data section (block 1) starts on the header or on the parameter "
       "section"},
  };
  for (const Case& c : cases) {
    const ClipResult result = read(c.bytes);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error->text(), c.message) << c.what;
    // A failed read must not hand over a partly filled clip.
    EXPECT_TRUE(result.clip.markers.empty() && result.clip.markerSamples.empty()) << c.what;
  }
}

}  // namespace
}  // namespace ravlo::clips
