// Transport and recording: keys go to the current take's current layer,
// exactly as the device adds them.
#include "host_test_support.h"

namespace host_test {
namespace {

class Recording : public HostFixture {
 protected:
  // A live device in record mode, its root bound to a new model.
  FBDevice& RecordedDevice(const char* name, int segments) {
    FBDevice& device = MakeDevice(name, segments);
    EXPECT_TRUE(TheHost().DeviceOperation(device, kOpStart));
    BindRoot(device, "Actor");
    device.RecordMode = true;
    return device;
  }
};

std::string Ticks(FBTime time) { return std::to_string(time.Get()); }

// The keys of one component of a model property in a layer of the take.
std::vector<FBFCurveKey> KeysOf(FBTake& take, FBModel* model, const char* property, int layer, int component) {
  if (!model) return {};
  FBAnimationNode* animation = host::GetTakeAnimation(take, *model, property, layer, false);
  return animation ? animation->GetFCurve(component)->GetKeys() : std::vector<FBFCurveKey>{};
}

TEST_F(Recording, KeysAreExactlyTheDevicesInTheCurrentLayer) {
  animhost::Host& host = TheHost();
  FBDevice& recorded = RecordedDevice("recorded", 3);
  FBDevice& watched = MakeDevice("watched", 1);
  ASSERT_TRUE(host.DeviceOperation(watched, kOpStart));
  BindRoot(watched, "Other");
  FBTake& take = *host.GetRuntime().GetCurrentTake();
  take.CreateNewLayer();
  take.CreateNewLayer();
  take.SetCurrentLayer(2);

  // Armed but not playing: samples, no keys.
  host.Record();
  EXPECT_TRUE(host.IsRecording());
  host.RunIOTick();
  EXPECT_EQ(Read<int>(recorded, "KeyCount"), 0);
  EXPECT_FALSE(recorded.Recording) << "nothing is recorded before playback";

  clock->Advance(kMillisecond * 100);
  host.Play();
  EXPECT_TRUE(recorded.Recording);
  EXPECT_FALSE(watched.Recording) << "not in record mode";
  EXPECT_EQ(Read<int>(recorded, "RecordingInitCount"), 6) << "every output node, before the first key";
  for (int tick = 1; tick <= 5; ++tick) {
    clock->Advance(kMillisecond);
    host.RunIOTick();
  }
  EXPECT_EQ(Read<int>(recorded, "KeyCount"), 5 * 3 * 2);
  host.Stop();
  EXPECT_FALSE(host.IsPlaying());
  EXPECT_FALSE(host.IsRecording());
  EXPECT_FALSE(recorded.Recording);
  EXPECT_EQ(Read<int>(recorded, "RecordingDoneCount"), 6);
  EXPECT_EQ(Read<int>(watched, "RecordingInitCount"), 0);
  // Playback starts at local time 0 and lasted 5 ms of host time.
  const std::string transport = "0@0;3@" + Ticks(kMillisecond * 5) + ";";
  EXPECT_EQ(ReadString(recorded, "TransportLog"), transport);
  EXPECT_EQ(ReadString(watched, "TransportLog"), transport) << "every device hears the transport";
  EXPECT_EQ(FBTimeSpan(take.LocalTimeSpan), FBTimeSpan(FBTime(0), kMillisecond * 5));

  // Samples 2 to 6 were recorded at local times 1 to 5 ms, cubic and auto.
  for (int s = 0; s < 3; ++s) {
    FBModel* model = SegmentModel(recorded, s);
    for (int c = 0; c < 3; ++c) {
      const auto translation = KeysOf(take, model, "Lcl Translation", 2, c);
      const auto rotation = KeysOf(take, model, "Lcl Rotation", 2, c);
      ASSERT_EQ(translation.size(), 5u);
      ASSERT_EQ(rotation.size(), 5u);
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(translation[i].time, kMillisecond * (i + 1));
        EXPECT_EQ(translation[i].value, SampleTranslation(i + 2, s)[c]);
        EXPECT_EQ(rotation[i].value, SampleRotation(i + 2, s)[c]);
        EXPECT_EQ(translation[i].interpolation, kFBInterpolationCubic);
        EXPECT_EQ(translation[i].tangentMode, kFBTangentModeAuto);
      }
    }
    EXPECT_TRUE(KeysOf(take, model, "Lcl Translation", 0, 0).empty()) << "the base layer was not current";
  }
  EXPECT_TRUE(KeysOf(take, SegmentModel(watched, 0), "Lcl Translation", 2, 0).empty());
  EXPECT_EQ(host::GetTakeAnimations(take).size(), 6u);

  // After the recording the device's keys go nowhere near the take.
  host.Play();
  clock->Advance(kMillisecond);
  host.RunIOTick();
  host.Stop();
  EXPECT_EQ(KeysOf(take, SegmentModel(recorded, 0), "Lcl Translation", 2, 0).size(), 5u);
}

TEST_F(Recording, RecordWhilePlayingBeginsAtOnce) {
  animhost::Host& host = TheHost();
  FBDevice& device = RecordedDevice("d", 1);
  host.Play();
  clock->Advance(kMillisecond * 2);
  host.RunIOTick();
  host.Record();
  EXPECT_TRUE(device.Recording);
  clock->Advance(kMillisecond);
  host.RunIOTick();
  host.Stop();
  const std::string transport = "0@0;0@" + Ticks(kMillisecond * 2) + ";3@" + Ticks(kMillisecond * 3) + ";";
  EXPECT_EQ(ReadString(device, "TransportLog"), transport);
  const auto keys = KeysOf(*host.GetRuntime().GetCurrentTake(), SegmentModel(device, 0), "Lcl Translation", 0, 0);
  ASSERT_EQ(keys.size(), 1u) << "only what came after Record";
  EXPECT_EQ(keys[0].time, kMillisecond * 3);
  EXPECT_EQ(keys[0].value, 2.0);
}

// The animation handed to a node is read after RecordingInitAnimation, which
// may change the current layer.
TEST_F(Recording, ADeviceMayMoveTheRecordingToTheBaseLayer) {
  animhost::Host& host = TheHost();
  FBDevice& device = RecordedDevice("d", 1);
  Write(device, "RecordToBaseLayer", true);
  FBTake& take = *host.GetRuntime().GetCurrentTake();
  take.SetCurrentLayer(take.CreateNewLayer());
  host.Record();
  host.Play();
  clock->Advance(kMillisecond);
  host.RunIOTick();
  host.Stop();
  EXPECT_EQ(take.GetCurrentLayer(), 0);
  EXPECT_EQ(KeysOf(take, SegmentModel(device, 0), "Lcl Rotation", 0, 2).size(), 1u);
  EXPECT_TRUE(KeysOf(take, SegmentModel(device, 0), "Lcl Rotation", 1, 2).empty());
}

}  // namespace
}  // namespace host_test
