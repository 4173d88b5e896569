// The host's three contexts at once, for a bounded number of rounds: the
// device I/O thread pulling frames (and recording keys), evaluation writing
// nodes, and the user-interface thread binding again, switching stream kinds,
// pausing, changing the unlabelled count and removing subjects, while the
// server adds and drops a subject. For ThreadSanitizer; the other builds must
// simply come through.
#include <atomic>
#include <chrono>
#include <thread>

#include "device_test_support.h"

namespace device_test {
namespace {

class DeviceThreads : public DeviceTest {
 protected:
  DeviceThreads() {
    server::ServerOptions options = ravlo::test::unpacedOptions();
    options.paced = true;
    options.frameRateHz = 250.0;
    paced = std::make_unique<server::StreamServer>(options);
  }
  std::unique_ptr<server::StreamServer> paced;
};

TEST_F(DeviceThreads, TheThreeContextsAtOnce) {
  animhost::HostOptions options = Options();
  options.runtime.clock = std::make_shared<host::SteadyClock>();
  options.sceneRateHz = 200.0;
  host = std::make_unique<animhost::Host>(options);
  paced->scene().setSubjects({Subject("Bob")});
  paced->scene().setUnlabeledCount(6);
  ASSERT_TRUE(paced->start().ok());

  MakeDevice();
  ASSERT_TRUE(Operate(kOpInit));
  device->SetNetworkAddress("127.0.0.1");
  device->SetNetworkPort(std::to_string(paced->port()).c_str());
  device->EnableBoneStreaming(true);
  device->EnableMarkerStreaming(true);
  device->EnableUnlabeledMarkerStreaming(true);
  device->SetUnlabeledMarkerCount(4);
  ASSERT_TRUE(Operate(kOpStart)) << device->Information.Get().AsStdString();
  FBModel& root = BindNewModel();
  device->RecordMode = true;
  TheHost().StartLoops();

  std::atomic<bool> stop{false};
  std::thread stage([&] {
    for (int change = 0; !stop.load() && change < 400; ++change) {
      if (change % 2 == 0) {
        paced->scene().addSubject(Subject("Eve"));
      } else {
        paced->scene().removeSubject("Eve");
      }
      paced->scene().setSegmentPose("Bob", "Hips", {1.0 * change, 2.0, 3.0}, {});
      std::this_thread::sleep_for(3ms);
    }
  });

  const kLongLong samplesBefore = SamplesReceived(*device);
  for (int round = 0; round < 24; ++round) {
    Bind(&root);
    device->EnableBoneStreaming(round % 3 != 0);
    device->EnableMarkerStreaming(round % 4 != 1);
    device->EnableUnlabeledMarkerStreaming(round % 2 == 0);
    device->PauseDevice(round % 5 == 2);
    device->SetUnlabeledMarkerCount(2 + round % 5);
    switch (round % 6) {
      case 1:
        TheHost().Record();
        TheHost().Play();
        break;
      case 3:
        TheHost().Stop();
        break;
      case 4: {
        auto lock = TheHost().LockScene();
        device->RemoveUnusedCharacters();
        break;
      }
      default:
        break;
    }
    std::this_thread::sleep_for(4ms);
    Bind(&root);
    std::this_thread::sleep_for(4ms);
  }
  device->PauseDevice(false);
  device->EnableBoneStreaming(true);
  const bool moved = ravlo::test::eventually([&] { return SamplesReceived(*device) > samplesBefore + 3; }, 5000ms);
  stop = true;
  stage.join();
  TheHost().Stop();
  TheHost().StopLoops();
  EXPECT_TRUE(moved);
  EXPECT_GT(TheHost().GetEvaluationCount(), 0);
  EXPECT_TRUE(Operate(kOpStop));
  EXPECT_TRUE(Operate(kOpDone));
}

}  // namespace
}  // namespace device_test
