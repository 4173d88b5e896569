// What the browser view costs the evaluation: a pass over 8 subjects of 120
// bones each (960 drawn points, 1,920 bound nodes; the size of 8 subjects of
// 60 bones with 480 markers) without a view, with a view that no page
// watches, and with 1 and 8 pages reading every frame over real WebSockets;
// then the growth with pages against passes of the same run without a view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../plugin/allocation_count.h"
#include "animhost/host.h"
#include "capture_scene.h"
#include "live_tap.h"
#include "view_server.h"

using namespace ORSDK2015;

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int kSubjects = 8;
constexpr int kBones = 120;

// The scene, and a thread beside the benchmark's: a host always has more than
// one (its loops, the stream client's), and a process with one thread locks
// its mutexes more cheaply than any host does, which would hide the view's
// thread behind a cheaper baseline.
struct Scene {
  Scene() {
    other = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return done; });
    });
    bench_scene::LoadTestDevice();
    animhost::HostOptions options;
    options.runtime.configFolder = "/nonexistent-bench-config";
    options.runtime.clock = clock;
    host = std::make_unique<animhost::Host>(options);
    for (int d = 0; d < kSubjects; ++d) {
      bench_scene::AddBoundTestDevice(*host, "device " + std::to_string(d), "Actor " + std::to_string(d), kBones, 0);
    }
    host->RunIOTick();
    host->RunEvaluation();
  }
  ~Scene() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    wake.notify_all();
    other.join();
  }
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
  std::unique_ptr<animhost::Host> host;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::thread other;
};

// Pages that read every message on a thread of their own.
class Pages {
 public:
  Pages(unsigned short port, int count) {
    for (int i = 0; i < count; ++i) {
      auto page = std::make_unique<beast::websocket::stream<tcp::socket>>(mIo);
      tcp::resolver resolver(mIo);
      net::connect(page->next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
      page->handshake("127.0.0.1:" + std::to_string(port), "/view/stream");
      mPages.push_back(std::move(page));
      mBuffers.emplace_back();
    }
    for (std::size_t i = 0; i < mPages.size(); ++i) Read(i);
    mThread = std::thread([this] { mIo.run(); });
  }
  ~Pages() {
    mIo.stop();
    mThread.join();
  }
  long long GetMessages() const { return mMessages.load(); }

 private:
  void Read(std::size_t i) {
    mPages[i]->async_read(mBuffers[i], [this, i](beast::error_code error, std::size_t) {
      if (error) return;
      mBuffers[i].clear();
      mMessages.fetch_add(1);
      Read(i);
    });
  }

  net::io_context mIo;
  std::vector<std::unique_ptr<beast::websocket::stream<tcp::socket>>> mPages;
  std::vector<beast::flat_buffer> mBuffers;
  std::atomic<long long> mMessages{0};
  std::thread mThread;
};

// One evaluation a time: back to back (paced false), so that the view's
// thread works all the time beside the evaluation, or at the scene rate of
// 60 Hz, as the host evaluates; the time is the evaluation's own, and so are
// the allocations counted (allocations_per_pass).
void Evaluate(benchmark::State& state, Scene& scene, bool paced) {
  constexpr auto kPeriod = std::chrono::microseconds(16'667);
  auto next = std::chrono::steady_clock::now();
  const long long allocationsBefore = AllocationsOnThisThread();
  for (auto _ : state) {
    if (paced) {
      next += kPeriod;
      std::this_thread::sleep_until(next);
    }
    const auto start = std::chrono::steady_clock::now();
    scene.host->RunEvaluation();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["allocations_per_pass"] = benchmark::Counter(
      static_cast<double>(AllocationsOnThisThread() - allocationsBefore), benchmark::Counter::kAvgIterations);
}

void EvaluationWithoutView(benchmark::State& state) {
  Scene scene;
  Evaluate(state, scene, state.range(0) != 0);
}
BENCHMARK(EvaluationWithoutView)->ArgName("paced")->Arg(0)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EvaluationWithoutView)
    ->ArgName("paced")
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(90)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The view's tap and server, with pages watching.
struct WatchedView {
  WatchedView(Scene& evaluated, int count) : scene(evaluated), server(Options(tap)) {
    if (!server.Start()) return;
    listening = true;
    if (count > 0) pages = std::make_unique<Pages>(server.GetPort(), count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.GetWatcherCount() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    scene.host->SetEvaluationTap(&tap);
    for (int i = 0; i < 100; ++i) scene.host->RunEvaluation();  // the structure, made once
  }
  ~WatchedView() { scene.host->SetEvaluationTap(nullptr); }
  static animhost::view::ViewServerOptions Options(animhost::view::LiveTap& served) {
    animhost::view::ViewServerOptions options;
    options.tap = &served;
    return options;
  }
  Scene& scene;
  animhost::view::LiveTap tap{'y'};
  animhost::view::ViewServer server;
  bool listening = false;
  std::unique_ptr<Pages> pages;
};

// pages: how many watch (0 to 8).
void EvaluationWithView(benchmark::State& state) {
  Scene scene;
  WatchedView view(scene, static_cast<int>(state.range(1)));
  if (!view.listening) return state.SkipWithError("the view cannot listen");
  const long long messagesBefore = view.pages ? view.pages->GetMessages() : 0;
  Evaluate(state, scene, state.range(0) != 0);
  if (view.pages) state.counters["frames_read"] = static_cast<double>(view.pages->GetMessages() - messagesBefore);
}
BENCHMARK(EvaluationWithView)
    ->ArgNames({"paced", "pages"})
    ->ArgsProduct({{0}, {0, 1, 8}})
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(EvaluationWithView)
    ->ArgNames({"paced", "pages"})
    ->ArgsProduct({{1}, {0, 1, 8}})
    ->UseManualTime()
    ->Iterations(90)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The growth of a pass with pages against passes of the same run without
// the view, in alternate blocks of 10 (the first two of each left out, as
// the change of state settles), so that a machine that speeds up or slows
// down over the run moves both alike. Paced at 60 Hz, the caches and the
// core have gone cold by each pass as in the host; that, not the view,
// makes such a pass several times as long as one back to back.
void EvaluationGrowthWithPages(benchmark::State& state) {
  constexpr int kBlock = 10;
  constexpr int kSettling = 2;
  const bool paced = state.range(0) != 0;
  Scene scene;
  WatchedView view(scene, static_cast<int>(state.range(1)));
  if (!view.listening) return state.SkipWithError("the view cannot listen");
  std::vector<double> with, without;
  with.reserve(state.max_iterations);
  without.reserve(state.max_iterations);
  constexpr auto kPeriod = std::chrono::microseconds(16'667);
  auto next = std::chrono::steady_clock::now();
  long long pass = 0;
  for (auto _ : state) {
    const bool viewed = pass / kBlock % 2 == 0;
    if (pass % kBlock == 0) scene.host->SetEvaluationTap(viewed ? &view.tap : nullptr);
    if (paced) {
      next += kPeriod;
      std::this_thread::sleep_until(next);
    }
    const auto start = std::chrono::steady_clock::now();
    scene.host->RunEvaluation();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (pass % kBlock >= kSettling) (viewed ? with : without).push_back(seconds * 1e6);
    ++pass;
  }
  const auto median = [](std::vector<double>& values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  const double withView = median(with);
  const double withoutView = median(without);
  state.counters["with_view_us"] = withView;
  state.counters["without_us"] = withoutView;
  state.counters["growth_us"] = withView - withoutView;
}
BENCHMARK(EvaluationGrowthWithPages)
    ->ArgNames({"paced", "pages"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 8})
    ->UseManualTime()
    ->Iterations(20'000);
BENCHMARK(EvaluationGrowthWithPages)
    ->ArgNames({"paced", "pages"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 8})
    ->UseManualTime()
    ->Iterations(1'200);

}  // namespace

BENCHMARK_MAIN();
