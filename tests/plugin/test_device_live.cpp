// The live path: which I/O notifications pull frames, the values evaluation
// writes into the nodes (and the host into the bound models), resets when a
// kind is switched off, and records without nodes.
#include <cmath>
#include <string>

#include "device_test_support.h"

namespace device_test {
namespace {

class DeviceLive : public DeviceTest {
 protected:
  void SetUp() override {
    // One bone chain, one labeled marker and two unlabeled slots, matching what Pose sends. The
    // settings are made before the tests bind or create templates, so the tree is built from them.
    ASSERT_TRUE(Stream({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD"}}}, 2));
    device->EnableStrippingCharFromObject(true);
    device->SetUnlabeledMarkerCount(2);
  }
  void Pose() {
    // The square root of 0.5 is both sine and cosine of 45 degrees. With w as the last component,
    // each quaternion below therefore turns by 90 degrees, about Z for the hips and about X for
    // the spine.
    const double halfTurn = std::sqrt(0.5);
    server.scene().setSegmentPose("Bob", "Hips", {250.0, -10.0, 920.0}, {0.0, 0.0, halfTurn, halfTurn});
    server.scene().setSegmentPose("Bob", "Spine", {0.0, 0.0, 120.0}, {halfTurn, 0.0, 0.0, halfTurn});
    server.scene().setMarkerPosition("Bob", "LFHD", {30.0, 40.0, 1700.0});
    server.scene().setUnlabeledMarkers({{5.0, 6.0, 7.0}, {-5.0, -6.0, -7.0}});
    // This puts the frame on the wire only; a test still has to call PullFrames to bring it into
    // the device and Evaluate to write it to the nodes. A failure here returns from Pose, not from
    // the calling test.
    ASSERT_TRUE(SendFrame());
  }
  // The lookup uses at(), which throws for a missing key, so reading a value also proves that the
  // tree has a node for it.
  FBAnimationNode& BoneTranslation(const char* key) { return *Access::BoneTranslationNodes(*device).at(key); }
  FBAnimationNode& BoneRotation(const char* key) { return *Access::BoneRotationNodes(*device).at(key); }
  FBAnimationNode& Marker(const char* key) { return *Access::MarkerTranslationNodes(*device).at(key); }
  void Notify(int action) {
    // Time has to move before each notification, because the device works out from the clock how
    // much it should pull.
    clock->Advance(Milliseconds(20));
    FBDeviceNotifyInfo info(FBTime(), clock->Now());
    device->DeviceIONotify(static_cast<kDeviceIOs>(action), info);
  }
};

void ExpectNear(const FBVector3d& actual, const FBVector3d& expected) {
  // The tolerance absorbs the rounding of the square root, the conversion to angles and the
  // scaling; the component is named so that a failure shows which axis is off.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "component " << i;
}

TEST_F(DeviceLive, OnlyTheTwoReadActionsOfALiveDevicePullFrames) {
  BindNewModel();
  const kLongLong before = SamplesReceived(*device);
  for (int action : {2, 3, 2, 3}) Notify(action);
  EXPECT_EQ(SamplesReceived(*device), before);
  // With the action values that did nothing ruled out above, the same two that pull below are
  // tried on an offline device, so the flag alone is what stops them.
  device->Online = false;
  for (int action : {0, 1, 0, 1}) Notify(action);
  EXPECT_EQ(SamplesReceived(*device), before);
  device->Online = true;
  for (int action : {0, 1, 0}) Notify(action);
  EXPECT_EQ(SamplesReceived(*device), before + 2);  // the first call after a gap only samples the clock
}

TEST_F(DeviceLive, EvaluationWritesTheFrameScaledIntoTheNodesAndTheHostIntoTheModels) {
  BindNewModel();
  Pose();
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  // Lengths arrive at a tenth of what was sent: 250, -10, 920 become 25, -1, 92. Angles are not
  // scaled.
  ExpectNear(ValueOf(BoneTranslation("Bob:Hips")), FBVector3d(25.0, -1.0, 92.0));
  ExpectNear(ValueOf(BoneRotation("Bob:Hips")), FBVector3d(0.0, 0.0, 90.0));
  // The spine keeps its own offset, 120 sent and 12 written, without the 92 of the hips added:
  // segment poses are relative to the parent.
  ExpectNear(ValueOf(BoneTranslation("Bob:Spine")), FBVector3d(0.0, 0.0, 12.0));
  ExpectNear(ValueOf(BoneRotation("Bob:Spine")), FBVector3d(90.0, 0.0, 0.0));
  ExpectNear(ValueOf(Marker("Bob:LFHD")), FBVector3d(3.0, 4.0, 170.0));
  ExpectNear(ValueOf(Marker("Unlabeled:0")), FBVector3d(0.5, 0.6, 0.7));
  ExpectNear(ValueOf(Marker("Unlabeled:1")), FBVector3d(-0.5, -0.6, -0.7));
  ExpectNear(ModelOfBone("Bob:Hips")->Translation.Get(), FBVector3d(25.0, -1.0, 92.0));
  ExpectNear(ModelOfBone("Bob:Hips")->Rotation.Get(), FBVector3d(0.0, 0.0, 90.0));
  ExpectNear(ModelOfMarker("Bob:LFHD")->Translation.Get(), FBVector3d(3.0, 4.0, 170.0));
}

TEST_F(DeviceLive, ALiveDeviceThatIsNotBoundPullsFramesButWritesNothing) {
  // Creating the templates without binding gives the device its nodes, so the zeros below come
  // from values that were never written and not from absent nodes.
  device->CreateOpticalModelTemplates();
  Pose();
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  EXPECT_EQ(ValueOf(BoneTranslation("Bob:Hips")), FBVector3d());
  EXPECT_EQ(ValueOf(Marker("Bob:LFHD")), FBVector3d());
}

TEST_F(DeviceLive, SwitchingAKindOffZeroesItsNodesOnceAndHidesItsModels) {
  BindNewModel();
  Pose();
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  // No evaluation follows this call before the checks, so the switch itself has to clear the nodes
  // and hide the models.
  device->EnableBoneStreaming(false);
  for (const char* key : {"Bob:Hips", "Bob:Spine"}) {
    EXPECT_EQ(ValueOf(BoneTranslation(key)), FBVector3d()) << key;
    EXPECT_EQ(ValueOf(BoneRotation(key)), FBVector3d()) << key;
    EXPECT_FALSE(ModelOfBone(key)->Show);
  }
  ExpectNear(ValueOf(Marker("Bob:LFHD")), FBVector3d(3.0, 4.0, 170.0));
  device->EnableUnlabeledMarkerStreaming(false);
  // Labeled and unlabeled markers sit in the same node map, yet each switch must clear its own
  // kind only. The labeled marker therefore keeps 3, 4, 170 until its own switch goes off.
  EXPECT_EQ(ValueOf(Marker("Unlabeled:0")), FBVector3d());
  ExpectNear(ValueOf(Marker("Bob:LFHD")), FBVector3d(3.0, 4.0, 170.0));
  device->EnableMarkerStreaming(false);
  EXPECT_EQ(ValueOf(Marker("Bob:LFHD")), FBVector3d());

  // Switching on only shows; a device that is not live is not reset.
  device->EnableMarkerStreaming(true);
  EXPECT_TRUE(ModelOfMarker("Bob:LFHD")->Show);
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  // The evaluation above has filled the marker node again. Offline, switching the kind off must
  // leave that value standing, in contrast to the zeroing seen while live.
  device->Online = false;
  device->EnableMarkerStreaming(false);
  ExpectNear(ValueOf(Marker("Bob:LFHD")), FBVector3d(3.0, 4.0, 170.0));
}

TEST_F(DeviceLive, RecordsWithoutNodesArePassedOver) {
  BindNewModel();
  // The reader rediscovers more slots than the tree has nodes for, and a
  // subject that came after the tree was built.
  server.scene().addSubject({"Eve", {{"Hips", ""}}, {"LFHD"}});
  Pose();
  // Written straight into the reader, past the device's setter, so the tree keeps its two
  // unlabeled slots while the rebuild below makes records for more.
  Reader().mUnlabeledMarkerCount = 50;
  ASSERT_TRUE(Reader().RebuildOpticalModelHierachy(true));
  ASSERT_TRUE(SendFrame());
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  ExpectNear(ValueOf(BoneTranslation("Bob:Hips")), FBVector3d(25.0, -1.0, 92.0));
  ExpectNear(ValueOf(Marker("Unlabeled:1")), FBVector3d(-0.5, -0.6, -0.7));
  // count() looks a key up without adding it, so the check itself cannot create the entry it is
  // looking for.
  EXPECT_EQ(Access::MarkerTranslationNodes(*device).count("Unlabeled:10"), 0u);
  EXPECT_EQ(Access::BoneTranslationNodes(*device).count("Eve:Hips"), 0u);
}

TEST_F(DeviceLive, EvaluationAnswersFalseOnlyWithoutAReader) {
  BindNewModel();
  Pose();
  ASSERT_EQ(PullFrames(), 1);
  device->EnableBoneStreaming(false);
  device->EnableMarkerStreaming(false);
  device->EnableUnlabeledMarkerStreaming(false);
  FBEvaluateInfo info;
  // With all three kinds switched off there is nothing to write, but that still counts as a
  // successful evaluation; the false below needs the reader to be gone.
  EXPECT_TRUE(device->AnimationNodeNotify(nullptr, &info));
  EXPECT_EQ(ValueOf(BoneTranslation("Bob:Hips")), FBVector3d());
  EXPECT_EQ(ValueOf(Marker("Bob:LFHD")), FBVector3d());
  Access::DropReader(*device);
  EXPECT_FALSE(device->AnimationNodeNotify(nullptr, &info));
  // Nothing is expected of the result: the step passes if a read notification without a reader
  // returns at all.
  Notify(0);
}

}  // namespace
}  // namespace device_test
