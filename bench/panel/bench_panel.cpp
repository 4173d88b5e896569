// What a shown panel costs the host: the UI idle that runs its handler with
// the scene and I/O locks held (so the I/O thread may wait that long), a
// user's click through the panel's event, reading the panel whole, and
// drawing it. With the test device's panel, loaded with dlopen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "animhost/host.h"
#include "animhost/panel_drawing.h"
#include "animhost/ui_action.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/plugins.h"

using namespace ORSDK2015;

namespace {

struct Bench {
  Bench() {
    static const bool loaded = [] {
      const host::Status status = host::LoadPlugin(HOST_TEST_DEVICE_PATH);
      if (!status) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        std::exit(1);
      }
      return host::OpenLibraries().ok();
    }();
    (void)loaded;
    animhost::HostOptions options;
    options.runtime.configFolder = "/nonexistent-bench-config";
    options.runtime.clock = std::make_shared<host::ManualClock>();
    host = std::make_unique<animhost::Host>(options);
    FBDeviceLayout* panel = nullptr;
    if (!host->CreateDevice("Host Test Device", "Panel Device", device) || !host->ShowPanel(*device, panel)) {
      std::abort();
    }
    host->DeviceOperation(*device, kOpInit);
    host->NotifyUIIdle();
  }
  host::PanelView View() {
    host::PanelView view;
    if (!animhost::ViewDevicePanel(*host, *device, view)) std::abort();
    return view;
  }
  std::unique_ptr<animhost::Host> host;
  FBDevice* device = nullptr;
};

void UIIdleWithAPanel(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.host->NotifyUIIdle();
}
BENCHMARK(UIIdleWithAPanel)->Repetitions(9)->ReportAggregatesOnly(true);

void ClickThroughThePanel(benchmark::State& state) {
  Bench bench;
  animhost::UIAction click;
  if (!animhost::ParseUIAction("0s:click:ButtonBaseLayer", click)) std::abort();
  for (auto _ : state) {
    if (!animhost::ApplyUIAction(*bench.host, *bench.device, click)) std::abort();
  }
}
BENCHMARK(ClickThroughThePanel)->Repetitions(9)->ReportAggregatesOnly(true);

void ViewThePanel(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.View());
}
BENCHMARK(ViewThePanel)->Repetitions(9)->ReportAggregatesOnly(true);

void DrawThePanelAsText(benchmark::State& state) {
  Bench bench;
  const host::PanelView view = bench.View();
  for (auto _ : state) benchmark::DoNotOptimize(animhost::DrawPanelText(view));
}
BENCHMARK(DrawThePanelAsText)->Repetitions(9)->ReportAggregatesOnly(true);

void DrawThePanelAsHtml(benchmark::State& state) {
  Bench bench;
  const host::PanelView view = bench.View();
  for (auto _ : state) benchmark::DoNotOptimize(animhost::DrawPanelHtml(view));
}
BENCHMARK(DrawThePanelAsHtml)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
