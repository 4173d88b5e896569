// The scene document: what is written reads back exactly, the old version
// still reads, and a bad document is refused with the place of the fault.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "animhost/scene_document.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using animhost::SceneDocument;

namespace {

// NaN is not equal to itself, so checks on such values use std::isnan or the written text instead
// of a plain comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Two fields with one text each, then "Bones", which holds seven values of mixed kinds in one
// field. Reading back must keep the order and the kind of each value, not just its number.
FBFbxObject DeviceRecord() {
  FBFbxObject record;
  record.FieldWriteC("NetworkAddress", "localhost");
  // The byte \xff cannot occur in UTF-8, while \xc3\xa9 is a valid two-byte character, so only the
  // first may change when the text is written.
  record.FieldWriteC("Odd text", "tab\t, quote \", \xff and \xc3\xa9");
  record.FieldWriteBegin("Bones");
  record.FieldWriteC("Bob:Hips");
  record.FieldWriteD(250.125);
  // A whole number stored as a double: it must come back as a double, not as an integer like the
  // -1 at the end.
  record.FieldWriteD(2.0);
  // Equal to 0.0 in a comparison, so ExpectSameValues looks at the sign bit to notice a lost
  // minus.
  record.FieldWriteD(-0.0);
  record.FieldWriteD(kNaN);
  record.FieldWriteD(-kInfinity);
  record.FieldWriteI(-1);
  record.FieldWriteEnd();
  return record;
}

host::CurveKeys Keys(std::vector<FBFCurveKey> keys) { return host::CurveKeys(keys); }

// Every member, with the awkward values: NaN and infinities, negative zero,
// negative times, markers' colours, several phases and layers, curves that
// share their times, irregular steps, keys with modes of their own, and a
// long curve of full-precision values.
SceneDocument FullDocument() {
  SceneDocument document;
  animhost::SceneModelEntry root;
  root.name = "Mocap";
  root.show = true;
  root.translation = FBVector3d(1.5, -0.0, 1e-300);
  animhost::SceneModelEntry marker;
  marker.kind = animhost::SceneModelKind::kMarker;
  marker.name = "Bob:LFHD";
  // A parent is an index into document.models and must name an earlier entry: the root is 0, this
  // marker 1, and the bone below, with parent 1, is 2.
  marker.parent = 0;
  marker.rotation = FBVector3d(kNaN, 90.0, -180.0);
  marker.color = FBColor(0.3, 0.9, 1.0);
  marker.look = 1;
  animhost::SceneModelEntry bone;
  bone.kind = animhost::SceneModelKind::kSkeleton;
  bone.name = "Bob:Hips";
  bone.parent = 1;
  document.models = {root, marker, bone};

  animhost::SceneDeviceEntry device{"Ravlo Stream Device", "RavloDeviceOptical", true, {}};
  FBFbxObject begin;
  begin.FieldWriteC("Phase", "begin");
  device.records.push_back({kFbxObjectStoreBegin, begin});
  device.records.push_back({kFbxObjectStoreData, DeviceRecord()});
  // A phase with no fields at all must survive as well, so the end phase gets an empty record.
  device.records.push_back({kFbxObjectStoreEnd, FBFbxObject()});
  document.devices.push_back(device);

  animhost::SceneTakeEntry take;
  take.name = "Take 001";
  take.layerCount = 3;
  take.currentLayer = 2;
  take.localTimeSpan = FBTimeSpan(FBTime(-5), FBTime::Infinity);
  take.referenceTimeSpan = FBTimeSpan(FBTime::OneSecond, FBTime::OneSecond * 2);
  // Names model 2, the bone, and layer 2, the highest that a take of three layers allows. A
  // translation needs exactly three curves, one per component.
  animhost::SceneAnimationEntry translation{2, "Lcl Translation", 2, {}};
  translation.curves.push_back(Keys({{FBTime(-1), -kInfinity, kFBInterpolationCubic, kFBTangentModeAuto},
                                     {FBTime(7), 0.25, kFBInterpolationConstant, kFBTangentModeBreak},
                                     {FBTime(13), kNaN, kFBInterpolationLinear, kFBTangentModeAuto}}));
  // Has the same three times as the curve before it, so the writer can refer to that curve by its
  // index, 0, instead of listing the times again. The round trip test looks for this form in the
  // text.
  translation.curves.push_back(Keys({{FBTime(-1), 1.0}, {FBTime(7), 2.0}, {FBTime(13), 3.0}}));
  translation.curves.push_back(Keys({{FBTime(0), 1.0, kFBInterpolationLinear, kFBTangentModeUser}}));
  take.animations.push_back(translation);
  // A fixed seed gives the same keys in each run, so a failure can be repeated.
  std::mt19937_64 random(3);
  std::vector<FBFCurveKey> recorded;
  kLongLong time = FBTime::kTicksPerSecond;
  for (int k = 0; k < 5000; ++k) {
    // Every seventh step, from k = 0 on, is longer by 0 to 4999 ticks; the six between are exactly
    // 75,000,000. This gives the writer runs of equal steps to shorten, with breaks between them.
    time += 75'000'000 + (k % 7 == 0 ? static_cast<kLongLong>(random() % 5000) : 0);
    // A 64-bit number divided by 2 to the power of 60 lies between 0 and 16, so the values lie
    // between -8 and 8. They use the full precision of a double, which shows any digit lost in the
    // text.
    recorded.push_back({FBTime(time), std::ldexp(static_cast<double>(random()), -60) - 8.0});
  }
  animhost::SceneAnimationEntry visibility{0, "Visibility", 0, {Keys(recorded)}};
  take.animations.push_back(visibility);
  document.takes = {take, animhost::SceneTakeEntry{"Take 002", 1, 0, {}, {}, {}}};
  // The second take, so that an index that is dropped and read as 0 would be noticed.
  document.currentTake = 1;
  // A top-level member that the host does not know. It is held as JSON text and must be written
  // back unchanged.
  document.other.push_back({"comment", "{\"kept\":[1,\"a\",null]}"});
  return document;
}

std::string TextOf(const SceneDocument& document) {
  std::string text;
  const host::Status status = document.ToText(text);
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be used in
  // a function that returns one.
  EXPECT_TRUE(status) << status.message();
  return text;
}

// Compares two records value by value. The ASSERT lines leave only this helper, not the calling
// test, and they keep the indexes below within both vectors.
void ExpectSameValues(const host::FbxRecord& original, const host::FbxRecord& copy) {
  ASSERT_EQ(copy.fields.size(), original.fields.size());
  for (std::size_t i = 0; i < original.fields.size(); ++i) {
    EXPECT_EQ(copy.fields[i].name, original.fields[i].name);
    ASSERT_EQ(copy.fields[i].values.size(), original.fields[i].values.size());
    for (std::size_t k = 0; k < original.fields[i].values.size(); ++k) {
      const auto& a = original.fields[i].values[k];
      const auto& b = copy.fields[i].values[k];
      // Must stop on a mismatch: std::get<double> on a value of another kind would throw.
      ASSERT_EQ(a.index(), b.index()) << "value kind changed at " << i << "/" << k;
      if (const double* number = std::get_if<double>(&a)) {
        // Checked apart from the value because -0.0 and 0.0 compare equal. It comes before the NaN
        // test, so the sign of a NaN is checked too.
        EXPECT_EQ(std::signbit(*number), std::signbit(std::get<double>(b)));
        if (std::isnan(*number)) continue;
      }
      // Texts are left out here, since one of them holds a byte that changes on writing. The round
      // trip test compares that text itself.
      if (!std::holds_alternative<std::string>(a)) {
        EXPECT_EQ(a, b);
      }
    }
  }
}

// Writes a full document, reads it and writes it again. Equal texts alone would not prove enough,
// because a member that the writer leaves out is missing from both, so the members read are also
// compared with the originals.
TEST(SceneDocument, RoundTripsEveryMemberExactly) {
  const SceneDocument document = FullDocument();
  const std::string text = TextOf(document);
  SceneDocument read;
  const host::Status status = SceneDocument::Parse(text, "scene.json", read);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(TextOf(read), text) << "what was read writes back the same";

  ASSERT_EQ(read.models.size(), 3u);
  EXPECT_EQ(read.models[1].kind, animhost::SceneModelKind::kMarker);
  // 0.3 and 0.9 have no exact binary form, so exact equality asks that the text hold enough digits
  // to give the same doubles back.
  EXPECT_EQ(read.models[1].color, FBColor(0.3, 0.9, 1.0));
  EXPECT_TRUE(std::isnan(read.models[1].rotation[0]));
  EXPECT_TRUE(std::signbit(read.models[0].translation[1])) << "negative zero";
  EXPECT_EQ(read.models[0].translation[2], 1e-300);
  ASSERT_EQ(read.devices.size(), 1u);
  ASSERT_EQ(read.devices[0].records.size(), 3u);
  EXPECT_EQ(read.devices[0].records[2].phase, kFbxObjectStoreEnd);
  ExpectSameValues(host::Access::Record(document.devices[0].records[1].record),
                   host::Access::Record(read.devices[0].records[1].record));
  EXPECT_STREQ(read.devices[0].records[1].record.FieldReadC("Odd text"), "tab\t, quote \", \xef\xbf\xbd and \xc3\xa9")
      << "a byte that is not UTF-8 is written as U+FFFD";

  ASSERT_EQ(read.takes.size(), 2u);
  EXPECT_EQ(read.currentTake, 1);
  EXPECT_EQ(read.takes[0].localTimeSpan, FBTimeSpan(FBTime(-5), FBTime::Infinity));
  const auto& original = document.takes[0].animations;
  const auto& copy = read.takes[0].animations;
  ASSERT_EQ(copy.size(), original.size());
  for (std::size_t a = 0; a < original.size(); ++a) {
    for (std::size_t c = 0; c < original[a].curves.size(); ++c) {
      // Both sides are unpacked into plain keys, so the comparison does not depend on how
      // CurveKeys holds them.
      const auto want = original[a].curves[c].ToVector(), got = copy[a].curves[c].ToVector();
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].time, want[k].time);
        // Values must be equal or both NaN; the first translation curve has a NaN in its last key
        // and a negative infinity in its first.
        EXPECT_TRUE(got[k].value == want[k].value || (std::isnan(got[k].value) && std::isnan(want[k].value)));
        EXPECT_EQ(got[k].interpolation, want[k].interpolation);
        EXPECT_EQ(got[k].tangentMode, want[k].tangentMode);
      }
    }
  }
  ASSERT_EQ(read.other.size(), 1u);
  EXPECT_EQ(read.other[0].json, "{\"kept\":[1,\"a\",null]}");
  // Keys are written compactly: shared times, runs of equal steps.
  EXPECT_NE(text.find("{\"times\": 0, \"values\": [1,2,3]}"), std::string::npos) << text.substr(0, 3000);
  // A pair in the list of times is a step and how often it repeats. This one stands for the six
  // even steps between two irregular ones in the long curve.
  EXPECT_NE(text.find("[75000000,6]"), std::string::npos);
}

// A file that the version 1 host wrote, as it wrote it.
TEST(SceneDocument, ReadsTheFirstVersion) {
  // Compares chosen members with known numbers, so that a change to the reader for the current
  // version cannot quietly alter what old files mean.
  const std::string text = sdk_test::ReadText(RAVLO_SOURCE_DIR "/tests/host/data/scene_v1.json");
  ASSERT_FALSE(text.empty());
  SceneDocument read;
  const host::Status status = SceneDocument::Parse(text, "scene_v1.json", read);
  ASSERT_TRUE(status) << status.message();
  ASSERT_EQ(read.models.size(), 4u);
  EXPECT_EQ(read.models[2].name, "HostTest:Seg1");
  EXPECT_EQ(read.models[2].rotation, FBVector3d(0.0, 10.0, 37.0));
  ASSERT_EQ(read.devices.size(), 1u);
  EXPECT_EQ(read.devices[0].records[1].record.FieldReadI("SegmentCount"), 3);
  ASSERT_EQ(read.takes.size(), 1u);
  EXPECT_EQ(read.takes[0].localTimeSpan.GetStop(), FBTime(263392893));
  ASSERT_EQ(read.takes[0].animations.size(), 6u);
  const auto keys = read.takes[0].animations[0].curves[0].ToVector();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].time, FBTime(145268559));
  EXPECT_EQ(keys[1].value, 15.0);
  EXPECT_EQ(keys[1].interpolation, kFBInterpolationCubic);

  // Written in the new version, it reads back the same and is smaller.
  const std::string written = TextOf(read);
  // Writing gives version 2 whatever version was read, so saving an old scene brings it up to
  // date.
  EXPECT_NE(written.find("\"version\": 2"), std::string::npos);
  // Version 1 gives each key an array of its own with four numbers. Version 2 keeps one list of
  // times and one of values per curve and can shorten even steps, so the same scene needs less
  // text.
  EXPECT_LT(written.size(), text.size());
  SceneDocument again;
  ASSERT_TRUE(SceneDocument::Parse(written, "again.json", again));
  EXPECT_EQ(again.takes[0].animations[0].curves[0], read.takes[0].animations[0].curves[0]);
  // The second writing matches the first, so nothing drifts when a converted scene is saved again.
  EXPECT_EQ(TextOf(again), written);
}

// The message gives the place in one of two ways: line and column for text that is not JSON, and a
// path such as /takes/0/layers for sound JSON that is not a valid scene. Columns count from 1: in
// {"version": 2} trailing, the closing brace is column 14 and the t is column 16.
TEST(SceneDocument, RefusesBadDocumentsSayingWhere) {
  // The pieces below are joined by the cases. This one leaves the object open, so a case adds its
  // members and the closing brace.
  const std::string header = "{\"version\": 2, ";
  // Stops where the list of records belongs, so a case supplies that list and closes the device.
  const std::string device = "{\"name\": \"d\", \"class\": \"c\", \"records\": ";
  const std::string models = "\"models\": [{\"kind\": \"null\", \"name\": \"m\"}], ";
  // Leaves the animation, its list, the take and the list of takes open. A case must close all
  // four and then the document, or it would fail as bad JSON instead of for the fault it is about.
  const std::string take =
      "\"takes\": [{\"name\": \"t\", \"animations\": [{\"model\": 0, \"property\": \"Visibility\", ";
  // Puts a single curve into an otherwise good document. The property is Visibility, which takes
  // one curve, so the count of curves is right and the curve itself is what gets refused.
  const auto curve = [&](const std::string& text) {
    return header + models + take + "\"curves\": [" + text + "]}]}]}";
  };
  // In a version 2 curve the first time is absolute and the later entries are steps, so [1, 0]
  // fails at index 1 with a step of 0. The pair [1000, 1] after 9223372036854775000 would end 193
  // ticks past the largest 64-bit time. Starting at 0, [1, 9223372036854775807] describes one key
  // more than its count, 9223372036854775808, which no longer fits a signed 64-bit number, so the
  // keys must be counted without overflow and before memory is taken for them.
  struct Case {
    std::string text;
    // Only a part of the message, so some rows leave out the file name or the start of the path,
    // and some stop in the middle of the wording.
    const char* expected;
  } cases[] = {
      // Text that is not JSON, with its line and column.
      {"", "scene.json: line 1, column 1: unexpected the end of the text, expected a value"},
      {"{\n  \"version\": 2,\n  \"devices\": [ }", "scene.json: line 3, column 16: unexpected '}', expected a value"},
      {"{\"version\": 2} trailing", "scene.json: line 1, column 16: unexpected 't' after the end of the document"},
      {"{\"version\": 2, \"x\": \"\xff\"}", "scene.json: line 1, column 22: a byte that is not UTF-8"},
      {"{\"version\": 2, \"x\": [1,]}", "scene.json: line 1, column 24: unexpected ']', expected a value"},
      {"{\"version\": 2, \"x\": \"\\ud800\"}", "scene.json: line 1, column 22: a high surrogate without a low one"},
      {"{\"version\": 2, \"x\": 01}", "scene.json: line 1, column 22: unexpected '1', expected ',' or '}'"},
      {"{\"models\": [{\"translation\": [0, 1e999, 0]", "scene.json: line 1, column 33: a number beyond the range"},
      {"{\"version\": 2, \"x\": \"a\nb\"}", "scene.json: line 1, column 23: a control character"},
      // The document.
      {"[1, 2]", "scene.json: /: expected an object"},
      {"{\"devices\": []}", "scene.json: /version: expected 1 or 2"},
      {"{\"version\": 3}", "scene.json: /version: expected 1 or 2"},
      {"{\"version\": 2, \"version\": 2}", "scene.json: /version: expected each member once"},
      {"{\"format\": \"other\", \"version\": 2}", "scene.json: /format: expected \"animhost-scene\""},
      {header + "\"models\": {}}", "scene.json: /models: expected an array"},
      {header + "\"models\": [{\"kind\": \"cube\", \"name\": \"m\"}]}", "scene.json: /models/0/kind: expected"},
      {header + "\"models\": [{\"kind\": \"null\"}]}", "scene.json: /models/0/name: expected"},
      {header + "\"models\": [{\"kind\": \"null\", \"name\": \"m\", \"parent\": 0}]}",
       "scene.json: /models/0/parent: expected -1 or the index of an earlier model"},
      {header + "\"models\": [{\"kind\": \"null\", \"name\": \"m\", \"translation\": [1, 2]}]}",
       "scene.json: /models/0/translation: expected three numbers"},
      {header + "\"models\": [{\"kind\": \"null\", \"name\": \"m\", \"color\": [1, 1, 1]}]}",
       "scene.json: /models/0/color: expected no colour"},
      {header + "\"models\": [{\"kind\": \"null\", \"name\": \"m\", \"show\": 1}]}",
       "scene.json: /models/0/show: expected true or false"},
      {header + "\"devices\": [{\"name\": \"d\", \"records\": []}]}", "scene.json: /devices/0/class: expected a text"},
      {header + "\"devices\": [" + device + "[{\"phase\": 3, \"fields\": []}]}]}",
       "scene.json: /devices/0/records/0/phase: expected a phase: 1, 2 or 4"},
      {header + "\"devices\": [" + device + "[{\"phase\": 2, \"fields\": []}, {\"phase\": 2, \"fields\": []}]}]}",
       "scene.json: /devices/0/records/1/phase: expected each phase once"},
      {header + "\"devices\": [" + device + "[{\"phase\": 2, \"fields\": [{\"name\": 3, \"values\": []}]}]}]}",
       "scene.json: /devices/0/records/0/fields/0: expected a field"},
      {header + "\"devices\": [" + device + "[{\"phase\": 2, \"fields\": [{\"name\": \"n\", \"values\": [true]}]}]}]}",
       "scene.json: /devices/0/records/0/fields/0/values/0: expected a string"},
      {header + "\"devices\": [" + device +
           "[{\"phase\": 2, \"fields\": [{\"name\": \"n\", \"values\": [{\"double\": \"big\"}]}]}]}]}",
       "scene.json: /devices/0/records/0/fields/0/values/0: expected a string"},
      // Takes, which may name models and layers given after them.
      {header + "\"takes\": [{\"name\": \"t\", \"layers\": 257}]}",
       "scene.json: /takes/0/layers: expected a layer count"},
      {header + "\"takes\": [{\"currentLayer\": 2, \"name\": \"t\", \"layers\": 2}]}",
       "scene.json: /takes/0/currentLayer: expected a layer of the take"},
      {header + take + "\"curves\": [{\"times\": [], \"values\": []}]}]}]}",
       "scene.json: /takes/0/animations/0/model: expected the index of a model"},
      {header +
           "\"takes\": [{\"name\": \"t\", \"animations\": [{\"model\": 0, \"property\": \"Lcl Rotation\", "
           "\"curves\": [{\"times\": [], \"values\": []}]}]}], " +
           models + "\"currentTake\": 0}",
       "scene.json: /takes/0/animations/0/curves: expected 3 curves"},
      {header + models + take + "\"layer\": 1, \"curves\": [{\"times\": [], \"values\": []}]}]}]}",
       "scene.json: /takes/0/animations/0/layer: expected a layer of the take"},
      {header + models + take + "\"curves\": [{\"times\": [], \"values\": []}]}, {\"model\": 0, \"property\": " +
           "\"Visibility\", \"curves\": [{\"times\": [], \"values\": []}]}]}]}",
       "scene.json: /takes/0/animations/1: expected one animation per model"},
      {header + "\"currentTake\": 1}", "scene.json: /currentTake: expected the index of a take"},
      // Curves.
      {curve("{\"times\": [1, 2], \"values\": [0]}"),
       "/takes/0/animations/0/curves/0/values: expected one value per key: 2"},
      {curve("{\"times\": [1, 0], \"values\": [0, 1]}"), "/takes/0/animations/0/curves/0/times/1: expected a step"},
      {curve("{\"times\": [1, [5, 0]], \"values\": [0]}"), "/takes/0/animations/0/curves/0/times/1/1: expected a step"},
      {curve("{\"times\": [1, [5, 1, 1]], \"values\": [0, 1]}"), "/curves/0/times/1: expected a step"},
      {curve("{\"times\": [1.5], \"values\": [0]}"), "/curves/0/times/0: expected a time in ticks"},
      {curve("{\"times\": [9223372036854775000, [1000, 1]], \"values\": [0, 1]}"),
       "/curves/0/times/1: expected a step that keeps the keys within the range of times"},
      // Many keys in a few bytes are refused before anything is made for them.
      {curve("{\"times\": [0, [1, 9223372036854775807]], \"values\": [0]}"),
       "/curves/0/values: expected one value per key: 9223372036854775808"},
      {curve("{\"times\": 0, \"values\": []}"), "/curves/0/times: expected the times of a key list, or the index"},
      {curve("{\"times\": [1], \"values\": [0], \"interpolation\": 4}"), "/curves/0/interpolation: expected an interp"},
      {curve("{\"times\": [1], \"values\": [0], \"tangentMode\": [0, 0]}"),
       "/curves/0/tangentMode: expected one tangent mode per key: 1"},
      {curve("{\"values\": []}"), "/curves/0/times: expected the times of the keys"},
      {curve("{\"times\": [1], \"values\": [\"1\"]}"), "/curves/0/values/0: expected a number"},
      // Each version with its own curves.
      {curve("[[5, 0, 2, 0]]"), "/takes/0/animations/0/curves/0: expected a curve {\"times\": [...]"},
      {"{\"version\": 1, " + models + take + "\"curves\": [{\"times\": [], \"values\": []}]}]}]}",
       "/takes/0/animations/0/curves/0: expected a curve as an array of keys"},
      {"{\"version\": 1, " + models + take + "\"curves\": [[[5, 0, 2, 0], [5, 1, 2, 0]]]}]}]}",
       "/takes/0/animations/0/curves/0/1/0: expected a time after the previous key's"},
      {"{\"version\": 1, " + models + take + "\"curves\": [[[5, 0, 9, 0]]]}]}]}",
       "/takes/0/animations/0/curves/0/0/2: expected an interpolation"},
  };
  for (const Case& c : cases) {
    SceneDocument document;
    // Gives the output something to lose, so the checks at the end of the loop can tell whether a
    // failed Parse wrote to it.
    document.devices.push_back({"kept", "kept", false, {}});
    const host::Status status = SceneDocument::Parse(c.text, "scene.json", document);
    EXPECT_FALSE(status) << c.text;
    EXPECT_NE(status.message().find(c.expected), std::string::npos) << status.message() << "\n" << c.text;
    ASSERT_EQ(document.devices.size(), 1u) << "a refused document changed what was there";
    EXPECT_EQ(document.devices[0].name, "kept");
  }
  SceneDocument document;
  // The 200 arrays are all closed again, so the text is well-formed and the nesting is the only
  // ground for refusing it.
  const std::string deep(200, '[');
  const host::Status status =
      SceneDocument::Parse("{\"version\": 2, \"x\": " + deep + std::string(200, ']') + "}", "deep.json", document);
  EXPECT_NE(status.message().find("nested deeper than 64"), std::string::npos) << status.message();
}

// A scene holds at most 1000 levels of models: a chain of parents deeper
// than that is refused, on reading and on writing.
TEST(SceneDocument, BoundsTheDepthOfTheModelTree) {
  const auto model = [](const char* name, int parent) {
    animhost::SceneModelEntry entry;
    entry.name = name;
    entry.parent = parent;
    return entry;
  };
  SceneDocument document;
  // i runs from 0 to 1000, which makes 1001 models, each the child of the one before. The first
  // gets the parent -1, which puts it directly under the scene root.
  for (int i = 0; i <= SceneDocument::kMaxModelDepth; ++i) document.models.push_back(model("m", i - 1));
  const std::string text = TextOf(document);
  SceneDocument read;
  EXPECT_TRUE(SceneDocument::Parse(text, "chain.json", read)) << "1000 parents above the last model";

  // Index 1001 under parent 1000 has 1001 models above it, one more than the limit.
  document.models.push_back(model("too deep", SceneDocument::kMaxModelDepth));
  std::string written;
  // Writing applies the same rule as reading, so the two messages differ only in how they begin.
  EXPECT_EQ(document.ToText(written).message(),
            "the scene cannot be written: /models/1001/parent: expected a parent at most 1000 levels below the scene "
            "root");
  // The text is edited by hand because ToText refuses to write such a document.
  std::string deeper = text;
  // Finds the brace that closes the last model and inserts after it, which relies on the line
  // breaks and indentation that ToText writes. If that layout changed, rfind would return npos,
  // adding 1 would wrap to 0, and the insertion at the front would make the next check fail.
  deeper.insert(deeper.rfind("}\n  ],") + 1, ",\n    {\"kind\": \"null\", \"name\": \"too deep\", \"parent\": 1000}");
  EXPECT_EQ(SceneDocument::Parse(deeper, "chain.json", read).message(),
            "chain.json: /models/1001/parent: expected a parent at most 1000 levels below the scene root");
}

// Each case makes one change to a good document. ToText must then refuse it with the path of the
// changed member, by the same rules that Parse applies, and leave the caller's text as it was.
TEST(SceneDocument, WritesOnlyWhatReadsBack) {
  struct Case {
    // A plain function pointer is enough, as the lambdas capture nothing and get the document as
    // their argument.
    void (*spoil)(SceneDocument&);
    const char* expected;
  } cases[] = {
      {[](SceneDocument& d) { d.models[0].parent = 2; }, "/models/0/parent: expected -1 or the index of an earlier"},
      {[](SceneDocument& d) {
         auto keys = d.takes[0].animations[0].curves[0].ToVector();
         // The times -1 and 7 become 7 and -1, so the key at index 1 is the one that comes too
         // early.
         std::swap(keys[0], keys[1]);
         // The keys are packed again in the wrong order; the refusal is expected from ToText, not
         // from building the curve.
         d.takes[0].animations[0].curves[0] = host::CurveKeys(keys);
       },
       "/takes/0/animations/0/curves/0/times/1: expected a time after the previous key's"},
      {[](SceneDocument& d) { d.takes[0].animations[0].curves.pop_back(); },
       "/takes/0/animations/0/curves: expected 3"},
      {[](SceneDocument& d) { d.takes[0].animations[1].layer = 3; }, "/takes/0/animations/1/layer: expected a layer"},
      {[](SceneDocument& d) { d.devices[0].records[2].phase = kFbxObjectStoreData; }, "/devices/0/records/2/phase"},
      {[](SceneDocument& d) { d.currentTake = 2; }, "/currentTake: expected the index of a take"},
      {[](SceneDocument& d) {
         // The host writes a member of this name itself, so as an extra it would stand in the
         // document twice.
         d.other.push_back({"models", "[]"});
       },
       "/models: expected a member that the host does"},
      {[](SceneDocument& d) {
         // The text ends after three characters, so the missing value is reported at column 4.
         d.other.push_back({"x", "[1,"});
       },
       "/x: expected JSON text (line 1, column 4"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the damage of one does not reach the next.
    SceneDocument document = FullDocument();
    c.spoil(document);
    std::string text = "untouched";
    const host::Status status = document.ToText(text);
    EXPECT_EQ(status.message().rfind("the scene cannot be written: ", 0), 0u) << status.message();
    EXPECT_NE(status.message().find(c.expected), std::string::npos) << status.message();
    EXPECT_EQ(text, "untouched");
  }
}

}  // namespace
