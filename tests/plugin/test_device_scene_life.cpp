// The device through the life of its scene: a new scene or another scene
// opened while it streams and records, and a server that goes away in the
// middle of a recording and comes back, again and again.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "device_test_support.h"
#include "process_counts.h"

// The sanitizers' own counts (their headers need not be installed).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_do_recoverable_leak_check();
#endif

namespace device_test {
namespace {

// Bytes the program holds on its heap.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

class DeviceSceneLife : public DeviceTest {
 protected:
  // The keys of the current take's animation of the model's property.
  std::vector<FBFCurveKey> Keys(FBModel* model, const char* property, int component = 0) {
    FBAnimationNode* animation = host::GetTakeAnimation(*Runtime().GetCurrentTake(), *model, property, 0, false);
    return animation ? animation->GetFCurve(component)->GetKeys() : std::vector<FBFCurveKey>{};
  }
  // Every curve that recording writes to, by key, property and component:
  // each key's time and value.
  using Curve = std::vector<std::pair<kLongLong, double>>;
  std::vector<std::pair<std::string, Curve>> RecordedCurves() {
    std::vector<std::pair<std::string, Curve>> curves;
    for (const auto* templates : {&Access::BoneTemplates(*device), &Access::MarkerTemplates(*device)}) {
      const bool bones = templates == &Access::BoneTemplates(*device);
      for (const auto& [key, modelTemplate] : *templates) {
        for (const char* property : {"Lcl Translation", "Lcl Rotation"}) {
          if (!bones && property == std::string("Lcl Rotation")) continue;
          for (int c = 0; c < 3; ++c) {
            Curve& curve = curves.emplace_back(key + " " + property + " " + std::to_string(c), Curve()).second;
            for (const FBFCurveKey& k : Keys(modelTemplate->Model, property, c))
              curve.emplace_back(k.time.Get(), k.value);
          }
        }
      }
    }
    return curves;
  }
};

// The device streams, is bound and records while the user makes a new scene,
// or opens another: it is shut down (Done), the host goes on, and the next
// scene's device streams from the same server. The loops run throughout.
TEST_F(DeviceSceneLife, ANewOrAnotherSceneWhileOnlineShutsTheDeviceDownAndTheNextSceneWorks) {
  for (const bool openAnother : {false, true}) {
    SCOPED_TRACE(openAnother ? "open another scene" : "new scene");
    std::vector<std::string> progress, notices;
    std::mutex progressMutex;
    animhost::HostOptions options = Options();
    options.onNotice = [&notices](const std::string& notice) { notices.push_back(notice); };
    options.runtime.clock = std::make_shared<host::SteadyClock>();
    options.runtime.onProgress = [&](const host::ProgressRecord& record) {
      std::lock_guard<std::mutex> lock(progressMutex);
      progress.push_back(record.text);
    };
    device = nullptr;
    host = std::make_unique<animhost::Host>(options);
    server.scene().setSubjects({Subject("Bob")});
    ASSERT_TRUE(server.start().ok());
    auto pump = std::make_unique<FramePump>(server);
    MakeDevice();
    ASSERT_TRUE(Operate(kOpInit));
    PointAtServer(false);
    ASSERT_TRUE(Operate(kOpStart)) << device->Information.Get().AsStdString();
    BindNewModel("Actor");
    const std::filesystem::path other = folder.path() / "other.json";
    ASSERT_TRUE(TheHost().Save(other));
    TheHost().StartLoops();
    device->RecordMode = true;
    TheHost().Record();
    TheHost().Play();
    ASSERT_TRUE(ravlo::test::eventually([&] { return SamplesReceived(*device) > 5; }, 5000ms));

    if (openAnother) {
      const host::Status opened = TheHost().Open(other);
      ASSERT_TRUE(opened) << opened.message();
    } else {
      TheHost().New();
    }
    {
      std::lock_guard<std::mutex> lock(progressMutex);
      EXPECT_NE(std::find(progress.begin(), progress.end(), "Shutting down device..."), progress.end());
    }
    EXPECT_TRUE(TheHost().AreLoopsRunning());
    EXPECT_FALSE(TheHost().IsRecording());
    EXPECT_EQ(SceneModels(Runtime().GetScene()).size(), openAnother ? 6u : 0u);

    if (openAnother) {
      ASSERT_EQ(TheHost().GetDevices().size(), 1u);
      device = static_cast<RavloSimpleDeviceOptical*>(TheHost().GetDevices()[0]);
      RavloDataReaderTestAccess::ShortenConnectRetries(Reader());
      ASSERT_TRUE(Operate(kOpInit));
      EXPECT_EQ(notices, std::vector<std::string>{"device \"Ravlo Stream Device\": restored 6 of 6 template "
                                                  "bindings from the scene"});
      Bind(device->ModelBindingRoot);
    } else {
      EXPECT_TRUE(TheHost().GetDevices().empty());
      MakeDevice();
      ASSERT_TRUE(Operate(kOpInit));
      PointAtServer(false);
      BindNewModel("Actor");
    }
    ASSERT_TRUE(Operate(kOpStart)) << device->Information.Get().AsStdString();
    if (!openAnother) Bind(device->mRootTemplate->Model);
    const kLongLong before = SamplesReceived(*device);
    EXPECT_TRUE(ravlo::test::eventually([&] { return SamplesReceived(*device) > before + 5; }, 5000ms));
    FBModel* hips = FBFindModelByLabelName("Bob:Bob_Hips");
    ASSERT_NE(hips, nullptr);
    EXPECT_EQ(SceneModels(Runtime().GetScene()).size(), 6u) << "Actor, Bob:RootNode, two markers, two bones";
    TheHost().StopLoops();
    host.reset();
    pump.reset();
    server.stop();
  }
}

// The server goes away in the middle of a recording, twenty times. Each time
// the keys recorded so far stay as they were, Reset reconnects once the server
// is back, and recording again adds keys after the old ones. No descriptor,
// thread or heap memory is left behind by a round.
TEST_F(DeviceSceneLife, TheServerGoesMidRecordingAndComesBackTwentyTimes) {
  ASSERT_TRUE(Stream({Subject("Bob")}, 0, false));
  BindNewModel("Actor");
  device->RecordMode = true;
  constexpr int kRounds = 20;
  constexpr int kFramesARound = 3;
  int recordedFrames = 0;
  int descriptors = -1, threads = -1;
  std::vector<long long> heapGrowth;
  std::size_t heapBefore = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TheHost().Record();
    TheHost().Play();
    for (int k = 0; k < kFramesARound; ++k) {
      server.scene().setSegmentPose("Bob", "Hips", {10.0 * (round * kFramesARound + k), 0.0, 0.0}, {});
      ASSERT_TRUE(SendFrame());
      ASSERT_EQ(PullFrames(), 1);
      ++recordedFrames;
    }
    const auto recorded = RecordedCurves();
    server.stop();
    // Once the client has seen the connection go, the I/O thread goes on and
    // nothing more is keyed.
    ASSERT_TRUE(ravlo::test::eventually([&] { return !Reader().IsConnected(); }));
    EXPECT_EQ(PullFrames(3), 0);
    TheHost().Stop();
    EXPECT_EQ(RecordedCurves(), recorded);

    ASSERT_TRUE(server.start().ok());
    {
      FramePump pump(server);
      ASSERT_TRUE(Operate(kOpReset)) << device->Information.Get().AsStdString();
    }
    EXPECT_EQ(device->Status.Get(), " ");
    ASSERT_TRUE(SendFrame());
    ASSERT_EQ(PullFrames(), 1);  // not recording: no keys
    if (round == 1) {
      descriptors = CountDescriptors();
      threads = CountThreads();
      heapBefore = HeapInUse();
    } else if (round > 1) {
      EXPECT_EQ(CountDescriptors(), descriptors);
      EXPECT_EQ(CountThreads(), threads);
      const std::size_t heap = HeapInUse();
      heapGrowth.push_back(static_cast<long long>(heap) - static_cast<long long>(heapBefore));
      heapBefore = heap;
    }
  }

  // Every frame pulled while recording, once, in time order; the old keys
  // before the new ones.
  for (const auto& [name, keys] : RecordedCurves()) {
    SCOPED_TRACE(name);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(recordedFrames));
    for (std::size_t k = 1; k < keys.size(); ++k) EXPECT_LT(keys[k - 1].first, keys[k].first) << k;
  }
  const std::vector<FBFCurveKey> hips = Keys(ModelOfBone("Bob:Bob_Hips"), "Lcl Translation");
  for (int k = 0; k < recordedFrames; ++k) EXPECT_EQ(hips[static_cast<std::size_t>(k)].value, 1.0 * k) << k;
  // A round's keys go into room the curves already have, except when a chunk
  // of keys fills: a round that leaks shows in the typical round.
  std::nth_element(heapGrowth.begin(), heapGrowth.begin() + static_cast<long>(heapGrowth.size() / 2), heapGrowth.end());
  EXPECT_LE(heapGrowth[heapGrowth.size() / 2], 4 * 1024) << "bytes a round";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace device_test
