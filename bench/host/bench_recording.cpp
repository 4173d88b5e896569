// Recording on the device I/O thread: a 60 s take of the capture scene
// (8 subjects of 60 segments: 960 nodes, 2,880 curves) at 120 Hz, the I/O
// loop ticking every millisecond on the manual clock. Reports the worst tick
// of the take, what recording adds to the median tick that makes a sample,
// and how long the start of the recording holds the I/O lock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "capture_scene.h"
#include "fbsdk/host/access.h"

namespace {

using bench_scene::CaptureScene;

struct Ticks {
  std::vector<double> sampling;  // seconds, ticks in which the devices made a sample
  double worst = 0.0;            // seconds, of every tick

  double Median() {
    if (sampling.empty()) return 0.0;
    std::nth_element(sampling.begin(), sampling.begin() + static_cast<long>(sampling.size() / 2), sampling.end());
    return sampling[sampling.size() / 2];
  }
};

// Times every I/O tick of the seconds.
Ticks TimeTicks(CaptureScene& scene, double seconds) {
  Ticks ticks;
  ticks.sampling.reserve(static_cast<std::size_t>(seconds * 130));
  ORSDK2015::FBDevice& first = *scene.GetDevices().front();
  scene.Run(seconds, [&] {
    const ORSDK2015::kLongLong before = ORSDK2015::host::Access::SamplesReceived(first);
    const auto start = std::chrono::steady_clock::now();
    scene.GetHost().RunIOTick();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ticks.worst = std::max(ticks.worst, took);
    if (ORSDK2015::host::Access::SamplesReceived(first) != before) ticks.sampling.push_back(took);
  });
  return ticks;
}

void Record60sOfTheCaptureScene(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CaptureScene scene(8, 60);
    Ticks idle = TimeTicks(scene, 5.0);
    animhost::Host& host = scene.GetHost();
    host.Record();
    const auto begin = std::chrono::steady_clock::now();
    host.Play();
    const double starting = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.ResumeTiming();
    Ticks recording = TimeTicks(scene, 60.0);
    state.PauseTiming();
    host.Stop();
    const double idleMedian = idle.Median(), recordingMedian = recording.Median();
    state.counters["worst_tick_ms"] = recording.worst * 1e3;
    state.counters["record_start_ms"] = starting * 1e3;
    state.counters["median_sample_tick_us"] = recordingMedian * 1e6;
    state.counters["median_added_per_sample_us"] = (recordingMedian - idleMedian) * 1e6;
    state.counters["samples"] = static_cast<double>(recording.sampling.size());
    state.counters["keys"] = static_cast<double>(animhost::CountTakeKeys(*host.GetRuntime().GetCurrentTake()));
    state.ResumeTiming();
  }
}
BENCHMARK(Record60sOfTheCaptureScene)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
