// The host SDK calls that a device makes for every frame and every record.
#include <benchmark/benchmark.h>

#include <memory>

#include "fbsdk/fbsdk.h"
#include "fbsdk/host/runtime.h"

using namespace ORSDK2015;

namespace {

// A runtime for the benchmarks that need one.
struct Host {
  Host() {
    host::RuntimeOptions options;
    options.configFolder = "/nonexistent-bench-config";
    options.clock = std::make_shared<host::ManualClock>();
    runtime = std::make_unique<host::Runtime>(options);
  }
  // Owned here, so the runtime ends with its Host. Each benchmark that uses one declares it first:
  // locals are destroyed in reverse order, so the runtime outlives the device, model or system
  // declared after it.
  std::unique_ptr<host::Runtime> runtime;
};

void QuaternionToRotation(benchmark::State& state) {
  // Close to unit length: the squares add up to 1.0024.
  const FBVector4d quaternion(0.1, 0.7, -0.2, 0.68);
  FBVector3d rotation;
  for (auto _ : state) {
    FBQuaternionToRotation(rotation, quaternion, kFBXYZ);
    benchmark::DoNotOptimize(rotation);
  }
}
BENCHMARK(QuaternionToRotation);

void NodeWriteThenRead(benchmark::State& state) {
  Host host;
  FBDevice device("d");
  FBAnimationNode* node = device.AnimationNodeOutCreate(0, "n", "Lcl Translation");
  FBVector3d value(1, 2, 3);
  double read[3];
  for (auto _ : state) {
    // Write and read are timed together, so the result is the cost of the pair.
    node->WriteData(value);
    node->ReadData(read);
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(NodeWriteThenRead);

// What evaluation does to copy a node into its bound model.
void ModelTranslationSet(benchmark::State& state) {
  Host host;
  FBModelSkeleton model("Bob:Hips");
  double value[3] = {1, 2, 3};
  for (auto _ : state) {
    // A new x on every pass (2, 3, 4 and so on), so no pass sets the translation the previous one
    // left.
    value[0] += 1.0;
    model.Translation.SetData(value);
    benchmark::DoNotOptimize(model.Translation.Get());
  }
}
BENCHMARK(ModelTranslationSet);

void OnlineFlagRead(benchmark::State& state) {
  Host host;
  FBDevice device("d");
  device.Online = true;
  // The cast makes the loop read the flag's value instead of only passing on a reference to the
  // property.
  for (auto _ : state) benchmark::DoNotOptimize(static_cast<bool>(device.Online));
}
BENCHMARK(OnlineFlagRead);

void SystemTimeRead(benchmark::State& state) {
  Host host;
  FBSystem system;
  for (auto _ : state) benchmark::DoNotOptimize(system.SystemTime.Get());
}
BENCHMARK(SystemTimeRead);

void KeyAddAppend(benchmark::State& state) {
  Host host;
  FBDevice device("d");
  FBAnimationNode* node = device.AnimationNodeOutCreate(0, "n", "Lcl Rotation");
  const double value[3] = {1, 2, 3};
  kLongLong ticks = 0;
  // Incrementing first gives times 1, 2, 3 and so on, so each key comes later than all earlier
  // ones and no time repeats.
  for (auto _ : state) node->KeyAdd(FBTime(++ticks), value, kFBInterpolationCubic, kFBTangentModeAuto);
}
BENCHMARK(KeyAddAppend);

void TimecodeToTime(benchmark::State& state) {
  FBTimeCode timecode(FBTimeCode::NTSC_DROP);
  int frame = 0;
  for (auto _ : state) {
    // Steps by three within 2 to 29: 3, 6, ... 27, 2, 5. Frames 0 and 1 must stay out, since
    // drop-frame timecode has no such labels at the start of minute 23.
    frame = (frame + 1) % 28 + 2;
    timecode.SetTimeCode(1, 23, 0, static_cast<float>(frame));
    benchmark::DoNotOptimize(timecode.GetTime());
  }
}
BENCHMARK(TimecodeToTime);

}  // namespace

BENCHMARK_MAIN();
