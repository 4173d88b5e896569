// The three host contexts at once: the loops on their own threads in real
// time while the user-interface thread does what a user does. Meant for
// ThreadSanitizer as much as for the checks.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "host_test_support.h"

namespace host_test {
namespace {

using Threads = HostFixture;

// Every key holds one whole sample: sample k has translation X = k and
// rotation Z = k, recorded at the same time.
void ExpectWholeSamples(FBTake& take) {
  std::map<FBModel*, std::map<std::string, FBAnimationNode*>> byModel;
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    byModel[animation.model][animation.property] = animation.animation;
  }
  ASSERT_FALSE(byModel.empty());
  for (auto& [model, animations] : byModel) {
    ASSERT_EQ(animations.size(), 2u);
    const auto translation = animations["Lcl Translation"]->GetFCurve(0)->GetKeys();
    const auto rotation = animations["Lcl Rotation"]->GetFCurve(2)->GetKeys();
    ASSERT_EQ(translation.size(), rotation.size());
    for (std::size_t i = 0; i < translation.size(); ++i) {
      EXPECT_EQ(translation[i].time, rotation[i].time);
      EXPECT_EQ(translation[i].value, rotation[i].value);
    }
  }
}

TEST_F(Threads, TheThreeContextsRunAtOnce) {
  animhost::HostOptions options = Options();
  options.runtime.clock = nullptr;  // real time
  options.sceneRateHz = 500.0;
  animhost::Host& host = MakeHost(options);
  FBDevice& recorded = MakeDevice("recorded", 4);
  FBDevice& slow = MakeDevice("slow", 2, kMillisecond * 2);
  for (FBDevice* device : {&recorded, &slow}) ASSERT_TRUE(host.DeviceOperation(*device, kOpStart));
  recorded.RecordMode = true;
  host.StartLoops();
  ASSERT_TRUE(WaitFor([&] { return host.GetEvaluationCount() > 5 && Read<int>(recorded, "SampleCount") > 5; }));

  for (int round = 0; round < 8; ++round) {
    FBModel& root = BindRoot(recorded, ("Actor " + std::to_string(round)).c_str());
    host.Record();
    host.Play();
    const int keys = Read<int>(recorded, "KeyCount");
    ASSERT_TRUE(WaitFor([&] { return Read<int>(recorded, "KeyCount") > keys + 16; }));
    host.Stop();
    ASSERT_TRUE(host.Bind(recorded, *recorded.ModelTemplate[0], nullptr));
    ASSERT_TRUE(host.DeviceOperation(slow, kOpReset));
    FBDevice& passing = MakeDevice("passing", 1);
    ASSERT_TRUE(host.DeviceOperation(passing, kOpStart));
    BindRoot(passing, "Passer");
    const kLongLong ticks = host.GetIOTickCount();
    ASSERT_TRUE(WaitFor([&] { return host.GetIOTickCount() > ticks + 2; }));
    // Taken down while live: Done, or deleted at once.
    if (round % 2 == 0) {
      ASSERT_TRUE(host.DeviceOperation(passing, kOpDone));
    }
    ASSERT_TRUE(host.DeleteDevice(passing));
    host.NotifyUIIdle();
    host.DeleteModel(root);
  }
  ExpectWholeSamples(*host.GetRuntime().GetCurrentTake());
  for (FBDevice* device : {&recorded, &slow}) {
    EXPECT_EQ(Read<int>(*device, "IOOverlapCount"), 0) << "I/O during a change of the device's tree";
  }

  const auto path = folder.path() / "running.json";
  ASSERT_TRUE(host.Save(path));
  const host::Status opened = host.Open(path);
  ASSERT_TRUE(opened) << opened.message();
  EXPECT_TRUE(host.AreLoopsRunning()) << "the loops go on in the new scene";
  const kLongLong evaluations = host.GetEvaluationCount();
  ASSERT_TRUE(WaitFor([&] { return host.GetEvaluationCount() > evaluations + 2; }));
  ExpectWholeSamples(*host.GetRuntime().GetCurrentTake());

  // A new scene while the loops run, and a device in it.
  host.New();
  EXPECT_TRUE(host.AreLoopsRunning());
  FBDevice& fresh = MakeDevice("fresh", 2);
  ASSERT_TRUE(host.DeviceOperation(fresh, kOpStart));
  ASSERT_TRUE(WaitFor([&] { return Read<int>(fresh, "SampleCount") > 2; }));
  host.StopLoops();
}

// A device I/O tick that takes long holds the I/O lock all the while; the
// user-interface thread's idle notification waits for it, but without the
// scene lock, so that evaluation goes on meanwhile.
TEST_F(Threads, EvaluationGoesOnWhileTheIdleNotificationWaitsForALongTick) {
  animhost::Host& host = TheHost();
  FBDevice& device = MakeDevice("slow tick", 2);
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  Write(device, "IOGate", true);
  std::thread io([&] { host.RunIOTick(); });
  ASSERT_TRUE(WaitFor([&] { return Read<bool>(device, "IOWaiting"); }));
  std::atomic<bool> idled{false};
  std::thread ui([&] {
    host.NotifyUIIdle();
    idled = true;
  });
  // Time for the idle notification to reach its wait; had it not, the
  // evaluation below would pass without showing anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::atomic<bool> evaluated{false};
  std::thread evaluation([&] {
    host.RunEvaluation();
    evaluated = true;
  });
  EXPECT_TRUE(WaitFor([&] { return evaluated.load(); })) << "evaluation waited for the I/O tick";
  EXPECT_FALSE(idled.load()) << "the idle notification ran beside the tick";
  Write(device, "IOGate", false);
  for (std::thread* thread : {&io, &ui, &evaluation}) thread->join();
  EXPECT_TRUE(idled.load());
}

}  // namespace
}  // namespace host_test
