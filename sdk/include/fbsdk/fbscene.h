#pragma once
// The scene of a host runtime: its models and namespaces. Reached through
// FBSystem::Scene. Thread-safe.
#include <set>
#include <string>
#include <vector>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/slot_list.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015 {

class FBModel;

namespace detail {
class RuntimeState;
class ModelNaming;
// A model's index in its scene's list.
struct SceneSlotOf {
  static std::size_t& Of(FBModel& model);
};
}  // namespace detail
namespace host {
struct Access;
}

class FBSDK_API FBScene {
 public:
  FBScene(const FBScene&) = delete;
  FBScene& operator=(const FBScene&) = delete;
  ~FBScene();

  // A namespace exists from the first model named into it until it is deleted;
  // it outlives its models.
  bool NamespaceExist(const char* name) const;
  // Deletes the namespace; models still in it keep their names without the
  // namespace part. False when it did not exist.
  bool NamespaceDelete(const char* name);

 private:
  friend struct host::Access;  // lists the models and namespaces
  friend class detail::RuntimeState;
  friend class FBModel;
  friend class detail::ModelNaming;
  FBScene() = default;
  void AddModel(FBModel* model);
  void RemoveModel(FBModel* model);
  void AddNamespace(const std::string& name);
  FBModel* FindModelByLabelName(const char* labelName) const;

  // Empties the scene's model list at once.
  void ClearModelsLocked() REQUIRES(mMutex);

  mutable ravlo::Mutex mMutex;
  // In creation order, so that one leaves a scene of any size at once.
  host::SlotList<FBModel, detail::SceneSlotOf> mModels GUARDED_BY(mMutex);
  std::set<std::string> mNamespaces GUARDED_BY(mMutex);
};

}  // namespace ORSDK2015
