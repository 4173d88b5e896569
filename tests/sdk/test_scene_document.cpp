#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/host/fbx_record.h"
#include "fbsdk/host/scene_document.h"

using namespace ORSDK2015;

namespace {

// Writes a record the way a device stores itself: named values, then blocks.
FBFbxObject DeviceRecord() {
  FBFbxObject record;
  record.FieldWriteC("NetworkAddress", "localhost");
  record.FieldWriteC("UnlabeledMarkerCount", "100");
  record.FieldWriteBegin("ModelName");
  record.FieldWriteC("Actor");
  record.FieldWriteEnd();
  record.FieldWriteBegin("Bones");
  record.FieldWriteC("Bob:Hips");
  record.FieldWriteD(250.125);
  record.FieldWriteD(std::numeric_limits<double>::quiet_NaN());
  record.FieldWriteD(-std::numeric_limits<double>::infinity());
  record.FieldWriteD(2.0);
  record.FieldWriteI(-1);
  record.FieldWriteEnd();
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
  EXPECT_EQ(record.FieldReadD("NetworkAddress"), 0.0) << "a text is not a number";

  ASSERT_TRUE(record.FieldReadBegin("Bones"));
  EXPECT_EQ(record.FieldReadGetCount(), 6);
  EXPECT_STREQ(record.FieldReadC(), "Bob:Hips");
  EXPECT_EQ(record.FieldReadD(), 250.125);
  EXPECT_TRUE(std::isnan(record.FieldReadD()));
  EXPECT_EQ(record.FieldReadI(), std::numeric_limits<int>::min()) << "-inf read as an int saturates";
  EXPECT_EQ(record.FieldReadI(), 2) << "numbers read as either kind";
  EXPECT_EQ(record.FieldReadD(), -1.0);
  // Past the end of the block.
  EXPECT_STREQ(record.FieldReadC(), "");
  EXPECT_EQ(record.FieldReadD(), 0.0);
  EXPECT_EQ(record.FieldReadI(), 0);
  record.FieldReadEnd();
  EXPECT_STREQ(record.FieldReadC(), "") << "no block open";
  EXPECT_EQ(record.FieldReadGetCount(), 0);

  EXPECT_FALSE(record.FieldReadBegin("Markers"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  EXPECT_EQ(record.FieldReadI(), 0);
  ASSERT_TRUE(record.FieldReadBegin("Empty"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  EXPECT_STREQ(record.FieldReadC(), "");
}

TEST(FBFbxObject, WritesOutsideABlockAreNotLost) {
  FBFbxObject record;
  record.FieldWriteI(5);
  record.FieldWriteBegin("A");
  record.FieldWriteI(1);
  record.FieldWriteBegin("B");  // closes A
  record.FieldWriteI(2);
  record.FieldWriteC("Named", "x");  // a separate field; B stays open
  record.FieldWriteI(3);
  const auto& fields = record.GetRecord().fields;
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "");
  EXPECT_EQ(fields[1].values.size(), 1u);
  EXPECT_EQ(fields[2].values.size(), 2u);
  EXPECT_EQ(fields[3].name, "Named");
}

TEST(SceneDocument, RoundTripsDeviceRecordsExactly) {
  host::SceneDocument document;
  document.devices.push_back({"Ravlo Stream Device", "RavloDeviceOptical", DeviceRecord()});
  document.other["takes"] = nlohmann::json::array({"Take 001"});
  const std::string text = document.ToText();

  host::SceneDocument read;
  const host::Status status = host::SceneDocument::Parse(text, "scene.json", read);
  ASSERT_TRUE(status) << status.message();
  ASSERT_EQ(read.devices.size(), 1u);
  EXPECT_EQ(read.devices[0].className, "RavloDeviceOptical");
  EXPECT_EQ(read.other["takes"][0], "Take 001");
  const auto& original = document.devices[0].record.GetRecord().fields;
  const auto& copy = read.devices[0].record.GetRecord().fields;
  ASSERT_EQ(copy.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(copy[i].name, original[i].name);
    ASSERT_EQ(copy[i].values.size(), original[i].values.size());
    for (std::size_t k = 0; k < original[i].values.size(); ++k) {
      const auto& a = original[i].values[k];
      const auto& b = copy[i].values[k];
      ASSERT_EQ(a.index(), b.index()) << "value kind changed at " << i << "/" << k;
      if (const double* number = std::get_if<double>(&a); number && std::isnan(*number)) {
        EXPECT_TRUE(std::isnan(std::get<double>(b)));
      } else {
        EXPECT_EQ(a, b);
      }
    }
  }
}

TEST(SceneDocument, RefusesBadDocumentsSayingWhere) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "scene.json: line 1, column 1: "},
      {"{\n  \"version\": 1,\n  \"devices\": [ }", "scene.json: line 3, column 16: "},
      {"{\"version\": 1} trailing", "scene.json: line 1, column 18: "},
      {"[1, 2]", "scene.json: /: expected an object"},
      {"{\"devices\": []}", "scene.json: /version: expected 1"},
      {"{\"version\": 2}", "scene.json: /version: expected 1"},
      {"{\"format\": \"other\", \"version\": 1}", "scene.json: /format: expected \"animhost-scene\""},
      {"{\"version\": 1, \"devices\": {}}", "scene.json: /devices: expected an array"},
      {"{\"version\": 1, \"devices\": [{\"name\": \"d\", \"record\": []}]}", "scene.json: /devices/0/class: expected a text"},
      {"{\"version\": 1, \"devices\": [{\"name\": \"d\", \"class\": \"c\", \"record\": [{\"name\": 3, \"values\": []}]}]}",
       "scene.json: /devices/0/record/0: expected a field"},
      {"{\"version\": 1, \"devices\": [{\"name\": \"d\", \"class\": \"c\", \"record\": [{\"name\": \"n\", \"values\": [true]}]}]}",
       "scene.json: /devices/0/record/0/values/0: expected a string"},
      {"{\"version\": 1, \"devices\": [{\"name\": \"d\", \"class\": \"c\", \"record\": [{\"name\": \"n\", \"values\": "
       "[{\"double\": \"big\"}]}]}]}",
       "scene.json: /devices/0/record/0/values/0: expected a string"},
      {"{\"version\": 1, \"x\": \"\xff\"}", "scene.json: line 1, column "},
  };
  for (const Case& c : cases) {
    host::SceneDocument document;
    document.devices.push_back({"kept", "kept", FBFbxObject()});
    const host::Status status = host::SceneDocument::Parse(c.text, "scene.json", document);
    EXPECT_FALSE(status) << c.text;
    EXPECT_EQ(status.message().rfind(c.expected, 0), 0u) << status.message();
    ASSERT_EQ(document.devices.size(), 1u) << "a refused document changed what was there";
    EXPECT_EQ(document.devices[0].name, "kept");
  }
  std::string deep(200, '[');
  host::SceneDocument document;
  const host::Status status = host::SceneDocument::Parse(deep + std::string(200, ']'), "deep.json", document);
  EXPECT_NE(status.message().find("nested deeper than 64"), std::string::npos) << status.message();
}

}  // namespace
