// What the server pays for its motion sources: loading clips at start-up and
// the forward kinematics of one frame.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "c3d_builder.h"
#include "ravlo/clips/bvh_reader.h"
#include "ravlo/clips/c3d_reader.h"
#include "ravlo/clips/procedural_humanoid.h"

namespace {

using namespace ravlo::clips;

// The size of the CMU dance file: 31 joints with 96 channels, 885 frames.
std::string syntheticBvh() {
  // The channels add up as 6 for the root and 3 for each of the 30 joints below it, 96 in all; the
  // value loop further down must write exactly that many per frame.
  std::string text =
      "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";
  // No brace is closed here, so each joint nests in the one before and the skeleton is a single
  // chain 31 deep. The next loop closes them all, the root's included.
  for (int j = 1; j < 31; ++j)
    text += "JOINT J" + std::to_string(j) + "\n{\nOFFSET 0.5 -2.25 0.125\nCHANNELS 3 Zrotation Yrotation Xrotation\n";
  for (int j = 0; j < 31; ++j) text += "}\n";
  text += "MOTION\nFrames: 885\nFrame Time: 0.008333\n";
  // The fixed seed gives the same text on every run, which keeps timings comparable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  for (int f = 0; f < 885; ++f) {
    // A space follows values 0 to 94 and a CRLF value 95, so a frame is one line. The header lines
    // end in a bare LF, so the reader meets both endings.
    for (int v = 0; v < 96; ++v) text += std::to_string(angle(rng)) + (v + 1 < 96 ? " " : "\r\n");
  }
  return text;
}

void BM_ReadBvh31Joints885Frames(benchmark::State& state) {
  const std::string text = syntheticBvh();
  BvhOptions options;
  options.scaleToMillimetres = 56.444;
  for (auto _ : state) benchmark::DoNotOptimize(readBvh(text, "bench.bvh", "A", options));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBvh31Joints885Frames)->Unit(benchmark::kMillisecond);

// The layout of the Qualisys recording: 55 float points and 690 analog words per frame, 340 frames.
void BM_ReadC3d55Points340Frames(benchmark::State& state) {
  ravlo::clips::testing::C3dLayout layout;
  for (int i = 0; i < 55; ++i) layout.labels.push_back("M" + std::to_string(i));
  layout.analogPerFrame = 690;
  layout.frames = 340;
  const std::vector<std::uint8_t> bytes = ravlo::clips::testing::buildC3d(layout);
  for (auto _ : state) benchmark::DoNotOptimize(readC3d(bytes, "bench.c3d", "A"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadC3d55Points340Frames)->Unit(benchmark::kMillisecond);

void BM_ProceduralHumanoidAt120Hz(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(makeProceduralHumanoid("W", 120.0, 0));
}
BENCHMARK(BM_ProceduralHumanoidAt120Hz)->Unit(benchmark::kMillisecond);

void BM_GlobalTransformsOfOneFrame(benchmark::State& state) {
  // Generated once before the loop, so that only the transforms are timed.
  const MotionClip clip = makeProceduralHumanoid("W", 120.0, 0).clip;
  std::vector<Transform> globals;
  std::size_t frame = 0;
  for (auto _ : state) {
    computeGlobalTransforms(clip, frame, globals);
    benchmark::DoNotOptimize(globals.data());
    // Steps through the clip and wraps: with 3 frames the index goes 0, 1, 2, 0. Successive
    // iterations thus read different poses.
    frame = frame + 1 == clip.frameCount ? 0 : frame + 1;
  }
  state.counters["segments"] = static_cast<double>(clip.segments.size());
}
BENCHMARK(BM_GlobalTransformsOfOneFrame);

}  // namespace

BENCHMARK_MAIN();
