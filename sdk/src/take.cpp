/*
 * Keeps a take's animation nodes, looked up by model, property name and layer, together with its
 * layer count and current layer. GetTakeAnimation finds a node through a map and makes it on
 * request, while GetTakeAnimations lists those whose model still exists. The nodes are owned by a
 * list that only grows, and the map merely points into it. Both functions lock the take's mutex;
 * the nodes' keys share a second one.
 */
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "component_list.h"
#include "data_types.h"
#include "fbsdk/fbtake.h"
#include "fbsdk/host/take_animation.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015 {
namespace detail {

class TakeState {
 public:
  struct Animation {
    Animation(FBModel& target, const std::string& propertyName, int layerIndex, std::mutex& keysMutex)
        : property(propertyName),
          layer(layerIndex),
          node((target.LongName.Get().AsStdString() + "." + propertyName).c_str(), propertyName.c_str(), 0) {
      model.Set(&target);
      UseKeysMutex(node, keysMutex);
    }
    ComponentTracker model;  // null once the model is deleted
    const std::string property;
    const int layer;
    FBAnimationNode node;  // by value: never deleted by the host's component clean-up
  };
  using Key = std::tuple<const FBModel*, std::string, int>;

  static TakeState& Of(FBTake& take) { return *take.mState; }
  static const TakeState& Of(const FBTake& take) { return *take.mState; }

  mutable ravlo::Mutex mutex;
  // Guards the keys of every animation of the take, so that recording a
  // frame into all of them takes one lock (FBAnimationNode::KeysAdd).
  std::mutex keysMutex;
  // Declared after keysMutex, so the nodes that were given that mutex are destroyed before it.
  // Holding them by pointer keeps node addresses fixed as the list grows.
  std::vector<std::unique_ptr<Animation>> animations GUARDED_BY(mutex);  // in the order made
  // The model in a key is only an address to compare; it may belong to a model already deleted.
  std::map<Key, Animation*> byKey GUARDED_BY(mutex);
};

}  // namespace detail

FBTake::FBTake(const char* name)
    : Name(nullptr, "Name", FBString(name)),
      LocalTimeSpan(nullptr, "LocalTimeSpan"),
      ReferenceTimeSpan(nullptr, "ReferenceTimeSpan"),
      mState(std::make_unique<detail::TakeState>()) {}

FBTake::~FBTake() = default;

bool FBTake::SetCurrentLayer(int index) {
  if (index < 0 || index >= GetLayerCount()) return false;
  mCurrentLayer.store(index, std::memory_order_release);
  return true;
}

// The count before the increment is the new layer's index: with 2 layers it returns 2. The current
// layer does not change.
int FBTake::CreateNewLayer() { return mLayerCount.fetch_add(1, std::memory_order_acq_rel); }

namespace host {

int GetDataSize(std::string_view dataType) { return detail::DataSizeOf(dataType); }

FBAnimationNode* GetTakeAnimation(FBTake& take, FBModel& model, const char* property, int layer, bool make) {
  // The null check must come before the key is built, as that makes a string from property.
  if (!property || layer < 0 || layer >= take.GetLayerCount() || model.GetObjectStatus(kFBStatusDestroying)) {
    return nullptr;
  }
  auto& state = detail::TakeState::Of(take);
  ravlo::MutexLock lock(state.mutex);
  const detail::TakeState::Key key(&model, property, layer);
  if (const auto found = state.byKey.find(key); found != state.byKey.end()) {
    // A deleted model's address may have been reused by a new model.
    if (found->second->model.Get() == &model) return &found->second->node;
    // Only the map entry goes; the old node stays in the list, so pointers handed out earlier
    // remain valid while the take lives.
    state.byKey.erase(found);
  }
  if (!make) return nullptr;
  state.animations.push_back(std::make_unique<detail::TakeState::Animation>(model, property, layer, state.keysMutex));
  detail::TakeState::Animation* made = state.animations.back().get();
  // Relies on the stale entry being erased above, since emplace would keep an existing one.
  state.byKey.emplace(key, made);
  return &made->node;
}

std::vector<TakeAnimation> GetTakeAnimations(const FBTake& take) {
  const auto& state = detail::TakeState::Of(take);
  ravlo::MutexLock lock(state.mutex);
  std::vector<TakeAnimation> listed;
  for (const auto& animation : state.animations) {
    // The cast holds because the tracker is only ever set from an FBModel, in Animation's
    // constructor.
    auto* model = static_cast<FBModel*>(animation->model.Get());
    if (!model) continue;
    listed.push_back(TakeAnimation{model, animation->property, animation->layer, &animation->node});
  }
  return listed;
}

}  // namespace host
}  // namespace ORSDK2015
