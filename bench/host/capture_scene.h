#pragma once
// The capture scene of the scene and take benchmarks: subjects of the test
// device plug-in (loaded with dlopen like a real one), each bound to an actor
// model, on a manual clock; optionally more models beside them, and a take
// recorded at 120 Hz with the I/O loop ticking every millisecond. The host
// benchmark makes its bound devices the same way.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "animhost/host.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/plugins.h"

namespace bench_scene {

using namespace ORSDK2015;

inline constexpr const char* kEntry = "Host Test Device";
inline constexpr kLongLong kSamplePeriod = FBTime::kTicksPerSecond / 120;
inline constexpr FBTime kTick = FBTime(FBTime::kTicksPerMillisecond);

inline void LoadTestDevice() {
  static const bool loaded = [] {
    const host::Status status = host::LoadPlugin(HOST_TEST_DEVICE_PATH);
    if (!status) {
      std::fprintf(stderr, "%s\n", status.message().c_str());
      std::exit(1);
    }
    return host::OpenLibraries().ok();
  }();
  (void)loaded;
}

// A folder for the benchmark's files, removed with the object.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-scene-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    mPath = pattern;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(mPath, error);
  }
  const std::filesystem::path& path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

template <class T>
void Set(FBDevice& device, const char* name, const T& value) {
  device.PropertyFind(name)->SetData(&value);
}

// A live test device made from its palette entry, sampling every samplePeriod
// of host time, its root template bound to a new null named actorName.
inline FBDevice* AddBoundTestDevice(animhost::Host& host, const std::string& name, const std::string& actorName,
                                    int segments, kLongLong samplePeriod) {
  FBDevice* device = nullptr;
  if (!host.CreateDevice(kEntry, name.c_str(), device)) std::abort();
  Set(*device, "SegmentCount", segments);
  Set(*device, "SamplePeriod", samplePeriod);
  host.DeviceOperation(*device, kOpInit);
  host.DeviceOperation(*device, kOpStart);
  FBModel* actor = nullptr;
  {
    auto lock = host.LockScene();
    actor = new FBModelNull(actorName.c_str());
  }
  if (!host.Bind(*device, *device->ModelTemplate[0], actor)) std::abort();
  return device;
}

class CaptureScene {
 public:
  // subjects devices of segments each, bound and live, and extraModels more
  // models in trees of a few levels, so that the scene has
  // subjects * (segments + 1) + extraModels models.
  CaptureScene(int subjects, int segments, int extraModels = 0) {
    LoadTestDevice();
    animhost::HostOptions options;
    options.runtime.configFolder = mFolder.path() / "config";
    options.runtime.clock = mClock;
    mHost = std::make_unique<animhost::Host>(options);
    for (int d = 0; d < subjects; ++d) {
      FBDevice* device = AddBoundTestDevice(*mHost, "Subject " + std::to_string(d), "Actor " + std::to_string(d),
                                            segments, kSamplePeriod);
      device->RecordMode = true;
      mDevices.push_back(device);
    }
    auto lock = mHost->LockScene();
    std::vector<FBModel*> parents;
    for (int m = 0; m < extraModels; ++m) {
      // Props of 25 models each: a root, four branches, five leaves on each.
      FBModel* model = nullptr;
      const std::string name = "Prop" + std::to_string(m / 25) + ":Part" + std::to_string(m % 25);
      if (m % 5 == 4) {
        auto* marker = new FBModelMarker(name.c_str());
        marker->Color = FBColor(0.2, 0.4, 0.8);
        model = marker;
      } else {
        model = new FBModelNull(name.c_str());
      }
      model->Translation = FBVector3d(m * 0.25, 1.5, -m * 0.125);
      model->Show = true;
      if (m % 25 == 0) {
        parents = {model};
      } else {
        parents[m % 25 <= 4 ? 0 : static_cast<std::size_t>((m % 25 - 5) / 5 + 1)]->Children.Add(model);
        if (m % 25 <= 4) parents.push_back(model);
      }
    }
  }

  // Ticks the I/O loop every millisecond of host time for the seconds;
  // tick, when given, runs each tick instead of RunIOTick.
  template <class Tick>
  void Run(double seconds, Tick&& tick) {
    const int ticks = static_cast<int>(seconds * 1000.0);
    for (int t = 0; t < ticks; ++t) {
      mClock->Advance(kTick);
      tick();
    }
  }
  void Run(double seconds) {
    Run(seconds, [this] { mHost->RunIOTick(); });
  }
  // Records a take of the seconds into the current take.
  void Record(double seconds) {
    mHost->Record();
    mHost->Play();
    Run(seconds);
    mHost->Stop();
  }

  animhost::Host& GetHost() { return *mHost; }
  const std::vector<FBDevice*>& GetDevices() const { return mDevices; }
  const std::filesystem::path& GetFolder() const { return mFolder.path(); }

 private:
  Folder mFolder;
  std::shared_ptr<host::ManualClock> mClock = std::make_shared<host::ManualClock>();
  std::unique_ptr<animhost::Host> mHost;
  std::vector<FBDevice*> mDevices;
};

}  // namespace bench_scene
