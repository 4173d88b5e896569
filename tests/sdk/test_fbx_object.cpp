// FBFbxObject: a device's scene-file record, read back as it was written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"

using namespace ORSDK2015;

namespace {

// Writes a record the way a device stores itself: named values, then blocks.
FBFbxObject DeviceRecord() {
  FBFbxObject record;
  record.FieldWriteC("NetworkAddress", "localhost");
  record.FieldWriteC("UnlabeledMarkerCount", "100");
  // Unlike the two named values above, this is a block that happens to hold a single value.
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
  // A missing name gives the same empty text or zero as a stored blank would, with no sign of an
  // error.
  EXPECT_EQ(record.FieldReadI("Missing"), 0);
  EXPECT_EQ(record.FieldReadD("NetworkAddress"), 0.0) << "a text is not a number";

  ASSERT_TRUE(record.FieldReadBegin("Bones"));
  EXPECT_EQ(record.FieldReadGetCount(), 6);
  // Each read without a name takes the next value of the open block, whatever its kind, so these
  // calls must follow the order in DeviceRecord: the text, 250.125, NaN, minus infinity, 2.0 and
  // -1.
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

  // A block that is not found leaves none open, so the count and the reads after it fall back to
  // zero.
  EXPECT_FALSE(record.FieldReadBegin("Markers"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  EXPECT_EQ(record.FieldReadI(), 0);
  // An empty block opens successfully; only this result tells it apart from a missing one, since
  // the count is 0 for both.
  ASSERT_TRUE(record.FieldReadBegin("Empty"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  EXPECT_STREQ(record.FieldReadC(), "");
}

TEST(FBFbxObject, WritesOutsideABlockAreNotLost) {
  FBFbxObject record;
  // With no block open, the value gets a field of its own with an empty name.
  record.FieldWriteI(5);
  record.FieldWriteBegin("A");
  record.FieldWriteI(1);
  record.FieldWriteBegin("B");  // closes A
  record.FieldWriteI(2);
  record.FieldWriteC("Named", "x");  // a separate field; B stays open
  record.FieldWriteI(3);
  const auto& fields = host::Access::Record(record).fields;
  // The fields stand in the order they were started: the unnamed one with 5, A with 1, B with 2
  // and 3, then Named. The 3 still goes to B although Named was added after it.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "");
  EXPECT_EQ(fields[1].values.size(), 1u);
  EXPECT_EQ(fields[2].values.size(), 2u);
  EXPECT_EQ(fields[3].name, "Named");
}

}  // namespace
