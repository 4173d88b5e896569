#pragma once
// What the scene document's reader and writer both check, so that whatever
// is written reads back.
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "animhost/scene_document.h"
#include "fbsdk/host/take_animation.h"
#include "json_place.h"

namespace animhost {

inline constexpr const char* kModelKindNames[] = {"model", "null", "marker", "skeleton"};
inline constexpr const char* kModelDepthExpected = "a parent at most 1000 levels below the scene root";
inline constexpr const char* kLayerCountExpected = "a layer count, 1 to 256";
static_assert(SceneDocument::kMaxModelDepth == 1000 && SceneDocument::kMaxLayers == 256);

inline bool ModelKindFromName(std::string_view name, SceneModelKind& kind) {
  for (int k = 0; k < 4; ++k) {
    if (name == kModelKindNames[k]) {
      kind = static_cast<SceneModelKind>(k);
      return true;
    }
  }
  return false;
}

inline std::string CurveCountExpected(int components, const std::string& property) {
  return std::to_string(components) + " curve" + (components == 1 ? "" : "s") + " for a property of type \"" +
         property + "\"";
}

// The times of a curve's keys as a file holds them: the first time, then
// runs of equal steps to the next key.
struct KeyTimes {
  struct Run {
    long long step;  // positive
    long long count;
  };
  bool hasKeys = false;
  long long first = 0;
  long long last = 0;
  std::size_t keys = 0;
  std::vector<Run> runs;

  void Start(long long time) {
    hasKeys = true;
    first = last = time;
    keys = 1;
  }
  // False when the keys would go past the last time there is.
  bool Add(Run run) {
    long long span = 0;
    if (__builtin_mul_overflow(run.step, run.count, &span) || __builtin_add_overflow(last, span, &last) ||
        __builtin_add_overflow(keys, static_cast<std::size_t>(run.count), &keys)) {
      return false;
    }
    runs.push_back(run);
    return true;
  }
  std::size_t Count() const { return keys; }
  template <class Each>
  void ForEach(Each&& each) const {
    if (!hasKeys) return;
    long long time = first;
    each(time);
    for (const Run& run : runs) {
      for (long long i = 0; i < run.count; ++i) each(time += run.step);
    }
  }
};

// A take's layers and animations: layers and models that exist, the right
// number of curves, one animation per model, property and layer.
inline void CheckTake(const SceneTakeEntry& take, const JsonPlace& at, int modelCount) {
  if (take.layerCount < 1 || take.layerCount > SceneDocument::kMaxLayers) {
    FailAt(at.Member("layers"), kLayerCountExpected);
  }
  if (take.currentLayer < 0 || take.currentLayer >= take.layerCount) {
    FailAt(at.Member("currentLayer"), "a layer of the take");
  }
  const JsonPlace animations = at.Member("animations");
  std::set<std::tuple<int, int, std::string_view>> seen;
  for (std::size_t a = 0; a < take.animations.size(); ++a) {
    const SceneAnimationEntry& animation = take.animations[a];
    const JsonPlace animationAt = animations.Element(a);
    if (animation.model < 0 || animation.model >= modelCount)
      FailAt(animationAt.Member("model"), "the index of a model");
    if (animation.property.empty()) FailAt(animationAt.Member("property"), "a property name");
    if (animation.layer < 0 || animation.layer >= take.layerCount) {
      FailAt(animationAt.Member("layer"), "a layer of the take");
    }
    const int components = ORSDK2015::host::GetDataSize(animation.property);
    if (static_cast<int>(animation.curves.size()) != components) {
      FailAt(animationAt.Member("curves"), CurveCountExpected(components, animation.property));
    }
    if (!seen.emplace(animation.model, animation.layer, animation.property).second) {
      FailAt(animationAt, "one animation per model, property and layer");
    }
  }
}

}  // namespace animhost
