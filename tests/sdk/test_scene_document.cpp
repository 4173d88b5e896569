/*
 * Checks how device records and whole scene documents survive being written and read. DeviceRecord
 * builds one record with awkward values, which the record tests read back field by field and
 * FullDocument embeds in a device. FullDocument in turn feeds the document tests, where ToText
 * turns it into text and Parse turns that text into a second document to compare. The remaining
 * cases hand Parse malformed text and ToText inconsistent documents, and check that the error
 * message names the exact place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"
#include "fbsdk/host/scene_document.h"

using namespace ORSDK2015;

namespace {

// Writes a record the way a device stores itself: named values, then blocks.
FBFbxObject DeviceRecord() {
  // The order of the writes matters to the readers below: values in a block are read back by
  // position, so adding or moving one in Bones shifts each read after it.
  FBFbxObject record;
  record.FieldWriteC("NetworkAddress", "localhost");
  record.FieldWriteC("UnlabeledMarkerCount", "100");
  record.FieldWriteBegin("ModelName");
  record.FieldWriteC("Actor");
  record.FieldWriteEnd();
  record.FieldWriteBegin("Bones");
  record.FieldWriteC("Bob:Hips");
  record.FieldWriteD(250.125);
  // JSON has no literal for NaN or the infinities, so these two values make the document round
  // trip prove that they have an encoding of their own.
  record.FieldWriteD(std::numeric_limits<double>::quiet_NaN());
  record.FieldWriteD(-std::numeric_limits<double>::infinity());
  record.FieldWriteD(2.0);
  record.FieldWriteI(-1);
  record.FieldWriteEnd();
  // A block without values must still exist as a field, so that FieldReadBegin can tell an empty
  // block from a missing one.
  record.FieldWriteBegin("Empty");
  record.FieldWriteEnd();
  return record;
}

TEST(FBFbxObject, ReadsBackWhatWasWrittenAndNothingElse) {
  FBFbxObject record = DeviceRecord();
  EXPECT_STREQ(record.FieldReadC("NetworkAddress"), "localhost");
  EXPECT_STREQ(record.FieldReadC("ModelName"), "Actor") << "a block's first value reads as a named value";
  EXPECT_STREQ(record.FieldReadC("Missing"), "");
  EXPECT_EQ(record.FieldReadI("Missing"), 0);
  // The field exists but holds a text, so the numeric read falls back to the same 0.0 that a
  // missing field would give.
  EXPECT_EQ(record.FieldReadD("NetworkAddress"), 0.0) << "a text is not a number";

  ASSERT_TRUE(record.FieldReadBegin("Bones"));
  EXPECT_EQ(record.FieldReadGetCount(), 6);
  // Each unnamed read takes the next value and moves on, whatever type is asked for. The six reads
  // from here therefore meet the text, 250.125, NaN, -infinity, 2.0 and -1 in that order.
  EXPECT_STREQ(record.FieldReadC(), "Bob:Hips");
  EXPECT_EQ(record.FieldReadD(), 250.125);
  EXPECT_TRUE(std::isnan(record.FieldReadD()));
  // Converting -infinity to int with a plain cast is undefined behaviour in C++, so the reader has
  // to clamp to the smallest int instead.
  EXPECT_EQ(record.FieldReadI(), std::numeric_limits<int>::min()) << "-inf read as an int saturates";
  EXPECT_EQ(record.FieldReadI(), 2) << "numbers read as either kind";
  EXPECT_EQ(record.FieldReadD(), -1.0);
  // Past the end of the block.
  EXPECT_STREQ(record.FieldReadC(), "");
  // The cursor stays at the end, so repeated reads keep giving the default of the requested type
  // instead of wrapping round or failing.
  EXPECT_EQ(record.FieldReadD(), 0.0);
  EXPECT_EQ(record.FieldReadI(), 0);
  record.FieldReadEnd();
  EXPECT_STREQ(record.FieldReadC(), "") << "no block open";
  EXPECT_EQ(record.FieldReadGetCount(), 0);

  // A failed begin opens nothing, so no matching FieldReadEnd is needed and the count and reads
  // act as if no block were open.
  EXPECT_FALSE(record.FieldReadBegin("Markers"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  EXPECT_EQ(record.FieldReadI(), 0);
  ASSERT_TRUE(record.FieldReadBegin("Empty"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  EXPECT_STREQ(record.FieldReadC(), "");
}

// Covers the three places a value can land: a nameless field when no block is open, the open
// block, or a field of its own when it is written with a name.
TEST(FBFbxObject, WritesOutsideABlockAreNotLost) {
  FBFbxObject record;
  record.FieldWriteI(5);
  record.FieldWriteBegin("A");
  record.FieldWriteI(1);
  record.FieldWriteBegin("B");  // closes A
  record.FieldWriteI(2);
  record.FieldWriteC("Named", "x");  // a separate field; B stays open
  record.FieldWriteI(3);
  // Looks at the stored fields directly, because the public read calls cannot show their order or
  // the nameless one. The expected layout is "" with 5, A with 1, B with 2 and 3, then Named with
  // x.
  const auto& fields = host::Access::Record(record).fields;
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "");
  EXPECT_EQ(fields[1].values.size(), 1u);
  // B holds both 2 and 3, which shows that the named write in between neither closed the block nor
  // took the later value.
  EXPECT_EQ(fields[2].values.size(), 2u);
  EXPECT_EQ(fields[3].name, "Named");
}

// Every member of a document, with the awkward values: NaN and infinities,
// negative times, markers' colours, several phases and layers.
host::SceneDocument FullDocument() {
  host::SceneDocument document;
  host::SceneModelEntry root;
  root.name = "Mocap";
  root.show = true;
  root.translation = FBVector3d(1.5, -2.0, 1e-300);
  host::SceneModelEntry marker;
  marker.kind = host::SceneModelKind::kMarker;
  marker.name = "Bob:LFHD";
  // The parent is an index into document.models and must point to an earlier entry; -1 stands for
  // no parent. Index 0 is the root.
  marker.parent = 0;
  marker.rotation = FBVector3d(std::numeric_limits<double>::quiet_NaN(), 90.0, -180.0);
  // Only the marker gets a colour, since a colour on a model of kind null is refused when parsed.
  marker.color = FBColor(0.3, 0.9, 1.0);
  marker.look = 1;
  host::SceneModelEntry bone;
  bone.kind = host::SceneModelKind::kSkeleton;
  bone.name = "Bob:Hips";
  bone.parent = 0;
  // The order is part of the data: the root must come before the children that name it as index 0,
  // and the animation below refers to the bone as index 2.
  document.models = {root, marker, bone};

  host::SceneDeviceEntry device;
  device.name = "Ravlo Stream Device";
  device.className = "RavloDeviceOptical";
  device.recordMode = true;
  FBFbxObject begin;
  begin.FieldWriteC("Phase", "begin");
  // One record for each phase, since a phase may appear only once per device. The last one has no
  // fields, to show that an empty record is kept too.
  device.records.push_back({kFbxObjectStoreBegin, begin});
  device.records.push_back({kFbxObjectStoreData, DeviceRecord()});
  device.records.push_back({kFbxObjectStoreEnd, FBFbxObject()});
  document.devices.push_back(device);

  host::SceneTakeEntry take;
  take.name = "Take 001";
  take.layerCount = 3;
  // Layers count from zero, so with three layers 2 is the highest one allowed, both here and for
  // the animation below.
  take.currentLayer = 2;
  take.localTimeSpan = FBTimeSpan(FBTime(-5), FBTime::Infinity);
  take.referenceTimeSpan = FBTimeSpan(FBTime::OneSecond, FBTime::OneSecond * 2);
  host::SceneAnimationEntry translation;
  translation.model = 2;
  translation.property = "Lcl Translation";
  translation.layer = 2;
  // A translation needs exactly three curves. The second key's value differs per component, 0.25,
  // 1.25 and 2.25, so swapped curves would be noticed, and the key times rise from -1 to 7 because
  // equal or falling times are refused.
  for (int component = 0; component < 3; ++component) {
    translation.curves.push_back(
        {{FBTime(-1), -std::numeric_limits<double>::infinity(), kFBInterpolationCubic, kFBTangentModeAuto},
         {FBTime(7), component + 0.25, kFBInterpolationConstant, kFBTangentModeBreak}});
  }
  take.animations.push_back(translation);
  document.takes = {take, host::SceneTakeEntry{"Take 002", 1, 0, {}, {}, {}}};
  // Selects the second take, so that a reader which ignores the member and leaves the index at 0
  // is caught.
  document.currentTake = 1;
  // Holds a top-level member outside the known ones, which has to pass through reading and writing
  // unchanged.
  document.other["comment"] = "kept";
  return document;
}

// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions;
// on failure the caller still gets whatever text there is.
std::string TextOf(const host::SceneDocument& document) {
  std::string text;
  const host::Status status = document.ToText(text);
  EXPECT_TRUE(status) << status.message();
  return text;
}

// Comparing texts covers every written member at once and also works for NaN, which is unequal to
// itself. It cannot notice a member that the writer leaves out both times, so the checks after it
// compare the parsed values with the originals.
TEST(SceneDocument, RoundTripsEveryMemberExactly) {
  const host::SceneDocument document = FullDocument();
  const std::string text = TextOf(document);
  host::SceneDocument read;
  const host::Status status = host::SceneDocument::Parse(text, "scene.json", read);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(TextOf(read), text) << "what was read writes back the same";

  ASSERT_EQ(read.models.size(), 3u);
  EXPECT_EQ(read.models[1].kind, host::SceneModelKind::kMarker);
  EXPECT_EQ(read.models[1].color, FBColor(0.3, 0.9, 1.0));
  EXPECT_TRUE(std::isnan(read.models[1].rotation[0]));
  EXPECT_EQ(read.models[0].translation, FBVector3d(1.5, -2.0, 1e-300));
  ASSERT_EQ(read.devices.size(), 1u);
  const auto& records = read.devices[0].records;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].phase, kFbxObjectStoreBegin);
  EXPECT_EQ(records[2].phase, kFbxObjectStoreEnd);
  const auto& original = host::Access::Record(document.devices[0].records[1].record).fields;
  const auto& copy = host::Access::Record(records[1].record).fields;
  ASSERT_EQ(copy.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(copy[i].name, original[i].name);
    ASSERT_EQ(copy[i].values.size(), original[i].values.size());
    for (std::size_t k = 0; k < original[i].values.size(); ++k) {
      const auto& a = original[i].values[k];
      const auto& b = copy[i].values[k];
      // The kind must survive as well as the value: the double 2.0 may not come back as an
      // integer. Stopping here on a mismatch also keeps std::get below from throwing.
      ASSERT_EQ(a.index(), b.index()) << "value kind changed at " << i << "/" << k;
      // NaN compares unequal to itself, so it needs its own test; all other values, infinities
      // included, can be compared directly.
      if (const double* number = std::get_if<double>(&a); number && std::isnan(*number)) {
        EXPECT_TRUE(std::isnan(std::get<double>(b)));
      } else {
        EXPECT_EQ(a, b);
      }
    }
  }
  ASSERT_EQ(read.takes.size(), 2u);
  EXPECT_EQ(read.currentTake, 1);
  EXPECT_EQ(read.takes[0].localTimeSpan, FBTimeSpan(FBTime(-5), FBTime::Infinity));
  // This is the second component, so its last key holds 1 + 0.25 = 1.25.
  const auto& keys = read.takes[0].animations[0].curves[1];
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].time, FBTime(7));
  EXPECT_EQ(keys[1].value, 1.25);
  EXPECT_EQ(keys[1].tangentMode, kFBTangentModeBreak);
  EXPECT_EQ(read.other["comment"], "kept");
}

TEST(SceneDocument, RefusesBadDocumentsSayingWhere) {
  // These pieces are unfinished JSON that the cases complete. The take piece leaves the take and
  // its animation open, which is why those cases end in a run of closing brackets.
  const std::string header = "{\"version\": 1, ";
  const std::string device = "{\"name\": \"d\", \"class\": \"c\", \"records\": ";
  const std::string take = "{\"name\": \"t\", \"animations\": [{\"model\": 0, \"property\": \"Lcl Translation\", ";
  // Gives animations a valid model 0. The case that leaves it out expects the complaint about the
  // model index instead.
  const std::string models = "\"models\": [{\"kind\": \"null\", \"name\": \"m\"}], ";
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"", "scene.json: line 1, column 1: "},
      {"{\n  \"version\": 1,\n  \"devices\": [ }", "scene.json: line 3, column 16: "},
      {"{\"version\": 1} trailing", "scene.json: line 1, column 18: "},
      {"[1, 2]", "scene.json: /: expected an object"},
      {"{\"devices\": []}", "scene.json: /version: expected 1"},
      {"{\"version\": 2}", "scene.json: /version: expected 1"},
      {"{\"format\": \"other\", \"version\": 1}", "scene.json: /format: expected \"animhost-scene\""},
      {"{\"version\": 1, \"x\": \"\xff\"}", "scene.json: line 1, column "},
      // Models.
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
      // Devices and their records.
      {header + "\"devices\": {}}", "scene.json: /devices: expected an array"},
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
      // Takes and their keys.
      {header + "\"takes\": [{\"name\": \"t\", \"layers\": 257}]}",
       "scene.json: /takes/0/layers: expected a layer count"},
      {header + "\"takes\": [{\"name\": \"t\", \"layers\": 2, \"currentLayer\": 2}]}",
       "scene.json: /takes/0/currentLayer: expected a layer of the take"},
      {header + "\"takes\": [" + take + "\"curves\": [[], [], []]}]}]}",
       "scene.json: /takes/0/animations/0/model: expected"},
      {header + models + "\"takes\": [" + take + "\"curves\": [[], []]}]}]}",
       "scene.json: /takes/0/animations/0/curves: expected 3 curves"},
      {header + models + "\"takes\": [" + take + "\"layer\": 1, \"curves\": [[], [], []]}]}]}",
       "scene.json: /takes/0/animations/0/layer: expected a layer of the take"},
      {header + models + "\"takes\": [" + take + "\"curves\": [[[5, 0, 2, 0], [5, 1, 2, 0]], [], []]}]}]}",
       "scene.json: /takes/0/animations/0/curves/0/1/0: expected a time after the previous key's"},
      {header + models + "\"takes\": [" + take + "\"curves\": [[[5, 0, 9, 0]], [], []]}]}]}",
       "scene.json: /takes/0/animations/0/curves/0/0/2: expected an interpolation"},
      {header + models + "\"takes\": [" + take + "\"curves\": [[[1.5, 0, 2, 0]], [], []]}]}]}",
       "scene.json: /takes/0/animations/0/curves/0/0/0: expected a time in ticks"},
      {header + models + "\"takes\": [" + take + "\"curves\": [[], [], []]}, {\"model\": 0, \"property\": " +
           "\"Lcl Translation\", \"curves\": [[], [], []]}]}]}",
       "scene.json: /takes/0/animations/1: expected one animation per model"},
      {header + "\"currentTake\": 1}", "scene.json: /currentTake: expected the index of a take"},
  };
  for (const Case& c : cases) {
    host::SceneDocument document;
    // The document starts with a device in it, so that a parse which fails halfway and has already
    // replaced something is caught.
    document.devices.push_back({"kept", "kept", false, {}});
    const host::Status status = host::SceneDocument::Parse(c.text, "scene.json", document);
    EXPECT_FALSE(status) << c.text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(status.message().rfind(c.expected, 0), 0u) << status.message();
    ASSERT_EQ(document.devices.size(), 1u) << "a refused document changed what was there";
    EXPECT_EQ(document.devices[0].name, "kept");
  }
  // The brackets are balanced, so the depth of 200 is the fault met first, before the array at the
  // top level could be refused as not being an object.
  std::string deep(200, '[');
  host::SceneDocument document;
  const host::Status status = host::SceneDocument::Parse(deep + std::string(200, ']'), "deep.json", document);
  EXPECT_NE(status.message().find("nested deeper than 64"), std::string::npos) << status.message();
}

TEST(SceneDocument, WritesOnlyWhatReadsBack) {
  host::SceneDocument document = FullDocument();
  // Model 0 now names a later model as its parent, which Parse would refuse, so ToText must refuse
  // it with the same path and reason.
  document.models[0].parent = 2;
  std::string text = "untouched";
  host::Status status = document.ToText(text);
  EXPECT_FALSE(status);
  EXPECT_EQ(status.message(),
            "the scene cannot be written: /models/0/parent: expected -1 or the index of an earlier model");

  document = FullDocument();
  auto& keys = document.takes[0].animations[0].curves[0];
  // The key times now run 7, -1. The reported path ends in 1/0: the second key of the curve, and
  // its first element, the time.
  std::swap(keys[0], keys[1]);
  status = document.ToText(text);
  EXPECT_NE(status.message().find("/takes/0/animations/0/curves/0/1/0"), std::string::npos) << status.message();
}

}  // namespace
