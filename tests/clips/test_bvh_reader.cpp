/*
 * Feeds BVH text built in memory to the reader and checks either the resulting clip or the exact
 * error text. Most tests go through read(), which fixes the scale so that expected positions can
 * be worked out by hand; the test of the guessed scale calls readBvh directly. oneJoint() supplies
 * a minimal file with a fixed line layout, which the error cases rely on for their line numbers.
 * Fixtures are written in file axes and units, while expected values are in native axes and
 * millimetres.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "ravlo/clips/bvh_reader.h"

namespace ravlo::clips {
namespace {

constexpr double kScale10 = 10.0;  // millimetres per file unit in these fixtures: centimetres

// Failures here do not stop the test, so all three components are reported together.
void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// `scale` replaces whatever scale `options` carries; set limits through `options`, but the scale
// through its own argument.
ClipResult read(const std::string& text, double scale = kScale10, BvhOptions options = {}) {
  options.scaleToMillimetres = scale;
  return readBvh(text, "t.bvh", "Actor", options);
}

std::string oneJoint(const std::string& channels, const std::string& rows, const std::string& frames = "1") {
  return "HIERARCHY\nROOT Hips\n{\n  OFFSET 1 2 3\n  CHANNELS " + channels + "\n}\nMOTION\nFrames: " + frames +
         "\nFrame Time: 0.01\n" + rows;
}

// File axes are (left, up, forward); native are (forward, left, up).
TEST(BvhReader, ChannelsInAnyOrderAndCountBecomeNativePoses) {
  struct Case {
    const char* channels;
    const char* row;
    Vec3 translation;    // native, millimetres
    Vec3 turnedForward;  // where the rotation takes native +X
  };
  // Position channels add to the offset, and a missing one adds nothing: row 1 2 3 gives file (2,
  // 4, 6), hence native (60, 20, 40). Rotations multiply in the order listed, so the last one acts
  // first on a vector. With Z then X listed, X turns forward to down, and Z then turns down to
  // left; listed the other way round, Z leaves forward alone and X turns it down. The lower-case
  // xrotation shows that case does not matter.
  const Case cases[] = {
      {"3 Xposition Yposition Zposition", "1 2 3", {60, 20, 40}, {1, 0, 0}},
      {"1 Yrotation", "90", {30, 10, 20}, {0, 1, 0}},                // about up: forward turns left
      {"1 Xrotation", "90", {30, 10, 20}, {0, 0, -1}},               // about left: forward dips down
      {"1 Zrotation", "90", {30, 10, 20}, {1, 0, 0}},                // about forward
      {"2 Zrotation Xrotation", "90 90", {30, 10, 20}, {0, 1, 0}},   // X applied first, then Z
      {"2 Xrotation Zrotation", "90 90", {30, 10, 20}, {0, 0, -1}},  // Z applied first, then X
      {"6 Xposition Yposition Zposition Zrotation Yrotation Xrotation", "1 2 3 0 90 0", {60, 20, 40}, {0, 1, 0}},
      {"4 Yrotation Zposition xrotation Xposition", "90 -3 0 1", {0, 20, 20}, {0, 1, 0}},
      {"2 Xrotation Xrotation", "45 45", {30, 10, 20}, {0, 0, -1}},  // repeats compose
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const ClipResult result = read(oneJoint(c.channels, std::string(c.row) + "\n"));
    // Fatal, because the checks below index into a clip that a failed read leaves empty.
    ASSERT_TRUE(result.ok()) << result.error->text();
    ASSERT_EQ(result.clip.frameCount, 1u);
    expectNear(result.clip.pose(0, 0).translation, c.translation);
    // Checks the rotation by what it does to a vector, so a quaternion and its negation both pass.
    expectNear(rotate(result.clip.pose(0, 0).rotation, {1, 0, 0}), c.turnedForward);
  }
}

TEST(BvhReader, ReadsHierarchyEndSitesAndJointsWithoutChannels) {
  // A row holds four values, three for Hips and one for LeftLeg. A joint without a CHANNELS line
  // and one with CHANNELS 0 take none, so a reader that gave them a value would misplace LeftLeg's
  // angle.
  const std::string text =
      "HIERARCHY\n"
      "ROOT Hips {\n"
      "  OFFSET 0 0 0\n"
      "  CHANNELS 3 Xposition Yposition Zposition\n"
      "  JOINT Left Up Leg\n"
      "  {\n"
      "    OFFSET 10 0 0\n"
      "    JOINT LeftLeg\n"
      "    {\n"
      "      OFFSET 0 -40 0\n"
      "      CHANNELS 1 Xrotation\n"
      "      End Site\n"
      "      {\n"
      "        OFFSET 0 0 15\n"
      "      }\n"
      "    }\n"
      "  }\n"
      "  JOINT Spine\n"
      "  {\n"
      "    OFFSET 0 50 0\n"
      "    CHANNELS 0\n"
      "  }\n"
      "}\n"
      "MOTION\n"
      "Frames: 2\n"
      "Frame Time: 0.008333\n"
      "0 100 0 0\n"
      "5 100 0 90\n";
  const ClipResult result = read(text);
  ASSERT_TRUE(result.ok()) << result.error->text();
  const MotionClip& clip = result.clip;
  EXPECT_EQ(clip.subject, "Actor");
  ASSERT_EQ(clip.segments.size(), 4u);
  EXPECT_EQ(clip.segments[1].name, "Left Up Leg");
  // Segments come in the order they are declared, so a parent precedes its children. Spine follows
  // the closed leg chain and hangs from the root again.
  const int parents[] = {-1, 0, 1, 0};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(clip.segments[i].parent, parents[i]) << i;
  // 1 / 0.008333 is about 120.005, which is snapped to the whole rate.
  EXPECT_DOUBLE_EQ(clip.frameRateHz, 120.0);
  // An End Site is no segment of its own; it is kept as an offset from the joint that holds it,
  // here LeftLeg.
  ASSERT_EQ(clip.endSites.size(), 1u);
  EXPECT_EQ(clip.endSites[0].segment, 2);
  expectNear(clip.endSites[0].offset, {150, 0, 0});  // file forward is native forward

  std::vector<Transform> globals;
  computeGlobalTransforms(clip, 1, globals);
  // Row 5 100 0 is left 5, up 100, forward 0 in the file, hence 50 mm left and 1000 mm up.
  expectNear(globals[0].translation, {0, 50, 1000});
  // The upper leg's offset adds 100 mm to the left, and LeftLeg's -40 takes 400 mm off the height.
  expectNear(globals[2].translation, {0, 150, 600});  // the leg hangs 400 mm below its hip
  // The knee's 90 degrees about file X (native left) turns the foot's forward offset to point down.
  expectNear(transformPoint(globals[2], clip.endSites[0].offset), {0, 150, 450});
}

TEST(BvhReader, ToleratesLineEndingsTabsExponentsAndMarks) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The row reads as an X position of 15 and a turn of 45 degrees. With the offset, left is (1 +
  // 15) * 10 = 160 mm.
  const std::string base = oneJoint("2 Xposition Yrotation", "1.5e1\t+4.5E+01\n");
  // Rewrites the line ends of the same text, so one set of expected values serves all variants.
  auto endingLinesWith = [&](const std::string& ending) {
    std::string out;
    for (const char c : base) out += c == '\n' ? ending : std::string(1, c);
    return out;
  };
  std::string tight = base;
  tight.replace(tight.find("Frames: "), 8, "Frames:");
  const Case cases[] = {
      {"LF", base},
      {"CRLF", endingLinesWith("\r\n")},
      {"CR", endingLinesWith("\r")},
      {"byte order mark and trailing blanks", "\xEF\xBB\xBF" + endingLinesWith(" \t\n") + "\n\n"},
      {"Frames without a space", tight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClipResult result = read(c.text);
    ASSERT_TRUE(result.ok()) << result.error->text();
    ASSERT_EQ(result.clip.frameCount, 1u);
    expectNear(result.clip.pose(0, 0).translation, {30, 160, 20});
    // A quaternion holds the cosine of half the angle in w, here cos(22.5 degrees), about 0.924.
    EXPECT_NEAR(result.clip.pose(0, 0).rotation.w, std::cos(45.0 / 2 * std::numbers::pi / 180), 1e-12);
  }
}

TEST(BvhReader, ErrorsNameTheLineAndWhatWasExpected) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string good = oneJoint("3 Xposition Yposition Zposition", "4 5 6\n");
  // Replaces the first match, which must exist: otherwise find gives npos and replace throws
  // std::out_of_range.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const Case cases[] = {
      {"", "t.bvh: line 1: expected HIERARCHY, found the end of the file"},
      {oneJoint("0", "\n"), "t.bvh: line 7: the hierarchy has no channels, so there is no motion to read"},
      {with("HIERARCHY", "HEIRARCHY"), "t.bvh: line 1: expected HIERARCHY, found 'HEIRARCHY'"},
      {with("OFFSET", "OFSET"), "t.bvh: line 4: expected OFFSET, found 'OFSET'"},
      {with("OFFSET 1 2 3", "OFFSET 1 two 3"), "t.bvh: line 4: expected a number, found 'two'"},
      {with("ROOT Hips", "ROOT"), "t.bvh: line 2: expected a joint name after ROOT"},
      {with("3 Xposition", "7 Xposition"), "t.bvh: line 5: expected a channel count from 0 to 6, found '7'"},
      {with("Yposition", "Wposition"),
       "t.bvh: line 5: expected a channel name (Xposition, Yposition, Zposition, "
       "Xrotation, Yrotation or Zrotation), found 'Wposition'"},
      {with("}\nMOTION", "MOTION"), "t.bvh: line 6: expected JOINT, End Site or '}', found 'MOTION'"},
      {good.substr(0, good.find("}")), "t.bvh: line 5: expected JOINT, End Site or '}', found the end of the file"},
      {with("MOTION", "MOTION 3"), "t.bvh: line 7: expected nothing after MOTION on its line"},
      {with("Frames: 1", "Frame: 1"), "t.bvh: line 8: expected 'Frames: <count>', found 'Frame: 1'"},
      {with("Frames: 1", "Frames: -1"), "t.bvh: line 8: expected 'Frames: <count>', found 'Frames: -1'"},
      {with("Frame Time: 0.01", "Frame Time: 0"), "t.bvh: line 9: Frame Time must be more than 0 seconds"},
      {with("Frame Time: 0.01", ""), "t.bvh: line 10: expected 'Frame Time: <seconds>', found '4 5 6'"},
      {with("4 5 6", "4 5"), "t.bvh: line 10: frame 1 has 2 values, expected 3"},
      {with("4 5 6", "4 5 6 7"), "t.bvh: line 10: frame 1 has 4 values, expected 3"},
      {with("4 5 6", "4 5 x3"), "t.bvh: line 10: frame 1, value 3: expected a number, found 'x3'"},
      {with("4 5 6", "4 nan 6"), "t.bvh: line 10: frame 1, value 2: expected a number, found 'nan'"},
      {with("4 5 6", "4 5 1e999"), "t.bvh: line 10: frame 1, value 3: expected a number, found '1e999'"},
      {with("4 5 6\n", "4 5 6\n\n7 8 9\n"), "t.bvh: line 12: more frame rows than the 1 that 'Frames:' announces"},
      {with("4 5 6\n", ""), "t.bvh: line 8: the motion holds no frame rows ('Frames: 1')"},
      {with("HIERARCHY\nROOT Hips\n{\n  OFFSET 1 2 3\n  CHANNELS 3 Xposition Yposition Zposition\n}\n", "HIERARCHY\n"),
       "t.bvh: line 2: expected ROOT before MOTION"},
      {with("}\nMOTION", "JOINT Hips\n{\nOFFSET 0 0 0\n}\n}\nMOTION"),
       "t.bvh: line 6: joint name 'Hips' is used twice"},
      {with("}\nMOTION", "End Site\n{\nOFFSET 0 0\n}\n}\nMOTION"), "t.bvh: line 9: expected a number, found '}'"},
      {with("4 5 6", "4 5 1e308"), "t.bvh: line 10: frame 1: a position is too large to express in millimetres"},
      {with("}\nMOTION", "End Site\n{\nOFFSET 0 0 -1e308\n}\n}\nMOTION"),
       "t.bvh: line 8: End Site offset is too large to express in millimetres"},
      {with("4 5 6", "\x01\x02\xff"), "t.bvh: line 10: frame 1 has 1 values, expected 3"},
      {with("Hips\n{", "Hips\n\x7f"), "t.bvh: line 3: expected {, found '\\x7f'"},
  };
  for (const Case& c : cases) {
    const ClipResult result = read(c.text);
    ASSERT_FALSE(result.ok()) << c.message;
    // Compares the whole text, so a change to the wording, the file name or the line number in the
    // reader must be made here too.
    EXPECT_EQ(result.error->text(), c.message);
    // A failed read must not hand back a half-filled clip.
    EXPECT_TRUE(result.clip.poses.empty() && result.clip.segments.empty());
  }
}

TEST(BvhReader, LimitsJointsAndPosesSoAHostileFileCannotExhaustMemory) {
  std::string deep = "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n";
  for (int j = 1; j < 6; ++j) deep += "JOINT J" + std::to_string(j) + "\n{\nOFFSET 0 1 0\n";
  for (int j = 0; j < 6; ++j) deep += "}\n";
  deep += "MOTION\nFrames: 1000000000\nFrame Time: 0.01\n0\n0\n0\n";

  BvhOptions fewJoints;
  fewJoints.maxJoints = 5;
  const ClipResult tooMany = read(deep, kScale10, fewJoints);
  ASSERT_FALSE(tooMany.ok());
  EXPECT_EQ(tooMany.error->where, "line 18");
  EXPECT_EQ(tooMany.error->message, "more than 5 joints");

  BvhOptions fewPoses;
  fewPoses.maxPoses = 12;  // two frames of six joints
  // The third row would bring the poses to 18, over the limit of 12. The error names that row's
  // line, 32, and not the Frames line, so the limit applies to rows present in the file.
  const ClipResult tooLong = read(deep, kScale10, fewPoses);
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error->text(), "t.bvh: line 32: more than 12 poses (frames x joints)");

  // A Frames count far beyond the rows is not trusted for allocation: the rows present are read.
  const ClipResult lying = read(deep);
  ASSERT_TRUE(lying.ok()) << lying.error->text();
  EXPECT_EQ(lying.clip.frameCount, 3u);
  // The mismatch is reported as a note, and the clip stays usable.
  ASSERT_EQ(lying.notes.size(), 1u);
  EXPECT_EQ(lying.notes[0], "t.bvh: 'Frames:' announces 1000000000 frames but the file holds 3; read 3");
}

TEST(BvhReader, DefaultScaleFitsTheSkeletonToAHumanHeight) {
  // Head sits half the height above the hips and Foot half below, so the skeleton spans exactly
  // `height` file units.
  auto skeleton = [](double height) {
    const std::string h = std::to_string(height / 2);
    return "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 1 Yrotation\nJOINT Head\n{\nOFFSET 0 " + h +
           " 0\nEnd Site\n{\nOFFSET 0 0.0 0\n}\n}\nJOINT Foot\n{\nOFFSET 0 -" + h +
           " 0\n}\n}\nMOTION\nFrames: 1\nFrame Time: 0.04\n0\n";
  };
  struct Case {
    double heightInFileUnits;
    double expectedScale;
    const char* unit;
  };
  // Each scale brings its height to between 1.6 and 1.9 m: 168 * 10 is 1680 mm, 66 * 25.4 is
  // 1676.4 mm, and 30 * 25.4 / 0.45 is about 1693 mm.
  const Case cases[] = {
      {1750, 1, "millimetres"}, {168, 10, "centimetres"},         {1.8, 1000, "metres"},
      {66, 25.4, "inches"},     {30, 25.4 / 0.45, "1/0.45 inch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // Passes no options, which leaves the scale for the reader to guess.
    const ClipResult result = readBvh(skeleton(c.heightInFileUnits), "t.bvh", "A");
    ASSERT_TRUE(result.ok()) << result.error->text();
    // Segment 1 is Head, half the height above the root: 84 * 10 = 840 mm for the centimetre case.
    EXPECT_NEAR(result.clip.pose(0, 1).translation.z, c.heightInFileUnits / 2 * c.expectedScale, 1e-6);
    ASSERT_EQ(result.notes.size(), 1u);
    // The note must name the unit chosen, so that a user can notice a wrong guess.
    EXPECT_NE(result.notes[0].find(c.unit), std::string::npos) << result.notes[0];
    EXPECT_DOUBLE_EQ(result.clip.frameRateHz, 25.0);
  }
  // The guess made before a failed parse names the file too.
  std::string broken = skeleton(168);
  // The last "0\n" is the motion row. Breaking it leaves the hierarchy valid, so the scale is
  // already guessed when the parse fails.
  broken.replace(broken.rfind("0\n"), 2, "x\n");
  const ClipResult failed = readBvh(broken, "t.bvh", "A");
  ASSERT_FALSE(failed.ok());
  ASSERT_EQ(failed.notes.size(), 1u);
  // Searching backwards from position 0 can match just there, which makes this a starts-with test.
  EXPECT_EQ(failed.notes[0].rfind("t.bvh: ", 0), 0u) << failed.notes[0];
  // A given scale is used as it is, even for a skeleton only 60 mm tall, and leaves no note: Head
  // is at 15 * 2 = 30 mm.
  const ClipResult given = read(skeleton(30), 2.0);
  ASSERT_TRUE(given.ok());
  EXPECT_TRUE(given.notes.empty());
  EXPECT_NEAR(given.clip.pose(0, 1).translation.z, 30.0, 1e-9);
  for (const double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(read(skeleton(30), bad).ok());
}

TEST(BvhReader, FrameRateIsSnappedOnlyWhenTheFrameTimeIsARoundedWholeRate) {
  struct Case {
    const char* frameTime;
    double rate;
  };
  // 1 / 0.033333 is about 30.0003 and becomes 30, but 1 / 0.007 is about 142.857 and must stay so,
  // although 1 / 143 also rounds to 0.007 at three decimals.
  const Case cases[] = {{"0.008333", 120.0}, {"0.033333", 30.0}, {"0.0125", 80.0}, {"0.007", 1 / 0.007}, {"2", 0.5}};
  for (const Case& c : cases) {
    std::string text = oneJoint("1 Xrotation", "0\n");
    text.replace(text.find("0.01"), 4, c.frameTime);
    const ClipResult result = read(text);
    ASSERT_TRUE(result.ok()) << result.error->text();
    // The comparison allows a few units in the last place, so an unsnapped 120.005 would fail.
    EXPECT_DOUBLE_EQ(result.clip.frameRateHz, c.rate) << c.frameTime;
  }
}

}  // namespace
}  // namespace ravlo::clips
