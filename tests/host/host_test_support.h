#pragma once
// A host on a manual clock with the test device plug-in loaded, and short
// ways to drive the device and read what it saw.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "animhost/host.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/plugins.h"
#include "fbsdk/host/take_animation.h"
#include "sdk_test_support.h"

namespace host_test {

using namespace ORSDK2015;

inline constexpr const char* kTestDeviceEntry = "Host Test Device";
inline constexpr FBTime kMillisecond = FBTime(FBTime::kTicksPerMillisecond);

// Loads the test device plug-in once per process.
inline void LoadTestDevice() {
  static const bool loaded = [] {
    const host::Status status = host::LoadPlugin(HOST_TEST_DEVICE_PATH);
    EXPECT_TRUE(status) << status.message();
    EXPECT_TRUE(host::OpenLibraries());
    return status.ok();
  }();
  ASSERT_TRUE(loaded);
}

// Waits for the condition, at most 20 s; false when it never held.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// A property value of a host object, by name.
template <class T>
T Read(const FBComponent& object, const char* name) {
  FBProperty* property = object.PropertyFind(name);
  EXPECT_NE(property, nullptr) << name;
  T value{};
  if (property) property->GetData(&value, sizeof(value));
  return value;
}
inline std::string ReadString(const FBComponent& object, const char* name) {
  FBProperty* property = object.PropertyFind(name);
  EXPECT_NE(property, nullptr) << name;
  return property ? property->AsString() : "";
}
template <class T>
void Write(FBComponent& object, const char* name, const T& value) {
  FBProperty* property = object.PropertyFind(name);
  ASSERT_NE(property, nullptr) << name;
  ASSERT_TRUE(property->SetData(&value)) << name;
}
inline void WriteString(FBComponent& object, const char* name, const char* text) {
  FBProperty* property = object.PropertyFind(name);
  ASSERT_NE(property, nullptr) << name;
  ASSERT_TRUE(property->SetString(text)) << name;
}

// The test device's sample k for segment s (see test_device/).
inline FBVector3d SampleTranslation(int k, int s) { return FBVector3d(k, s, k * 0.5); }
inline FBVector3d SampleRotation(int k, int s) { return FBVector3d(0.0, 10.0 * s, k); }

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override { LoadTestDevice(); }

  animhost::HostOptions Options() {
    animhost::HostOptions options;
    options.runtime.configFolder = folder.path();
    options.runtime.clock = clock;
    options.onPluginFault = [this](const std::string& message) {
      std::lock_guard<std::mutex> lock(faultsMutex);
      faults.push_back(message);
    };
    return options;
  }
  // What the host reported of plug-in code that threw, so far.
  std::vector<std::string> Faults() {
    std::lock_guard<std::mutex> lock(faultsMutex);
    return faults;
  }
  animhost::Host& MakeHost(animhost::HostOptions options) {
    theHost = std::make_unique<animhost::Host>(std::move(options));
    return *theHost;
  }
  // The host, made with Options() unless MakeHost made it.
  animhost::Host& TheHost() {
    if (!theHost) MakeHost(Options());
    return *theHost;
  }

  // A test device with the segments, initialised; a sample on every I/O
  // notification unless told otherwise.
  FBDevice& MakeDevice(const char* name, int segments = 3, FBTime samplePeriod = FBTime(0)) {
    FBDevice* device = nullptr;
    const host::Status made = TheHost().CreateDevice(kTestDeviceEntry, name, device);
    EXPECT_TRUE(made) << made.message();
    Write(*device, "SegmentCount", segments);
    const kLongLong period = samplePeriod.Get();
    Write(*device, "SamplePeriod", period);
    EXPECT_TRUE(TheHost().DeviceOperation(*device, kOpInit));
    return *device;
  }
  // Binds a new null model to the device's root template; the device makes
  // one model per segment under it.
  FBModel& BindRoot(FBDevice& device, const char* modelName) {
    FBModel* model = nullptr;
    {
      auto lock = TheHost().LockScene();
      model = new FBModelNull(modelName);
    }
    const host::Status bound = TheHost().Bind(device, *device.ModelTemplate[0], model);
    EXPECT_TRUE(bound) << bound.message();
    return *model;
  }
  // The library, class and name of a test device, as the host's messages give them.
  static std::string Described(const char* name) {
    return std::string("device \"") + name + "\" (HostTestDevice in libhost_test_device.so)";
  }
  static FBModelTemplate& SegmentTemplate(FBDevice& device, int segment) {
    return *device.ModelTemplate[0]->Children[segment];
  }
  static FBModel* SegmentModel(FBDevice& device, int segment) { return SegmentTemplate(device, segment).Model; }

  sdk_test::TemporaryFolder folder;
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  std::mutex faultsMutex;
  std::vector<std::string> faults;  // guarded by faultsMutex
  std::unique_ptr<animhost::Host> theHost;
};

}  // namespace host_test
