// The optical device's hot paths, inside a host on a manual clock against the
// real server over loopback, with the reader's scene: 8 subjects x 60
// segments, 60 labelled markers each and 100 unlabelled slots, bound.
//   - AnimationNodeNotify over every node (1,540 node writes), warm and with
//     the caches evicted before each call, beside its floor (three doubles
//     into each of as many heap objects);
//   - DeviceIONotify with a new frame each call, the reader's frame update
//     included;
//   - the same while the host records, keying one buffered frame, for 1, 8
//     and 32 such subjects (8: 1,440 KeyAdd calls, 4,320 component keys);
//   - a 60 s take of a 240 Hz stream, every frame keyed: the worst I/O tick;
//   - binding the whole scene for the first time (rediscovery, 1,060
//     templates, 1,540 nodes, 1,069 models), and the same for 1 and 32
//     subjects and for up to 100,000 unlabelled slots;
//   - saving, then opening, a scene with the bound device.
// Counters: the median and p99 per call and the heap allocations per call on
// the calling thread after the first (global operator new is replaced).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/plugin/device_test_access.h"
#include "../../tests/plugin/reader_test_access.h"
#include "RavloMobuOpticalDevice.h"
#include "allocation_count.h"
#include "animhost/host.h"
#include "animhost/scene_document.h"
#include "cache_eviction.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/files.h"
#include "fbsdk/host/take_animation.h"
#include "ravlo/streamserver/server.h"

namespace {

using namespace ORSDK2015;
namespace ss = ravlo::streamserver;

constexpr int kSubjects = 8;
constexpr int kSegments = 60;
constexpr int kMarkers = 60;
constexpr int kUnlabeled = 100;
constexpr FBTime kTwentyMilliseconds{20 * FBTime::kTicksPerMillisecond};

// A folder of its own for the configuration and scene files, removed at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravlo-bench-device-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
  }
  ~TemporaryFolder() {
    std::error_code error;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
  }
  const std::filesystem::path& path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

// The host, the server streaming the scene and devices made from the palette.
class DeviceScene {
 public:
  DeviceScene() : mServer(ServerOptions()) {
    device_test::RegisterDeviceClass();
    animhost::HostOptions options;
    options.runtime.configFolder = mFolder.path();
    options.runtime.clock = mClock;
    // Every reopened device's Init tells what it restored: not for a benchmark's output.
    options.onNotice = [](const std::string&) {};
    mHost = std::make_unique<animhost::Host>(options);

    Stream(kSubjects, kUnlabeled);
    mReady = mServer.start().ok();
  }
  ~DeviceScene() {
    mHost.reset();
    mServer.stop();
  }

  bool ready() const { return mReady; }
  animhost::Host& host() { return *mHost; }
  host::ManualClock& clock() { return *mClock; }
  ss::StreamServer& server() { return mServer; }
  const std::filesystem::path& folder() const { return mFolder.path(); }

  // What the server streams: subjects of kSegments segments (a chain) and
  // kMarkers markers each, and unlabelled markers.
  void Stream(int subjectCount, int unlabeledCount) {
    std::vector<ss::SubjectDefinition> subjects;
    for (int s = 0; s < subjectCount; ++s) {
      ss::SubjectDefinition subject{"Subject" + std::to_string(s), {}, {}};
      for (int g = 0; g < kSegments; ++g)
        subject.segments.push_back({"Segment" + std::to_string(g), g == 0 ? "" : "Segment" + std::to_string(g - 1)});
      for (int m = 0; m < kMarkers; ++m) subject.markers.push_back("Marker" + std::to_string(m));
      subjects.push_back(std::move(subject));
    }
    mServer.scene().setSubjects(std::move(subjects));
    mServer.scene().setUnlabeledMarkers(
        std::vector<ss::Vec3>(static_cast<std::size_t>(unlabeledCount), ss::Vec3{1.0, 2.0, 3.0}));
  }

  // A device, initialised, pointed at the server with every kind on and room
  // for that many unlabelled markers, and started; null when it did not start.
  RavloSimpleDeviceOptical* StartDevice(int unlabeledSlots = kUnlabeled) {
    FBDevice* made = nullptr;
    if (!mHost->CreateDevice(device_test::kDeviceEntry, device_test::kDeviceEntry, made)) return nullptr;
    auto* device = static_cast<RavloSimpleDeviceOptical*>(made);
    RavloDataReaderTestAccess::ShortenConnectRetries(*RavloSimpleDeviceOpticalTestAccess::Reader(*device));
    mHost->DeviceOperation(*device, kOpInit);
    device->SetNetworkAddress("127.0.0.1");
    device->SetNetworkPort(std::to_string(mServer.port()).c_str());
    device->SetAxisMapping(AXIS_MAPPING_Z_UP);
    device->EnableBoneStreaming(true);
    device->EnableMarkerStreaming(true);
    device->EnableUnlabeledMarkerStreaming(true);
    device->SetUnlabeledMarkerCount(unlabeledSlots);
    std::atomic<bool> stop{false};
    std::thread pump([&] {
      while (!stop.load()) {
        mServer.sendFrame(std::chrono::milliseconds(500));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const bool started = mHost->DeviceOperation(*device, kOpStart);
    stop = true;
    pump.join();
    return started ? device : nullptr;
  }

  FBModel* NewModel(const char* name) {
    auto lock = mHost->LockScene();
    return new FBModelNull(name);
  }

  // One I/O notification 20 ms of host time after the last.
  void Notify(RavloSimpleDeviceOptical& device) {
    mClock->Advance(kTwentyMilliseconds);
    const FBTime now = mClock->Now();
    FBDeviceNotifyInfo info(now, now);
    device.DeviceIONotify(kIOPlayModeRead, info);
  }

 private:
  static ss::ServerOptions ServerOptions() {
    ss::ServerOptions options;
    options.port = 0;
    options.paced = false;
    return options;
  }

  TemporaryFolder mFolder;
  std::shared_ptr<host::ManualClock> mClock = std::make_shared<host::ManualClock>();
  ss::StreamServer mServer;
  std::unique_ptr<animhost::Host> mHost;
  bool mReady = false;
};

DeviceScene& Scene() {
  static DeviceScene scene;
  return scene;
}

// A device of the scene, bound, that has read a frame; null when it could
// not be set up.
RavloSimpleDeviceOptical* BoundDevice() {
  static RavloSimpleDeviceOptical* device = [] {
    DeviceScene& scene = Scene();
    if (!scene.ready()) return static_cast<RavloSimpleDeviceOptical*>(nullptr);
    RavloSimpleDeviceOptical* started = scene.StartDevice();
    if (!started || !scene.host().Bind(*started, *started->mRootTemplate, scene.NewModel("Actors"))) return started;
    const kLongLong before = host::Access::SamplesReceived(*started);
    for (int tick = 0; tick < 4 && host::Access::SamplesReceived(*started) == before; ++tick) scene.Notify(*started);
    return host::Access::SamplesReceived(*started) > before ? started : nullptr;
  }();
  return device;
}

RavloSimpleDeviceOptical* BoundDeviceOrSkip(benchmark::State& state) {
  RavloSimpleDeviceOptical* device = BoundDevice();
  if (!device) state.SkipWithError("the device did not start, bind or read its first frame");
  return device;
}

// Keeps per-call times and reports their median and the allocations per call.
class Measure {
 public:
  explicit Measure(std::size_t capacity) { mMicroseconds.reserve(capacity); }
  template <class Call>
  void Time(Call call) {
    const long long allocations = AllocationsOnThisThread();
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto stop = std::chrono::steady_clock::now();
    mAllocations += AllocationsOnThisThread() - allocations;
    if (mMicroseconds.size() < mMicroseconds.capacity())
      mMicroseconds.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  // Counters "<name>_median" and "<name>_p99" (microseconds divided by unit)
  // and "<name>_allocs_per_call".
  void Report(benchmark::State& state, const std::string& name, double unit = 1.0) {
    std::sort(mMicroseconds.begin(), mMicroseconds.end());
    const auto at = [&](std::size_t percent) {
      return mMicroseconds.empty() ? 0.0 : mMicroseconds[(mMicroseconds.size() - 1) * percent / 100] / unit;
    };
    state.counters[name + "_median"] = at(50);
    state.counters[name + "_p99"] = at(99);
    state.counters[name + "_allocs_per_call"] =
        static_cast<double>(mAllocations) / static_cast<double>(std::max<std::size_t>(mMicroseconds.size(), 1));
  }

 private:
  std::vector<double> mMicroseconds;
  long long mAllocations = 0;
};

void BM_AnimationNodeNotify(benchmark::State& state) {
  RavloSimpleDeviceOptical* device = BoundDeviceOrSkip(state);
  if (!device) return;
  const bool cold = state.range(0) != 0;
  FBEvaluateInfo info;
  device->AnimationNodeNotify(nullptr, &info);
  Measure measure(1 << 20);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      ravlo::bench::EvictCaches();
      state.ResumeTiming();
    }
    measure.Time([&] { benchmark::DoNotOptimize(device->AnimationNodeNotify(nullptr, &info)); });
  }
  measure.Report(state, "us");
  state.counters["nodes"] = static_cast<double>(host::Access::OutputNodeCount(*device));
}
BENCHMARK(BM_AnimationNodeNotify)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationNodeNotify)->ArgName("cold")->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The floor of a node pass: three doubles written into each of as many
// separately allocated objects of a node's size as the scene has nodes.
void BM_NodePassFloor(benchmark::State& state) {
  RavloSimpleDeviceOptical* device = BoundDeviceOrSkip(state);
  if (!device) return;
  const bool cold = state.range(0) != 0;
  struct HeapNode {
    double value[3];
    unsigned char rest[sizeof(FBAnimationNode) - 3 * sizeof(double)];
  };
  std::vector<std::unique_ptr<HeapNode>> nodes;
  for (int i = 0; i < host::Access::OutputNodeCount(*device); ++i) nodes.push_back(std::make_unique<HeapNode>());
  const double values[3] = {1.0, 2.0, 3.0};
  Measure measure(1 << 20);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      ravlo::bench::EvictCaches();
      state.ResumeTiming();
    }
    measure.Time([&] {
      for (const auto& node : nodes) std::copy(values, values + 3, node->value);
      benchmark::ClobberMemory();
    });
  }
  measure.Report(state, "us");
  state.counters["nodes"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_NodePassFloor)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodePassFloor)->ArgName("cold")->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_DeviceIONotifyWithAFrame(benchmark::State& state) {
  RavloSimpleDeviceOptical* device = BoundDeviceOrSkip(state);
  if (!device) return;
  DeviceScene& scene = Scene();
  Measure measure(1 << 20);
  const kLongLong before = host::Access::SamplesReceived(*device);
  RavloDataReader& reader = *RavloSimpleDeviceOpticalTestAccess::Reader(*device);
  long long newFrames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A frame the device has not read yet, there before the call.
    const std::optional<std::uint64_t> sent = scene.server().sendFrame(std::chrono::milliseconds(500));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool arrived = false;
    while (sent && !arrived && std::chrono::steady_clock::now() < deadline) {
      arrived = RavloDataReaderTestAccess::WithClient(reader, [&](RavloDataStreamSDK::CPP::Client& client) {
        client.GetFrame();
        return client.GetFrameNumber().FrameNumber >= *sent;
      });
    }
    newFrames += arrived ? 1 : 0;
    scene.clock().Advance(kTwentyMilliseconds);
    const FBTime now = scene.clock().Now();
    FBDeviceNotifyInfo info(now, now);
    state.ResumeTiming();
    measure.Time([&] { device->DeviceIONotify(kIOPlayModeRead, info); });
  }
  measure.Report(state, "us");
  const double calls = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["frames_per_call"] = static_cast<double>(host::Access::SamplesReceived(*device) - before) / calls;
  state.counters["new_frames_per_call"] = static_cast<double>(newFrames) / calls;
}
BENCHMARK(BM_DeviceIONotifyWithAFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

constexpr FBTime kOneMillisecond{FBTime::kTicksPerMillisecond};

// The server sends a frame, and the device's client has it in its buffer.
bool SendBufferedFrame(DeviceScene& scene, RavloSimpleDeviceOptical& device) {
  if (!scene.server().sendFrame()) return false;
  RavloDataReader& reader = *RavloSimpleDeviceOpticalTestAccess::Reader(device);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    const bool buffered = RavloDataReaderTestAccess::WithClient(
        reader, [](RavloDataStreamSDK::CPP::Client& client) { return client.GetBufferedFrameCount().Count > 0; });
    if (buffered) return true;
  }
  return false;
}

// The take's component keys; cleared afterwards when asked.
long long TakeComponentKeys(FBTake& take, bool clear) {
  long long keys = 0;
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    for (int c = 0; c < animation.animation->GetDataSize(); ++c) {
      keys += animation.animation->GetFCurve(c)->GetKeyCount();
      if (clear) animation.animation->GetFCurve(c)->KeysClear();
    }
  }
  return keys;
}

// One I/O notification that keys the frame the client buffered, of
// range(0) subjects (each 60 bones and 60 labelled markers: 540 component
// keys), on a device of their own. The curves get room for every key first:
// what is left is the device's own. A millisecond of host time a
// notification, so that the paced live read (every 12th) leaves the median.
void BM_DeviceIONotifyRecordingAFrame(benchmark::State& state) {
  const int subjects = static_cast<int>(state.range(0));
  DeviceScene& scene = Scene();
  if (!scene.ready()) {
    state.SkipWithError("the server did not start");
    return;
  }
  scene.Stream(subjects, kUnlabeled);
  animhost::Host& host = scene.host();
  RavloSimpleDeviceOptical* device = scene.StartDevice();
  if (!device || !host.Bind(*device, *device->mRootTemplate, scene.NewModel("Recorded"))) {
    state.SkipWithError("the device did not start or bind");
    scene.Stream(kSubjects, kUnlabeled);
    return;
  }
  device->RecordMode = true;
  host.Record();
  host.Play();
  const int room = static_cast<int>(state.max_iterations) + 8;
  FBTake& take = *host.GetRuntime().GetCurrentTake();
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    for (int c = 0; c < animation.animation->GetDataSize(); ++c) animation.animation->GetFCurve(c)->Reserve(room);
  }
  scene.Notify(*device);
  const long long before = TakeComponentKeys(take, false);
  Measure measure(static_cast<std::size_t>(room));
  for (auto _ : state) {
    state.PauseTiming();
    if (!SendBufferedFrame(scene, *device)) {
      state.SkipWithError("a frame did not reach the client");
      break;
    }
    scene.clock().Advance(kOneMillisecond);
    const FBTime now = scene.clock().Now();
    FBDeviceNotifyInfo info(now, now);
    state.ResumeTiming();
    measure.Time([&] { device->DeviceIONotify(kIOPlayModeRead, info); });
  }
  host.Stop();
  measure.Report(state, "us");
  const long long keys = TakeComponentKeys(take, true) - before;
  state.counters["subjects"] = subjects;
  state.counters["frames_keyed"] = static_cast<double>(device->GetTakeFrames());
  state.counters["component_keys_per_frame"] =
      static_cast<double>(keys) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  host.DeviceOperation(*device, kOpStop);
  host.DeviceOperation(*device, kOpDone);
  host.DeleteDevice(*device);
  scene.Stream(kSubjects, kUnlabeled);
}
BENCHMARK(BM_DeviceIONotifyRecordingAFrame)->Arg(1)->Arg(8)->Arg(32)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// What the calling thread used: CPU time, page faults, and involuntary
// context switches (the thread put off its core).
struct ThreadUsage {
  double cpuMicroseconds = 0.0;
  long pageFaults = 0;
  long preempted = 0;

  static ThreadUsage Now() {
    ThreadUsage now;
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    now.cpuMicroseconds = static_cast<double>(cpu.tv_sec) * 1e6 + static_cast<double>(cpu.tv_nsec) / 1e3;
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    now.pageFaults = usage.ru_minflt + usage.ru_majflt;
    now.preempted = usage.ru_nivcsw;
    return now;
  }
  ThreadUsage operator-(const ThreadUsage& earlier) const {
    return {cpuMicroseconds - earlier.cpuMicroseconds, pageFaults - earlier.pageFaults, preempted - earlier.preempted};
  }
};

// A 60 s take of the scene from a 240 Hz stream: an I/O notification every
// millisecond of host time, a frame every 1/240 s, every frame keyed.
// Reports the worst notification, the median of those that keyed a frame,
// and the heap allocations per frame on the I/O thread, the curves' own
// growth included (their keys go in chunks).
void BM_Take60sAt240Hz(benchmark::State& state) {
  RavloSimpleDeviceOptical* device = BoundDeviceOrSkip(state);
  if (!device) return;
  DeviceScene& scene = Scene();
  animhost::Host& host = scene.host();
  constexpr int kRate = 240;
  constexpr int kSeconds = 60;
  for (auto _ : state) {
    device->RecordMode = true;
    host.Record();
    host.Play();
    scene.Notify(*device);
    std::vector<double> keying;
    keying.reserve(kRate * kSeconds);
    double worst = 0.0, worstCpu = 0.0;
    int worstFrame = 0;
    ThreadUsage worstTick;
    const host::KeyRoomFigures roomsBefore = host::GetKeyRoomFigures();
    int ticksOver1ms = 0;
    long long allocations = 0;
    int sent = 0;
    for (int tick = 1; tick <= kSeconds * 1000; ++tick) {
      const bool frameDue = sent < tick * kRate / 1000;
      if (frameDue) {
        if (!SendBufferedFrame(scene, *device)) {
          state.SkipWithError("a frame did not reach the client");
          return;
        }
        ++sent;
      }
      scene.clock().Advance(kOneMillisecond);
      const FBTime now = scene.clock().Now();
      FBDeviceNotifyInfo info(now, now);
      const long long allocated = AllocationsOnThisThread();
      const ThreadUsage before = ThreadUsage::Now();
      const auto start = std::chrono::steady_clock::now();
      device->DeviceIONotify(kIOPlayModeRead, info);
      const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      const ThreadUsage spent = ThreadUsage::Now() - before;
      allocations += AllocationsOnThisThread() - allocated;
      if (took > worst) {
        worst = took;
        worstFrame = sent;
        worstTick = spent;
      }
      worstCpu = std::max(worstCpu, spent.cpuMicroseconds);
      ticksOver1ms += took > 1000.0 ? 1 : 0;
      if (frameDue) keying.push_back(took);
    }
    host.Stop();
    const host::KeyRoomFigures rooms = host::GetKeyRoomFigures();
    std::nth_element(keying.begin(), keying.begin() + static_cast<long>(keying.size() / 2), keying.end());
    state.counters["worst_tick_us"] = worst;
    // What the worst tick was: its own work (thread CPU time), page faults,
    // or the thread put off the core by others (involuntary switches).
    state.counters["worst_tick_cpu_us"] = worstTick.cpuMicroseconds;
    state.counters["worst_tick_page_faults"] = static_cast<double>(worstTick.pageFaults);
    state.counters["worst_tick_preempted"] = static_cast<double>(worstTick.preempted);
    state.counters["worst_tick_frame"] = worstFrame;
    state.counters["most_cpu_in_a_tick_us"] = worstCpu;
    state.counters["ticks_over_1ms"] = ticksOver1ms;
    state.counters["median_keying_tick_us"] = keying.empty() ? 0.0 : keying[keying.size() / 2];
    state.counters["frames_sent"] = sent;
    state.counters["frames_keyed"] = static_cast<double>(device->GetTakeFrames());
    state.counters["frames_missing"] = static_cast<double>(device->GetTakeFramesMissing());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / std::max(sent, 1);
    // Chunks whose room came from the heap: no touched block was ready.
    state.counters["chunks_from_heap"] = static_cast<double>(rooms.roomsFromHeap - roomsBefore.roomsFromHeap);
    TakeComponentKeys(*host.GetRuntime().GetCurrentTake(), true);
    device->RecordMode = false;
  }
}
BENCHMARK(BM_Take60sAt240Hz)->Iterations(1)->Unit(benchmark::kSecond);

// Binds a new device to a new model each round while the server streams
// that scene; the scene of the other benchmarks comes back afterwards.
void MeasureFirstBindings(benchmark::State& state, int subjects, int unlabeledStreamed, int unlabeledSlots) {
  DeviceScene& scene = Scene();
  if (!scene.ready()) {
    state.SkipWithError("the server did not start");
    return;
  }
  scene.Stream(subjects, unlabeledStreamed);
  Measure measure(64);
  Measure teardown(64);
  std::size_t models = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RavloSimpleDeviceOptical* device = scene.StartDevice(unlabeledSlots);
    if (!device) {
      state.SkipWithError("the device did not start");
      break;
    }
    FBModel* model = scene.NewModel("Binding");
    const std::size_t before = host::Access::Models(scene.host().GetRuntime().GetScene()).size();
    state.ResumeTiming();
    measure.Time([&] { scene.host().Bind(*device, *device->mRootTemplate, model); });
    state.PauseTiming();
    models = host::Access::Models(scene.host().GetRuntime().GetScene()).size() - before;
    // Stopping and removing the device takes down every template, node and
    // model that the binding made.
    teardown.Time([&] {
      scene.host().DeviceOperation(*device, kOpStop);
      scene.host().DeviceOperation(*device, kOpDone);
      scene.host().DeleteDevice(*device);
    });
    state.ResumeTiming();
  }
  scene.Stream(kSubjects, kUnlabeled);
  measure.Report(state, "ms", 1000.0);
  teardown.Report(state, "teardown_ms", 1000.0);
  state.counters["models_made"] = static_cast<double>(models);
}

// Argument: the subjects streamed, each as the others' (60 segments, 60 markers).
void BM_FirstBinding(benchmark::State& state) {
  MeasureFirstBindings(state, static_cast<int>(state.range(0)), kUnlabeled, kUnlabeled);
}
BENCHMARK(BM_FirstBinding)->Arg(1)->Arg(8)->Arg(32)->Iterations(12)->Unit(benchmark::kMillisecond);

// Argument: the device's unlabelled slots, for 10 unlabelled markers streamed
// beside the subjects; every slot gets a template, a node and a model.
void BM_FirstBindingUnlabeledSlots(benchmark::State& state) {
  MeasureFirstBindings(state, kSubjects, 10, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_FirstBindingUnlabeledSlots)
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The values a scene file holds: the device record's and the models'.
std::size_t StoredValues(const std::filesystem::path& path) {
  std::string text;
  animhost::SceneDocument document;
  if (!host::ReadFile(path, animhost::SceneDocument::kMaxFileBytes, text) ||
      !animhost::SceneDocument::Parse(text, path.string(), document))
    return 0;
  std::size_t values = 0;
  for (const animhost::SceneDeviceEntry& device : document.devices) {
    for (const animhost::SceneRecordEntry& record : device.records) {
      for (const auto& field : host::Access::Record(record.record).fields) values += field.values.size();
    }
  }
  for (const animhost::SceneModelEntry& model : document.models) {
    values += 9;  // kind, name, parent, show, translation, rotation
    if (model.kind == animhost::SceneModelKind::kMarker) values += 4;  // colour, look
  }
  return values;
}

void BM_SaveThenOpen(benchmark::State& state) {
  RavloSimpleDeviceOptical* device = BoundDeviceOrSkip(state);
  if (!device) return;
  DeviceScene& scene = Scene();
  const std::filesystem::path path = scene.folder() / "bench-scene.json";
  Measure saveAndOpen(64);
  Measure init(64);
  for (auto _ : state) {
    saveAndOpen.Time([&] {
      if (!scene.host().Save(path) || !scene.host().Open(path)) state.SkipWithError("the scene did not save or open");
    });
    // The next round saves the reopened device, restored from the scene.
    FBDevice* reopened = scene.host().GetDevices().front();
    init.Time([&] { scene.host().DeviceOperation(*reopened, kOpInit); });
  }
  saveAndOpen.Report(state, "save_open_ms", 1000.0);
  init.Report(state, "reopened_init_ms", 1000.0);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["stored_values"] = static_cast<double>(StoredValues(path));
}
// Last: it replaces the scene that the benchmarks above use.
BENCHMARK(BM_SaveThenOpen)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
