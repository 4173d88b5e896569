// The reader's frame update, client queries included, against the real server
// over loopback: 8 subjects x 60 segments, 60 labelled markers each and 100
// unlabelled slots. Reports the median time per frame and the heap
// allocations per frame after the first, counted on the calling thread by
// replacing the global operator new; once with short names and once with
// names longer than the client string's inline capacity, beside the
// allocations that building client strings per query would cost those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "RavloMobuOpticalData.h"
#include "fbsdk/host/runtime.h"
#include "ravlo/streamserver/server.h"

namespace {
thread_local long long tAllocations = 0;
}  // namespace

// GCC pairs the inlined malloc with the delete of another form and warns;
// every form here allocates with malloc and frees with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++tAllocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

namespace sdk = RavloDataStreamSDK::CPP;
namespace ss = ravlo::streamserver;
using ORSDK2015::FBTime;

constexpr int kSubjects = 8;
constexpr int kSegments = 60;
constexpr int kMarkers = 60;
constexpr int kUnlabeled = 100;

// A host, a server streaming the scene and a reader that has discovered it
// and read its first frame.
class ReaderScene {
 public:
  explicit ReaderScene(bool longNames) : mServer(ServerOptions()) {
    ORSDK2015::host::RuntimeOptions options;
    options.configFolder = std::filesystem::temp_directory_path() / "ravlo-bench-reader";
    options.clock = std::make_shared<ORSDK2015::host::ManualClock>();
    mRuntime = std::make_unique<ORSDK2015::host::Runtime>(options);
    mReader = std::make_unique<RavloDataReader>();

    const std::string padding = longNames ? std::string(sdk::String::kInlineCapacity, '_') : std::string();
    std::vector<ss::SubjectDefinition> subjects;
    for (int s = 0; s < kSubjects; ++s) {
      ss::SubjectDefinition subject{"Subject" + padding + std::to_string(s), {}, {}};
      for (int g = 0; g < kSegments; ++g) {
        subject.segments.push_back(
            {"Segment" + padding + std::to_string(g), g == 0 ? "" : "Segment" + padding + std::to_string(g - 1)});
      }
      for (int m = 0; m < kMarkers; ++m) subject.markers.push_back("Marker" + padding + std::to_string(m));
      subjects.push_back(std::move(subject));
    }
    mServer.scene().setSubjects(std::move(subjects));
    mServer.scene().setUnlabeledCount(kUnlabeled);
    mReady = mServer.start().ok() && Connect() && Discover();
  }

  bool ready() const { return mReady; }
  RavloDataReader& reader() { return *mReader; }

 private:
  static ss::ServerOptions ServerOptions() {
    ss::ServerOptions options;
    options.port = 0;
    options.paced = false;
    return options;
  }

  bool Connect() {
    mReader->SetHostAddress("127.0.0.1");
    mReader->SetHostPort(std::to_string(mServer.port()).c_str());
    if (!mReader->ConnectToHost(5)) return false;
    mReader->SetAxisMapping(AXIS_MAPPING_Z_UP);
    return true;
  }

  // Rebuilds from the first frame, then waits for the update to read it.
  bool Discover() {
    if (!mServer.sendFrame()) return false;
    if (!Until([&] { return mReader->RebuildOpticalModelHierachy(false); })) return false;
    mServer.scene().setUnlabeledMarkers(std::vector<ss::Vec3>(kUnlabeled, ss::Vec3{1.0, 2.0, 3.0}));
    if (!mServer.sendFrame()) return false;
    return Until([&] {
      mReader->UpdateOpticalData(FBTime());
      const auto guard = mReader->LockData();
      return mReader->mUnlabeledMarkerData.begin()->second->translation[0] == 1.0;
    });
  }

  template <class Predicate>
  static bool Until(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  std::unique_ptr<ORSDK2015::host::Runtime> mRuntime;
  ss::StreamServer mServer;
  std::unique_ptr<RavloDataReader> mReader;
  bool mReady = false;
};

// The reader of the scene that the benchmark's argument names (1: long
// names); null, with the benchmark skipped, when the scene could not be set up.
RavloDataReader* ReaderOf(benchmark::State& state) {
  static ReaderScene shortNames(false);
  static ReaderScene longNames(true);
  ReaderScene& scene = state.range(0) != 0 ? longNames : shortNames;
  if (scene.ready()) return &scene.reader();
  state.SkipWithError("the reader did not connect to the server or read its first frame");
  return nullptr;
}

// Runs `frame` once per iteration; reports the median time and the heap
// allocations per frame on this thread.
template <class Frame>
void MeasureFrames(benchmark::State& state, Frame frame) {
  std::vector<double> microseconds;
  microseconds.reserve(1 << 20);
  const long long allocationsBefore = tAllocations;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    const auto stop = std::chrono::steady_clock::now();
    if (microseconds.size() < microseconds.capacity())
      microseconds.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  const long long allocations = tAllocations - allocationsBefore;
  std::nth_element(microseconds.begin(), microseconds.begin() + static_cast<long>(microseconds.size() / 2),
                   microseconds.end());
  state.counters["median_us_per_frame"] = microseconds.empty() ? 0.0 : microseconds[microseconds.size() / 2];
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) /
                                       static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_UpdateOpticalData(benchmark::State& state) {
  RavloDataReader* found = ReaderOf(state);
  if (found == nullptr) return;
  RavloDataReader& reader = *found;
  const FBTime time;
  bool read = true;
  MeasureFrames(state, [&] { read = reader.UpdateOpticalData(time) && read; });
  if (!read) state.SkipWithError("a frame update read nothing");
  const auto guard = reader.LockData();
  state.counters["records"] =
      static_cast<double>(reader.mSkeletonData.size() + reader.mMarkerData.size() + reader.mUnlabeledMarkerData.size());
}
BENCHMARK(BM_UpdateOpticalData)->ArgName("long_names")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the frame update would allocate if it built the client strings of its
// queries from the records' names each frame instead of keeping them.
void BM_ClientStringsBuiltPerQuery(benchmark::State& state) {
  RavloDataReader* found = ReaderOf(state);
  if (found == nullptr) return;
  RavloDataReader& reader = *found;
  const auto guard = reader.LockData();
  MeasureFrames(state, [&] {
    for (const auto& entry : reader.mSkeletonData) {
      for (int query = 0; query < 2; ++query) {
        sdk::String subject(entry.second->subjectName);
        sdk::String segment(entry.second->segmentName);
        benchmark::DoNotOptimize(subject);
        benchmark::DoNotOptimize(segment);
      }
    }
    for (const auto& entry : reader.mMarkerData) {
      sdk::String subject(entry.second->subjectName);
      sdk::String marker(entry.second->markerName);
      benchmark::DoNotOptimize(subject);
      benchmark::DoNotOptimize(marker);
    }
  });
}
BENCHMARK(BM_ClientStringsBuiltPerQuery)->ArgName("long_names")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
