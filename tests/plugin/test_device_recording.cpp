// Recording through the host's transport: the keys of every frame streamed
// while the host records and plays, gaps, the base layer, and the timecode
// span.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "device_test_support.h"

namespace device_test {
namespace {

class DeviceRecording : public DeviceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Stream({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD", "RFHD"}}}, 2));
    device->EnableStrippingCharFromObject(true);
    device->SetUnlabeledMarkerCount(2);
    BindNewModel();
    ASSERT_EQ(PullFrames(), 1);
  }
  // Frame k puts every value of Bob at k (translations in millimetres,
  // rotations as 2k degrees about X).
  void SendFrameWith(int k) {
    const double turn = 2.0 * k * M_PI / 180.0;
    const server::Quat aboutX{std::sin(turn / 2.0), 0.0, 0.0, std::cos(turn / 2.0)};
    for (const char* segment : {"Hips", "Spine"})
      server.scene().setSegmentPose("Bob", segment, {10.0 * k, 0, 0}, aboutX);
    for (const char* marker : {"LFHD", "RFHD"}) server.scene().setMarkerPosition("Bob", marker, {10.0 * k, 0, 0});
    server.scene().setUnlabeledMarkers({{10.0 * k, 0, 0}, {10.0 * k, 0, 0}});
    ASSERT_TRUE(SendFrame());
  }
  // That frame, and the device pulls it.
  void PullFrameWith(int k) {
    SendFrameWith(k);
    ASSERT_EQ(PullFrames(), 1);
  }
  // The keys of the take's animation of the model's property (component x).
  std::vector<FBFCurveKey> Keys(FBModel* model, const char* property, int component = 0) {
    FBAnimationNode* animation = host::GetTakeAnimation(*Runtime().GetCurrentTake(), *model, property, 0, false);
    return animation ? animation->GetFCurve(component)->GetKeys() : std::vector<FBFCurveKey>{};
  }
};

// Frames 1 to 5 while the host records; the device's I/O runs after frames
// 2, 3 and 5 only, and its paced live read takes one frame at most each time.
TEST_F(DeviceRecording, EveryFrameTheStreamSentIsKeyedOnceAtItsCaptureTime) {
  device->RecordMode = true;
  TheHost().Record();
  TheHost().Play();
  constexpr int kFrames = 5;
  for (int k = 1; k <= kFrames; ++k) {
    SendFrameWith(k);
    if (k == 2 || k == 3 || k == kFrames) {
      ASSERT_EQ(PullFrames(), 1);
    }
    // Evaluation runs less often than frames arrive; the keys do not depend on it.
    if (k % 2 == 0) Evaluate();
  }
  TheHost().Stop();
  PullFrameWith(kFrames + 1);

  // The first frame is keyed when it was read; the others one server period
  // (10 ms at 100 Hz) after the frame before, whenever they were read.
  const FBTime first = Keys(ModelOfBone("Bob:Hips"), "Lcl Translation").at(0).time;
  const auto expectFrames = [&](FBModel* model, const char* property, double degreesPerK, double scale) {
    SCOPED_TRACE(LongName(*model) + " " + property);
    const std::vector<FBFCurveKey> keys = Keys(model, property);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kFrames));
    for (int k = 1; k <= kFrames; ++k) {
      const FBFCurveKey& key = keys[static_cast<std::size_t>(k - 1)];
      EXPECT_EQ(key.time, first + Milliseconds(10 * (k - 1))) << k;
      EXPECT_NEAR(key.value, degreesPerK != 0.0 ? degreesPerK * k : scale * 10.0 * k, 1e-9) << k;
      EXPECT_EQ(key.interpolation, kFBInterpolationCubic);
      EXPECT_EQ(key.tangentMode, kFBTangentModeAuto);
    }
  };
  for (const char* bone : {"Bob:Hips", "Bob:Spine"}) {
    expectFrames(ModelOfBone(bone), "Lcl Translation", 0.0, 0.1);
    expectFrames(ModelOfBone(bone), "Lcl Rotation", 2.0, 0.0);
  }
  for (const char* marker : {"Bob:LFHD", "Bob:RFHD"}) expectFrames(ModelOfMarker(marker), "Lcl Translation", 0.0, 0.1);
  for (const char* slot : {"Unlabeled:0", "Unlabeled:1"})
    EXPECT_TRUE(Keys(ModelOfMarker(slot), "Lcl Translation").empty());
  // Nothing went to the nodes themselves.
  EXPECT_EQ(Access::BoneTranslationNodes(*device).at("Bob:Hips")->GetFCurve(0)->GetKeyCount(), 0);
  EXPECT_EQ(device->GetTakeFrames(), static_cast<std::uint64_t>(kFrames));
  EXPECT_EQ(device->GetTakeFramesMissing(), 0u);
  int missing = -1;
  ASSERT_TRUE(device->PropertyFind("FramesMissing")->GetData(&missing, sizeof missing));
  EXPECT_EQ(missing, 0);
  EXPECT_STREQ(device->PropertyFind("StreamTimecode")->AsString(), "");  // no timecode in use
  EXPECT_EQ(device->Information.Get().AsStdString(), "Recorded 5 frames at 100 Hz, 0 frames missing.");
}

// An occluded sample, or one that is not a number, is a gap: no key, and the
// live model keeps its last position.
TEST_F(DeviceRecording, OccludedAndNonFiniteSamplesAreGapsLiveAndInTheTake) {
  device->RecordMode = true;
  TheHost().Record();
  TheHost().Play();
  PullFrameWith(1);
  Evaluate();
  auto& scene = server.scene();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  scene.setMarkerPosition("Bob", "LFHD", {20.0, 0, 0});
  scene.setMarkerOccluded("Bob", "LFHD", true);
  scene.setMarkerPosition("Bob", "RFHD", {nan, 0, 0});
  scene.setSegmentPose("Bob", "Spine", {std::numeric_limits<double>::infinity(), 0, 0}, {});
  scene.setSegmentPose("Bob", "Hips", {20.0, 0, 0}, {});
  ASSERT_TRUE(SendFrame());
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  EXPECT_DOUBLE_EQ(ValueOf(*Access::MarkerTranslationNodes(*device).at("Bob:LFHD"))[0], 1.0);
  EXPECT_DOUBLE_EQ(ValueOf(*Access::MarkerTranslationNodes(*device).at("Bob:RFHD"))[0], 1.0);
  EXPECT_DOUBLE_EQ(ValueOf(*Access::BoneTranslationNodes(*device).at("Bob:Spine"))[0], 1.0);
  EXPECT_DOUBLE_EQ(ValueOf(*Access::BoneTranslationNodes(*device).at("Bob:Hips"))[0], 2.0);
  scene.setMarkerOccluded("Bob", "LFHD", false);
  PullFrameWith(3);
  TheHost().Stop();

  const auto values = [&](FBModel* model) {
    std::vector<double> xs;
    for (const FBFCurveKey& key : Keys(model, "Lcl Translation")) xs.push_back(key.value);
    return xs;
  };
  EXPECT_EQ(values(ModelOfMarker("Bob:LFHD")), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(values(ModelOfMarker("Bob:RFHD")), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(values(ModelOfBone("Bob:Spine")), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(Keys(ModelOfBone("Bob:Spine"), "Lcl Rotation").size(), 2u) << "a bone is keyed whole or not at all";
  EXPECT_EQ(values(ModelOfBone("Bob:Hips")), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(DeviceRecording, NoKeysUnlessRecordModeRecordingAndPlayingAllHold) {
  struct Case {
    bool recordMode;
    bool record;
    bool play;
  };
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(std::to_string(c.recordMode) + std::to_string(c.record) + std::to_string(c.play));
    device->RecordMode = c.recordMode;
    if (c.record) TheHost().Record();
    if (c.play) TheHost().Play();
    PullFrameWith(1);
    PullFrameWith(2);
    TheHost().Stop();
    EXPECT_TRUE(Keys(ModelOfBone("Bob:Hips"), "Lcl Translation").empty());
    EXPECT_TRUE(Keys(ModelOfMarker("Bob:LFHD"), "Lcl Translation").empty());
    EXPECT_EQ(Access::BoneTranslationNodes(*device).at("Bob:Hips")->GetFCurve(0)->GetKeyCount(), 0);
  }
}

TEST_F(DeviceRecording, RecordingGoesToTheBaseLayer) {
  FBTake& take = *Runtime().GetCurrentTake();
  while (take.GetLayerCount() < 4) take.CreateNewLayer();
  ASSERT_TRUE(take.SetCurrentLayer(3));
  device->RecordMode = true;
  TheHost().Record();
  TheHost().Play();
  PullFrameWith(1);
  TheHost().Stop();
  EXPECT_EQ(take.GetCurrentLayer(), 0);
  EXPECT_EQ(Keys(ModelOfBone("Bob:Hips"), "Lcl Translation").size(), 1u);
}

TEST_F(DeviceRecording, TransportStopWithoutARecordingChangesNothing) {
  const FBTimeSpan before = Access::RecordSpan(*device);
  device->DeviceTransportNotify(kModeStop, Milliseconds(500), clock->Now());
  EXPECT_EQ(Access::RecordSpan(*device), before);
  EXPECT_FALSE(Access::RecordingActive(*device));
  // Play without recording moves only the origin of frame times.
  device->DeviceTransportNotify(kModePlay, Milliseconds(2000), clock->Now());
  EXPECT_FALSE(Access::RecordingActive(*device));
  EXPECT_EQ(Access::RecordSpan(*device), before);
}

class DeviceRecordingTimecode : public DeviceTest {
 protected:
  // Bob streams with PAL timecode from 1:00:00:00, bound; the host records.
  void SetUp() override {
    server.scene().setSubjects({Subject("Bob")});
    server.scene().setTimecode(server::TimecodeStandard::Pal, At(0), false);
    ASSERT_TRUE(server.start().ok());
    MakeDevice();
    ASSERT_TRUE(Operate(kOpInit));
    PointAtServer();
    device->EnableUseTimecode(true);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(SendFrame());
    BindNewModel();
    ASSERT_EQ(PullFrames(), 1);
    device->RecordMode = true;
    TheHost().Record();
    TheHost().Play();
  }
  static server::Timecode At(int seconds) {
    return {1, 0, static_cast<std::uint8_t>(seconds), 0, server::TimecodeStandard::Pal};
  }
  void PullFrameAt(int seconds) {
    server.scene().setTimecode(server::TimecodeStandard::Pal, At(seconds), false);
    ASSERT_TRUE(SendFrame());
    ASSERT_EQ(PullFrames(), 1);
  }
  static FBTimeSpan Span(int from, int to) { return FBTimeSpan(FBTime::OneSecond * from, FBTime::OneSecond * to); }
};

TEST_F(DeviceRecordingTimecode, TheTakeSpansTheRecordingsTimecode) {
  EXPECT_EQ(Access::RecordSpan(*device), Span(3600, 3600));
  PullFrameAt(10);
  // The host reads the latest frame's timecode by the property's name.
  const FBProperty* timecode = device->PropertyFind("StreamTimecode");
  ASSERT_NE(timecode, nullptr);
  EXPECT_TRUE(timecode->IsReadOnly());
  EXPECT_STREQ(timecode->AsString(), "01:00:10:00");
  TheHost().Stop();
  EXPECT_EQ(Runtime().GetCurrentTake()->ReferenceTimeSpan.Get(), Span(3600, 3610));
  // The frames of the recording are stamped from the timecode: the take's
  // first frame when it was read, two ticks of 20 ms after the last frame
  // read before the reset.
  const std::vector<FBFCurveKey> keys =
      host::GetTakeAnimation(*Runtime().GetCurrentTake(), *ModelOfBone("Bob:Bob_Hips"), "Lcl Translation", 0, false)
          ->GetFCurve(0)
          ->GetKeys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].time, FBTime::OneSecond * 3600 + Milliseconds(40));
}

// The server goes and comes back in the middle of the take, and the user
// resets the device: the take still spans from its start to its last key.
TEST_F(DeviceRecordingTimecode, AResetDuringTheRecordingKeepsTheTakesSpan) {
  PullFrameAt(5);
  server.stop();
  ASSERT_TRUE(ravlo::test::eventually([&] { return !Reader().IsConnected(); }));
  ASSERT_TRUE(server.start().ok());
  {
    FramePump pump(server);
    ASSERT_TRUE(Operate(kOpReset)) << device->Information.Get().AsStdString();
  }
  PullFrameAt(8);
  TheHost().Stop();
  EXPECT_EQ(Runtime().GetCurrentTake()->ReferenceTimeSpan.Get(), Span(3600, 3608));
}

}  // namespace
}  // namespace device_test
