// Prints, as JSON, where a saved take puts every joint and marker at three of
// its key times (a quarter, half and three quarters through), worked out from
// the keys alone: the browser test compares the page's drawing with it.
//   view_take_values SCENE PLUGIN_DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "animhost/host.h"
#include "animhost/plugin_folder.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/take_animation.h"

using namespace ORSDK2015;

namespace {

using Vector = FBVector3d;

// Turns v about one axis (0 X, 1 Y, 2 Z) by degrees.
Vector Turn(const Vector& v, int axis, double degrees) {
  const double radians = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  // The other two axes are taken in cyclic order, which keeps the turn right-handed for each axis:
  // about Z, a is X and b is Y, so 90 degrees takes (1, 0, 0) to (0, 1, 0).
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  Vector out = v;
  out[a] = c * v[a] - s * v[b];
  out[b] = s * v[a] + c * v[b];
  return out;
}

// Euler XYZ: about X first, then Y, then Z.
Vector Rotate(const Vector& v, const Vector& euler) {
  return Turn(Turn(Turn(v, 0, euler[0]), 1, euler[1]), 2, euler[2]);
}

// Holds each key's value until the next key, with no interpolation: keys of 5 at 1 s and 8 at 2 s
// give 5 at 1.5 s and 8 at 2 s. A time before the first key gets that key's value; a missing or
// empty curve gives held.
double ValueAt(const FBFCurve* curve, FBTime time, double held) {
  if (!curve) return held;
  double value = held;
  bool first = true;
  for (const FBFCurveKey& key : curve->GetKeys()) {
    if (first || key.time <= time) value = key.value;
    first = false;
    // Stopping here relies on the keys being in ascending time order.
    if (key.time > time) break;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: view_take_values SCENE PLUGIN_DIR\n");
    return 2;
  }
  animhost::PluginFolderReport plugins;
  if (const auto loaded = animhost::LoadPluginFolder(argv[2], plugins); !loaded) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 1;
  }
  animhost::Host host;
  if (const auto opened = host.Open(argv[1]); !opened) {
    std::fprintf(stderr, "%s\n", opened.message().c_str());
    return 1;
  }
  // Held until main returns, as everything below reads the scene's models directly.
  auto lock = host.LockScene();
  FBTake& take = *host.GetRuntime().GetCurrentTake();
  std::map<std::pair<const FBModel*, std::string>, const FBAnimationNode*> animations;
  std::vector<FBTime> times;
  for (const auto& animation : host::GetTakeAnimations(take)) {
    // Only layer 0 counts, both for the values and for the choice of times.
    if (animation.layer != 0) continue;
    animations[{animation.model, animation.property}] = animation.animation;
    for (int c = 0; c < 3; ++c) {
      if (const FBFCurve* curve = animation.animation->GetFCurve(c)) {
        for (const FBFCurveKey& key : curve->GetKeys()) times.push_back(key.time);
      }
    }
  }
  // Curves often share key times, and unique drops only adjacent duplicates, so the sort must come
  // first.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // Four distinct times are the fewest that give three different picks after the first: indices 1,
  // 2 and 3.
  if (times.size() < 4) {
    std::fprintf(stderr, "the take has too few keys\n");
    return 1;
  }
  const FBTime chosen[3] = {times[times.size() / 4], times[times.size() / 2], times[times.size() * 3 / 4]};
  // Falls back to the model's held value for the whole property when it has no animation, and per
  // component when just that curve is missing.
  const auto local = [&](const FBModel& model, const char* property, const Vector& held, FBTime time) {
    const auto found = animations.find({&model, property});
    if (found == animations.end()) return held;
    Vector value;
    for (int c = 0; c < 3; ++c) value[c] = ValueAt(found->second->GetFCurve(c), time, held[c]);
    return value;
  };
  // Times are printed as seconds from the earliest key, not as take times.
  std::printf("{\"times\":[%.9f,%.9f,%.9f],\"points\":{", (chosen[0] - times.front()).GetSecondDouble(),
              (chosen[1] - times.front()).GetSecondDouble(), (chosen[2] - times.front()).GetSecondDouble());
  bool firstPoint = true;
  for (FBModel* model : host::Access::Models(host.GetRuntime().GetScene())) {
    // Other models get no point of their own but still count as parents in the walk below.
    if (!model->Is(FBModelSkeleton::TypeInfo) && !model->Is(FBModelMarker::TypeInfo)) continue;
    std::printf("%s\"%s\":[", firstPoint ? "" : ",", model->LongName.Get().AsStdString().c_str());
    firstPoint = false;
    for (int t = 0; t < 3; ++t) {
      // From the model up to its root: each parent turns and moves what is below it.
      Vector place = local(*model, "Lcl Translation", model->Translation.Get(), chosen[t]);
      for (const FBModel* parent = model->Parent.Get(); parent; parent = parent->Parent.Get()) {
        // Turn before moving: with a parent at (10, 0, 0) turned 90 about Z, a child at (5, 0, 0)
        // becomes (0, 5, 0), then (10, 5, 0). The model's own rotation is left out because it
        // moves only its children.
        place = Rotate(place, local(*parent, "Lcl Rotation", parent->Rotation.Get(), chosen[t]));
        const Vector offset = local(*parent, "Lcl Translation", parent->Translation.Get(), chosen[t]);
        for (int c = 0; c < 3; ++c) place[c] += offset[c];
      }
      std::printf("%s[%.6f,%.6f,%.6f]", t ? "," : "", place[0], place[1], place[2]);
    }
    std::printf("]");
  }
  std::printf("}}\n");
  return 0;
}
