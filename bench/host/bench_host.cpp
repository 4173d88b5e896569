// The host's per-frame work: one evaluation that copies 2,000 bound device
// output nodes into their models, and one device I/O tick over 8 devices.
// Both drive the test device plug-in, loaded with dlopen like a real one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "animhost/host.h"
#include "capture_scene.h"
#include "fbsdk/fbsdk.h"

using namespace ORSDK2015;

namespace {

using bench_scene::AddBoundTestDevice;
using bench_scene::LoadTestDevice;

// A host on a manual clock with live test devices, each bound to a model of
// its own; a device makes a sample every samplePeriod of host time.
struct Bench {
  Bench(int devices, int segments, kLongLong samplePeriodTicks) {
    LoadTestDevice();
    animhost::HostOptions options;
    options.runtime.configFolder = "/nonexistent-bench-config";
    options.runtime.clock = clock;
    host = std::make_unique<animhost::Host>(options);
    for (int d = 0; d < devices; ++d) {
      AddBoundTestDevice(*host, "device " + std::to_string(d), "Actor " + std::to_string(d), segments,
                         samplePeriodTicks);
    }
    host->RunIOTick();
    host->RunEvaluation();
  }
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  std::unique_ptr<animhost::Host> host;
};

void Evaluation2000BoundNodes(benchmark::State& state) {
  Bench bench(1, 1000, 0);  // a translation and a rotation node per segment
  for (auto _ : state) bench.host->RunEvaluation();
  state.SetItemsProcessed(state.iterations() * 2000);
  state.counters["nodes"] = 2000;
}
BENCHMARK(Evaluation2000BoundNodes)->Repetitions(9)->ReportAggregatesOnly(true);

// Devices that have no sample due: what the tick itself costs.
void IOTick8DevicesIdle(benchmark::State& state) {
  Bench bench(8, 20, FBTime::kTicksPerSecond);
  for (auto _ : state) bench.host->RunIOTick();
  state.counters["devices"] = 8;
}
BENCHMARK(IOTick8DevicesIdle)->Repetitions(9)->ReportAggregatesOnly(true);

// Every device makes a sample of 20 segments on every tick.
void IOTick8DevicesSampling(benchmark::State& state) {
  Bench bench(8, 20, 0);
  for (auto _ : state) bench.host->RunIOTick();
  state.counters["devices"] = 8;
}
BENCHMARK(IOTick8DevicesSampling)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
