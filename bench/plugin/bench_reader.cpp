// The reader's frame update, client queries included, against the real server
// over loopback: 8 subjects (or 1, or 32) x 60 segments, 60 labelled markers
// each, and 100 unlabelled markers in every frame.
//
// - BM_UpdateOpticalData: every timed update reads a frame it has not read
//   yet (the server sends one before each update; an update that still finds
//   the old frame is not counted). Median, p99 and worst time per frame, and
//   heap allocations per frame on the calling thread (global operator new is
//   replaced). Arguments: long names (longer than the client string's inline
//   capacity), the number of unlabelled slots (100, or the cap of 100,000
//   with the same 100 markers in the frame), the subjects, and cold (the
//   caches evicted before each update, as other work between two frames of
//   a live host does).
// - BM_FrameCopyFloor: the least work an update can do, in the same run: the
//   flat copy by index, with and without the Euler conversion, warm and cold.
// - BM_FramePathWhileSettingsChange: the frame update and an evaluation-side
//   CopyTimecode, every millisecond each, while a user-interface thread
//   switches data kinds and reconnects without pause; median, p99 and worst
//   time of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "RavloMobuOpticalData.h"
#include "allocation_count.h"
#include "cache_eviction.h"
#include "fbsdk/host/runtime.h"
#include "ravlo/streamserver/server.h"

namespace {

namespace sdk = RavloDataStreamSDK::CPP;
namespace ss = ravlo::streamserver;
using Clock = std::chrono::steady_clock;
using ORSDK2015::FBTime;

constexpr int kSubjects = 8;
constexpr int kSegments = 60;
constexpr int kMarkers = 60;
constexpr int kUnlabeled = 100;

struct SceneOptions {
  bool longNames = false;
  int slots = kUnlabeled;  // unlabelled slots the reader creates
  double pacedHz = 0.0;    // 0: the server sends a frame only when asked
  int subjects = kSubjects;
  bool operator<(const SceneOptions& other) const {
    return std::tie(longNames, slots, pacedHz, subjects) <
           std::tie(other.longNames, other.slots, other.pacedHz, other.subjects);
  }
};

// A host, a server streaming the scene and a reader that has discovered it
// and read a frame.
class ReaderScene {
 public:
  explicit ReaderScene(const SceneOptions& options) : mServer(ServerOptions(options)), mPaced(options.pacedHz > 0.0) {
    ORSDK2015::host::RuntimeOptions runtime;
    runtime.configFolder = std::filesystem::temp_directory_path() / "ravlo-bench-reader";
    runtime.clock = std::make_shared<ORSDK2015::host::ManualClock>();
    mRuntime = std::make_unique<ORSDK2015::host::Runtime>(runtime);
    mReader = std::make_unique<RavloDataReader>();
    mReader->mUnlabeledMarkerCount = options.slots;

    const std::string padding = options.longNames ? std::string(sdk::String::kInlineCapacity, '_') : std::string();
    std::vector<ss::SubjectDefinition> subjects;
    for (int s = 0; s < options.subjects; ++s) {
      ss::SubjectDefinition subject{"Subject" + padding + std::to_string(s), {}, {}};
      for (int g = 0; g < kSegments; ++g) {
        subject.segments.push_back(
            {"Segment" + padding + std::to_string(g), g == 0 ? "" : "Segment" + padding + std::to_string(g - 1)});
      }
      for (int m = 0; m < kMarkers; ++m) subject.markers.push_back("Marker" + padding + std::to_string(m));
      subjects.push_back(std::move(subject));
    }
    mProbeSubject = subjects[0].name;
    mProbeSegment = subjects[0].segments[0].name;
    mProbeKey = ConstructObjetKeyName(mProbeSegment, mProbeSubject, false);
    mServer.scene().setSubjects(std::move(subjects));
    mServer.scene().setUnlabeledMarkers(std::vector<ss::Vec3>(kUnlabeled, ss::Vec3{1.0, 2.0, 3.0}));
    mReady = mServer.start().ok() && Connect() && Discover();
  }

  bool ready() const { return mReady; }
  RavloDataReader& reader() { return *mReader; }

  bool Connect() {
    mReader->SetHostAddress("127.0.0.1");
    mReader->SetHostPort(std::to_string(mServer.port()).c_str());
    if (!mReader->ConnectToHost(5)) return false;
    mReader->SetAxisMapping(AXIS_MAPPING_Z_UP);
    return true;
  }

  // Unpaced scenes: sends a frame whose first segment stands at x = mark.
  bool SendMarkedFrame(double mark) {
    mServer.scene().setSegmentPose(mProbeSubject, mProbeSegment, {mark, 0.0, 0.0}, {});
    return mServer.sendFrame().has_value();
  }
  // The x of the first segment's record.
  double MarkRead() {
    const RavloDataReader::DataGuard guard(*mReader);
    return mReader->mSkeletonData.at(mProbeKey)->translation[0];
  }

 private:
  static ss::ServerOptions ServerOptions(const SceneOptions& scene) {
    ss::ServerOptions options;
    options.port = 0;
    options.paced = scene.pacedHz > 0.0;
    if (options.paced) options.frameRateHz = scene.pacedHz;
    return options;
  }

  // Rebuilds from the first frame (unpaced: the one sent here) and reads it.
  bool Discover() {
    if (!mPaced && !SendMarkedFrame(1.0)) return false;
    return Until([&] {
      return mReader->RebuildOpticalModelHierachy(false) && mReader->UpdateOpticalData(FBTime()) &&
             (mPaced || MarkRead() == 1.0);
    });
  }

  template <class Predicate>
  static bool Until(Predicate done) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  std::unique_ptr<ORSDK2015::host::Runtime> mRuntime;
  ss::StreamServer mServer;
  const bool mPaced;
  std::unique_ptr<RavloDataReader> mReader;
  std::string mProbeSubject;
  std::string mProbeSegment;
  std::string mProbeKey;
  bool mReady = false;
};

// One scene per set of options, kept for the whole run; null, with the
// benchmark skipped, when the scene could not be set up.
ReaderScene* SceneOf(benchmark::State& state, const SceneOptions& options) {
  static std::map<SceneOptions, std::unique_ptr<ReaderScene>> scenes;
  std::unique_ptr<ReaderScene>& scene = scenes[options];
  if (!scene) scene = std::make_unique<ReaderScene>(options);
  if (scene->ready()) return scene.get();
  state.SkipWithError("the reader did not connect to the server or read its first frames");
  return nullptr;
}

// Durations in microseconds, summarised as counters named prefix_median_us,
// prefix_p99_us and prefix_max_us.
class Durations {
 public:
  Durations() { mMicroseconds.reserve(1 << 20); }
  void Add(Clock::duration duration) {
    if (mMicroseconds.size() < mMicroseconds.capacity())
      mMicroseconds.push_back(std::chrono::duration<double, std::micro>(duration).count());
  }
  void Report(benchmark::State& state, const std::string& prefix) {
    if (mMicroseconds.empty()) return;
    std::sort(mMicroseconds.begin(), mMicroseconds.end());
    const auto at = [&](double quantile) {
      return mMicroseconds[static_cast<std::size_t>(quantile * static_cast<double>(mMicroseconds.size() - 1))];
    };
    state.counters[prefix + "_median_us"] = at(0.5);
    state.counters[prefix + "_p99_us"] = at(0.99);
    state.counters[prefix + "_max_us"] = mMicroseconds.back();
  }

 private:
  std::vector<double> mMicroseconds;
};

void BM_UpdateOpticalData(benchmark::State& state) {
  ReaderScene* scene = SceneOf(state, {.longNames = state.range(0) != 0,
                                       .slots = static_cast<int>(state.range(1)),
                                       .subjects = static_cast<int>(state.range(2))});
  const bool cold = state.range(3) != 0;
  if (scene == nullptr) return;
  RavloDataReader& reader = scene->reader();
  const FBTime time;
  Durations updates;
  long long allocations = 0;
  long long staleReads = 0;
  double mark = scene->MarkRead();
  for (auto _ : state) {
    mark += 1.0;
    if (!scene->SendMarkedFrame(mark)) {
      state.SkipWithError("the server sent no frame");
      return;
    }
    // Until the update finds the new frame; one that finds the old one is
    // not a sample.
    for (;;) {
      if (cold) ravlo::bench::EvictCaches();
      const long long allocationsBefore = AllocationsOnThisThread();
      const auto start = Clock::now();
      const bool read = reader.UpdateOpticalData(time);
      const auto duration = Clock::now() - start;
      const long long allocated = AllocationsOnThisThread() - allocationsBefore;
      if (read && scene->MarkRead() == mark) {
        updates.Add(duration);
        allocations += allocated;
        state.SetIterationTime(std::chrono::duration<double>(duration).count());
        break;
      }
      ++staleReads;
      std::this_thread::yield();
    }
  }
  updates.Report(state, "update");
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / iterations;
  state.counters["stale_reads_per_frame"] = static_cast<double>(staleReads) / iterations;
  const RavloDataReader::DataGuard guard(reader);
  state.counters["records"] =
      static_cast<double>(reader.mSkeletonData.size() + reader.mMarkerData.size() + reader.mUnlabeledMarkerData.size());
}
BENCHMARK(BM_UpdateOpticalData)
    ->ArgNames({"long_names", "slots", "subjects", "cold"})
    ->Args({0, kUnlabeled, kSubjects, 0})
    ->Args({1, kUnlabeled, kSubjects, 0})
    ->Args({0, RavloDataReader::MAX_UNLABELED_MARKER_SLOTS, kSubjects, 0})
    ->Args({0, kUnlabeled, 1, 0})
    ->Args({0, kUnlabeled, 32, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Each cold call evicts tens of MB first: fewer calls.
BENCHMARK(BM_UpdateOpticalData)
    ->ArgNames({"long_names", "slots", "subjects", "cold"})
    ->Args({0, kUnlabeled, kSubjects, 1})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The floor of the frame update: every value of a flat frame copied into
// flat records by a precomputed index, the quaternion turned into Euler
// angles (or not), with no client, lock or lookup; the same scene sizes.
void BM_FrameCopyFloor(benchmark::State& state) {
  const bool euler = state.range(0) != 0;
  const int subjects = static_cast<int>(state.range(1));
  const bool cold = state.range(2) != 0;
  const std::size_t segments = static_cast<std::size_t>(subjects * kSegments);
  const std::size_t markers = static_cast<std::size_t>(subjects * kMarkers);
  std::vector<sdk::SegmentPose> poses(segments);
  std::vector<sdk::MarkerPosition> positions(markers + kUnlabeled);
  for (std::size_t i = 0; i < segments; ++i) {
    poses[i].Translation[0] = static_cast<double>(i);
    poses[i].Rotation[2] = std::sin(static_cast<double>(i));
    poses[i].Rotation[3] = std::cos(static_cast<double>(i));
  }
  std::vector<std::uint32_t> segmentIndexes(segments), markerIndexes(markers + kUnlabeled);
  for (std::size_t i = 0; i < segmentIndexes.size(); ++i) segmentIndexes[i] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < markerIndexes.size(); ++i) markerIndexes[i] = static_cast<std::uint32_t>(i);
  std::vector<OpticalSkeletonData> bones(segments);
  std::vector<OpticalMarkerData> points(markers + kUnlabeled);
  Durations copies;
  for (auto _ : state) {
    if (cold) ravlo::bench::EvictCaches();
    const auto start = Clock::now();
    for (std::size_t i = 0; i < segments; ++i) {
      const sdk::SegmentPose& pose = poses[segmentIndexes[i]];
      OpticalSkeletonData& bone = bones[i];
      for (int c = 0; c < 3; ++c) bone.translation[c] = pose.Translation[c];
      if (euler) {
        QuaternionToEulerXYZ(pose.Rotation, bone.rotation);
      } else {
        for (int c = 0; c < 3; ++c) bone.rotation[c] = pose.Rotation[c];
      }
      bone.occluded = pose.TranslationOccluded || pose.RotationOccluded;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const sdk::MarkerPosition& position = positions[markerIndexes[i]];
      for (int c = 0; c < 3; ++c) points[i].translation[c] = position.Translation[c];
      points[i].occluded = position.Occluded;
    }
    benchmark::ClobberMemory();
    const auto duration = Clock::now() - start;
    copies.Add(duration);
    state.SetIterationTime(std::chrono::duration<double>(duration).count());
  }
  copies.Report(state, "copy");
}
BENCHMARK(BM_FrameCopyFloor)
    ->ArgNames({"euler", "subjects", "cold"})
    ->Args({1, kSubjects, 0})
    ->Args({0, kSubjects, 0})
    ->Args({1, 1, 0})
    ->Args({1, 32, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCopyFloor)
    ->ArgNames({"euler", "subjects", "cold"})
    ->Args({1, kSubjects, 1})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The device I/O thread (this one) and evaluation (a helper) each run every
// millisecond against a server streaming at 500 Hz, while the user-interface
// thread switches data kinds over and over and reconnects every 16th round
// (a reconnect takes a second: the connect loop pauses a second per attempt).
// Every tick makes a frame update, eleven times as many as the 11 ms pacing
// of GetDataPackage lets through. Reports the frame update's and
// CopyTimecode's median, p99 and worst time, the frames read and what the
// user-interface thread got done meanwhile.
void BM_FramePathWhileSettingsChange(benchmark::State& state) {
  ReaderScene* scene = SceneOf(state, {.pacedHz = 500.0});
  if (scene == nullptr) return;
  RavloDataReader& reader = scene->reader();
  constexpr auto kTick = std::chrono::milliseconds(1);
  std::atomic<bool> done{false};
  std::atomic<long long> switches{0};
  std::atomic<long long> reconnects{0};
  std::atomic<bool> lost{false};
  std::thread userInterface([&] {
    for (long long round = 0; !done; ++round) {
      reader.EnableMarkerDataStreaming(false);
      reader.EnableMarkerDataStreaming(true);
      reader.EnableUnlabeledMarkerDataStreaming(round % 2 == 0);
      reader.EnableBoneStreaming(round % 3 != 0);
      switches += 4;
      if (round % 16 == 15) {
        reader.DisconnectFromHost();
        if (!scene->Connect()) lost = true;
        ++reconnects;
      }
    }
    reader.EnableUnlabeledMarkerDataStreaming(true);
    reader.EnableBoneStreaming(true);
  });
  Durations copies;
  std::thread evaluation([&] {
    for (auto tick = Clock::now(); !done; tick += kTick) {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(reader.CopyTimecode());
      copies.Add(Clock::now() - start);
      std::this_thread::sleep_until(tick + kTick);
    }
  });

  const FBTime time;
  Durations updates;
  long long reads = 0;
  auto tick = Clock::now();
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool read = reader.UpdateOpticalData(time);
    updates.Add(Clock::now() - start);
    reads += read ? 1 : 0;
    tick += kTick;
    std::this_thread::sleep_until(tick);
  }
  done = true;
  userInterface.join();
  evaluation.join();
  if (lost) state.SkipWithError("a reconnect failed");
  updates.Report(state, "update");
  copies.Report(state, "copy_timecode");
  state.counters["frames_read"] = static_cast<double>(reads);
  state.counters["kind_switches"] = static_cast<double>(switches.load());
  state.counters["reconnects"] = static_cast<double>(reconnects.load());
}
BENCHMARK(BM_FramePathWhileSettingsChange)->Iterations(8000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
