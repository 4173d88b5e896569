#pragma once
// The optical device inside a host (animhost::Host on a manual clock, a
// temporary config folder) against the real server, in-process, unpaced, on
// an ephemeral loopback port. The device class is the one the tests link,
// registered as the plug-in registers it (device_test_access.h).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RavloMobuOpticalDevice.h"
#include "animhost/host.h"
#include "device_test_access.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/config_document.h"
#include "fbsdk/host/take_animation.h"
#include "reader_test_support.h"

namespace device_test {

using namespace ORSDK2015;
using namespace std::chrono_literals;
namespace server = ravlo::streamserver;
using Access = RavloSimpleDeviceOpticalTestAccess;
using reader_test::Milliseconds;

inline std::string LongName(const FBComponent& component) { return component.LongName.Get().AsStdString(); }

// What the host sees of a device and a scene.
inline kLongLong SamplesReceived(const FBDevice& device) { return host::Access::SamplesReceived(device); }
inline int OutputNodeCount(const FBDevice& device) { return host::Access::OutputNodeCount(device); }
inline std::vector<FBModel*> SceneModels(FBScene& scene) { return host::Access::Models(scene); }

// Sends frames to the server's clients every millisecond while it lives, so
// that a device that connects finds frames whenever it looks.
class FramePump {
 public:
  explicit FramePump(server::StreamServer& streamServer)
      : mThread([this, &streamServer] {
          while (!mStop.load()) {
            streamServer.sendFrame(500ms);
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  FramePump(const FramePump&) = delete;
  FramePump& operator=(const FramePump&) = delete;
  ~FramePump() {
    mStop = true;
    mThread.join();
  }

 private:
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

// One subject with a root segment, a child and two labelled markers.
inline server::SubjectDefinition Subject(const std::string& name) {
  return {name, {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD", "RFHD"}};
}

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() : server(ravlo::test::unpacedOptions()) { RegisterDeviceClass(); }

  animhost::HostOptions Options() {
    animhost::HostOptions options;
    options.runtime.configFolder = folder.path();
    options.runtime.clock = clock;
    return options;
  }
  animhost::Host& TheHost() {
    if (!host) host = std::make_unique<animhost::Host>(Options());
    return *host;
  }
  host::Runtime& Runtime() { return TheHost().GetRuntime(); }

  // A new device, as the user makes one from the palette.
  RavloSimpleDeviceOptical& MakeDevice() {
    FBDevice* made = nullptr;
    const host::Status status = TheHost().CreateDevice(kDeviceEntry, kDeviceEntry, made);
    EXPECT_TRUE(status) << status.message();
    device = static_cast<RavloSimpleDeviceOptical*>(made);
    if (RavloDataReader* reader = Access::Reader(*device)) RavloDataReaderTestAccess::ShortenConnectRetries(*reader);
    return *device;
  }
  RavloDataReader& Reader() { return *Access::Reader(*device); }
  bool Operate(kDeviceOperations operation) { return TheHost().DeviceOperation(*device, operation); }

  // The settings with which a test streams: this server, axes as it sends
  // them (so that values arrive unchanged), every kind on.
  void PointAtServer(bool unlabeled = true) {
    device->SetNetworkAddress("127.0.0.1");
    device->SetNetworkPort(std::to_string(server.port()).c_str());
    device->SetAxisMapping(AXIS_MAPPING_Z_UP);
    device->EnableBoneStreaming(true);
    device->EnableMarkerStreaming(true);
    device->EnableUnlabeledMarkerStreaming(unlabeled);
  }

  // Start while the server streams frames; a failure says what the device
  // showed.
  ::testing::AssertionResult Start() {
    if (!server.running() && !server.start().ok()) return ::testing::AssertionFailure() << "the server did not start";
    FramePump pump(server);
    if (!Operate(kOpStart))
      return ::testing::AssertionFailure() << "Start failed: " << device->Information.Get().AsStdString();
    return ::testing::AssertionSuccess();
  }

  // A server of the subjects and a fresh device: created, initialised and
  // pointed at the server, not started.
  ::testing::AssertionResult ReadyToStart(std::vector<server::SubjectDefinition> subjects, int unlabeled = 0,
                                          bool unlabeledStreaming = true) {
    server.scene().setSubjects(std::move(subjects));
    server.scene().setUnlabeledCount(static_cast<std::size_t>(unlabeled));
    if (!server.start().ok()) return ::testing::AssertionFailure() << "the server did not start";
    MakeDevice();
    if (!Operate(kOpInit)) return ::testing::AssertionFailure() << "Init failed";
    PointAtServer(unlabeledStreaming);
    return ::testing::AssertionSuccess();
  }

  // A fresh device streaming the subjects: ready to start, and started.
  ::testing::AssertionResult Stream(std::vector<server::SubjectDefinition> subjects, int unlabeled = 0,
                                    bool unlabeledStreaming = true) {
    if (auto ready = ReadyToStart(std::move(subjects), unlabeled, unlabeledStreaming); !ready) return ready;
    if (auto started = Start(); !started) return started;
    return SendFrame();
  }

  // Sends a frame with every scene change so far and waits until the
  // device's client holds it.
  ::testing::AssertionResult SendFrame() {
    const auto sent = server.sendFrame();
    if (!sent) return ::testing::AssertionFailure() << "no frame sent";
    const bool arrived = ravlo::test::eventually([&] {
      return RavloDataReaderTestAccess::WithClient(Reader(), [&](RavloDataStreamSDK::CPP::Client& client) {
        return client.GetFrame().Result == RavloDataStreamSDK::CPP::Result::Success &&
               client.GetFrameNumber().FrameNumber >= *sent;
      });
    });
    if (!arrived) return ::testing::AssertionFailure() << "frame " << *sent << " did not reach the device";
    return ::testing::AssertionSuccess();
  }

  // Binds a new null model to the root template, as the user does.
  FBModel& BindNewModel(const char* name = "RavloOptical") {
    FBModel* model = nullptr;
    {
      auto lock = TheHost().LockScene();
      model = new FBModelNull(name);
    }
    Bind(model);
    return *model;
  }
  void Bind(FBModel* model, FBModelTemplate* modelTemplate = nullptr) {
    const host::Status bound = TheHost().Bind(*device, modelTemplate ? *modelTemplate : *device->mRootTemplate, model);
    EXPECT_TRUE(bound) << bound.message();
  }

  // Device I/O notifications 20 ms of host time apart until the device has
  // acknowledged `frames` more frames (at most four notifications a frame).
  int PullFrames(int frames = 1) {
    const kLongLong before = SamplesReceived(*device);
    for (int tick = 0; tick < 4 * frames && SamplesReceived(*device) - before < frames; ++tick) {
      clock->Advance(Milliseconds(20));
      TheHost().RunIOTick();
    }
    return static_cast<int>(SamplesReceived(*device) - before);
  }
  void Evaluate() { TheHost().RunEvaluation(); }

  // The model the device bound to the template of that key.
  FBModel* ModelOfBone(const std::string& key) { return Access::BoneTemplates(*device).at(key)->Model; }
  FBModel* ModelOfMarker(const std::string& key) { return Access::MarkerTemplates(*device).at(key)->Model; }
  static FBVector3d ValueOf(const FBAnimationNode& node) {
    FBVector3d value;
    node.ReadData(value);
    return value;
  }

  // The configuration file's value of the key, or null when absent.
  std::unique_ptr<std::string> Setting(const char* key) {
    const auto document = host::ConfigDocument::Parse(sdk_test::ReadText(folder.path() / "RavloOpticalDevice.txt"));
    const std::string* value = document.Find("DataStream", key);
    return value ? std::make_unique<std::string>(*value) : nullptr;
  }

  sdk_test::TemporaryFolder folder;
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  server::StreamServer server;
  std::unique_ptr<animhost::Host> host;  // before the server goes
  RavloSimpleDeviceOptical* device = nullptr;
};

}  // namespace device_test
