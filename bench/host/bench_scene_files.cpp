// Scene files at capture scale:
// - reading and writing the text of scenes of 10,000, 100,000 and 1,000,000
//   models (time should grow with the size, no faster);
// - tearing down a scene of 2,500 to 20,000 models, as Open does to the
//   scene it replaces;
// - saving and opening a scene of 10,000 models;
// - saving and opening a 60 s take of the capture scene (8 subjects of 60
//   segments, 2,880 curves at 120 Hz), its size a key on disk, and the
//   longest that evaluation waits while it is saved.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "animhost/scene_document.h"
#include "capture_scene.h"

namespace {

using namespace ORSDK2015;
using bench_scene::CaptureScene;

// Rigs of 60 models (a skeleton whose bones branch in two, and markers on
// them) with full-precision values, as a capture session saves them.
animhost::SceneDocument DocumentOf(int models) {
  animhost::SceneDocument document;
  document.models.reserve(static_cast<std::size_t>(models));
  for (int i = 0; i < models; ++i) {
    const int rig = i / 60, bone = i % 60;
    animhost::SceneModelEntry model;
    model.kind = bone % 4 == 3 ? animhost::SceneModelKind::kMarker : animhost::SceneModelKind::kSkeleton;
    model.name = "Actor" + std::to_string(rig) + ":Bone" + std::to_string(bone);
    model.parent = bone == 0 ? -1 : rig * 60 + (bone - 1) / 2;
    model.show = true;
    model.translation = FBVector3d(std::sin(i) * 100.0, std::cos(i) * 50.0, i * 0.001);
    model.rotation = FBVector3d(std::sin(i * 0.5) * 180.0, 0.0, 90.0);
    document.models.push_back(std::move(model));
  }
  return document;
}

const std::string& TextOf(int models) {
  static std::map<int, std::string> texts;
  std::string& text = texts[models];
  if (text.empty() && !DocumentOf(models).ToText(text)) std::abort();
  return text;
}

void DocumentRead(benchmark::State& state) {
  const std::string& text = TextOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    animhost::SceneDocument document;
    if (!animhost::SceneDocument::Parse(text, "bench.json", document)) std::abort();
    benchmark::DoNotOptimize(document.models.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["models"] = static_cast<double>(state.range(0));
}
BENCHMARK(DocumentRead)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void DocumentWrite(benchmark::State& state) {
  const animhost::SceneDocument document = DocumentOf(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    if (!document.ToText(text)) std::abort();
    bytes = text.size();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["models"] = static_cast<double>(state.range(0));
}
BENCHMARK(DocumentWrite)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A runtime whose scene has the models, in rigs as above, destroyed.
void SceneTeardown(benchmark::State& state) {
  bench_scene::Folder folder;
  for (auto _ : state) {
    state.PauseTiming();
    host::RuntimeOptions options;
    options.configFolder = folder.path();
    options.clock = std::make_shared<host::ManualClock>();
    auto runtime = std::make_unique<host::Runtime>(options);
    std::vector<FBModel*> models;
    for (int i = 0; i < state.range(0); ++i) {
      const int bone = i % 60;
      models.push_back(
          new FBModelSkeleton(("Actor" + std::to_string(i / 60) + ":Bone" + std::to_string(bone)).c_str()));
      if (bone > 0) models[static_cast<std::size_t>(i / 60 * 60 + (bone - 1) / 2)]->Children.Add(models.back());
    }
    state.ResumeTiming();
    runtime.reset();
  }
  state.counters["models"] = static_cast<double>(state.range(0));
}
BENCHMARK(SceneTeardown)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// The capture scene with props beside it, 10,000 models in all: one save and
// one open of what was saved (which tears down the scene it replaces).
void SaveAndOpen10000Models(benchmark::State& state) {
  CaptureScene scene(8, 60, 10'000 - 8 * 61);
  scene.Run(0.1);
  const auto path = scene.GetFolder() / "scene.json";
  for (auto _ : state) {
    if (!scene.GetHost().Save(path)) std::abort();
    animhost::SceneFileReport opened;
    if (!scene.GetHost().Open(path, &opened) || opened.models != 10'000) std::abort();
  }
  state.counters["models"] = 10'000;
}
BENCHMARK(SaveAndOpen10000Models)->Unit(benchmark::kMillisecond);

// The capture scene with a take of 60 s, recorded once for the benchmarks below.
CaptureScene& SceneWithATake() {
  static CaptureScene* scene = [] {
    auto* made = new CaptureScene(8, 60);
    made->Run(0.1);
    made->Record(60.0);
    return made;
  }();
  return *scene;
}

void SaveTake60s(benchmark::State& state) {
  CaptureScene& scene = SceneWithATake();
  const auto path = scene.GetFolder() / "take.json";
  animhost::SceneFileReport saved;
  for (auto _ : state) {
    if (!scene.GetHost().Save(path, &saved)) std::abort();
  }
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["keys"] = static_cast<double>(saved.keys);
  state.counters["component_keys"] = static_cast<double>(saved.keys * 3);
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["bytes_per_key"] = bytes / static_cast<double>(saved.keys);
}
BENCHMARK(SaveTake60s)->Unit(benchmark::kMillisecond);

void OpenTake60s(benchmark::State& state) {
  CaptureScene& scene = SceneWithATake();
  const auto path = scene.GetFolder() / "take.json";
  if (!std::filesystem::exists(path) && !scene.GetHost().Save(path)) std::abort();
  animhost::SceneFileReport opened;
  for (auto _ : state) {
    const host::Status status = scene.GetHost().Open(path, &opened);
    if (!status) {
      std::fprintf(stderr, "%s\n", status.message().c_str());
      std::abort();
    }
  }
  state.counters["keys"] = static_cast<double>(opened.keys);
}
BENCHMARK(OpenTake60s)->Unit(benchmark::kMillisecond);

// Evaluation runs on its own thread, as often as it can, while the take is
// saved: the longest evaluation (waiting for the scene lock included).
void EvaluationWhileSavingTake60s(benchmark::State& state) {
  CaptureScene& scene = SceneWithATake();
  animhost::Host& host = scene.GetHost();
  const auto path = scene.GetFolder() / "take-evaluated.json";
  double longest = 0.0;
  for (auto _ : state) {
    std::atomic<bool> saving{true};
    std::thread evaluation([&] {
      while (saving.load()) {
        const auto start = std::chrono::steady_clock::now();
        host.RunEvaluation();
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
    });
    if (!host.Save(path)) std::abort();
    saving = false;
    evaluation.join();
  }
  state.counters["longest_evaluation_ms"] = longest * 1e3;
}
BENCHMARK(EvaluationWhileSavingTake60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
