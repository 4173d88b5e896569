// Exporting a long take: a 31-bone skeleton keyed every 12 ms for a minute
// (as the device records), written as BVH text at 60 frames a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "animhost/host.h"
#include "animhost/take_export.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/take_animation.h"

using namespace ORSDK2015;

namespace {

constexpr int kBones = 31;
constexpr FBTime kKeyPeriod = FBTime(FBTime::kTicksPerMillisecond * 12);

struct LongTake {
  explicit LongTake(int seconds) {
    animhost::HostOptions options;
    options.runtime.configFolder = "/nonexistent-bench-config";
    options.runtime.clock = std::make_shared<host::ManualClock>();
    host = std::make_unique<animhost::Host>(options);
    // Held until the constructor returns, so the models and their keys are all made under the
    // scene lock.
    auto lock = host->LockScene();
    FBModel* parent = new FBModelNull("Walk:RootNode");
    FBTake& take = *host->GetRuntime().GetCurrentTake();
    for (int b = 0; b < kBones; ++b) {
      auto* bone = new FBModelSkeleton(("Walk:Walk_Bone" + std::to_string(b)).c_str());
      parent->Children.Add(bone);
      // The next bone goes under this one, which makes one chain 31 deep below the root null.
      parent = bone;
      FBAnimationNode* translation = host::GetTakeAnimation(take, *bone, "Lcl Translation", 0, true);
      FBAnimationNode* rotation = host::GetTakeAnimation(take, *bone, "Lcl Rotation", 0, true);
      // The end is inclusive: 60 s in steps of 12 ms gives k from 0 to 5000, so 5,001 keys on each
      // of the 62 nodes.
      for (FBTime time; time <= FBTime::OneSecond * seconds; time += kKeyPeriod) {
        const double k = static_cast<double>(time.Get()) / kKeyPeriod.Get();
        const FBVector3d t(b, 10.0 + k * 0.01, -3.5);
        // The angles are not wrapped at 360 degrees: by k = 5000 the first has reached 1500 and
        // the second -1000.
        const FBVector3d r(k * 0.3, -k * 0.2, 45.0 + b);
        translation->KeyAdd(time, t, kFBInterpolationCubic, kFBTangentModeAuto);
        rotation->KeyAdd(time, r, kFBInterpolationCubic, kFBTangentModeAuto);
      }
    }
  }
  std::unique_ptr<animhost::Host> host;
};

void BM_ExportMinuteOfWalkAsBvh(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the scene is built on the first call only.
  static LongTake take(60);
  animhost::TakeExportRequest request;
  request.take = "Take 001";
  request.rootModel = "Walk:RootNode";
  // Frames are 16.67 ms apart and keys 12 ms, so they coincide only at every 18th frame (300 ms);
  // the other frames fall between keys.
  request.frameRate = 60.0;
  std::string text;
  animhost::TakeExportReport report;
  for (auto _ : state) {
    if (!animhost::WriteTakeBvh(take.host->GetRuntime(), request, text, &report)) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(text.data());
  }
  // The report and the text hold the last export. Each iteration exports the same take, so
  // multiplying by the iterations gives the totals.
  state.SetItemsProcessed(state.iterations() * report.frames);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["frames"] = static_cast<double>(report.frames);
}
BENCHMARK(BM_ExportMinuteOfWalkAsBvh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
