/*
 * Gives models their names and parent, and keeps the scene's lists of models and namespaces. The
 * name and namespace live in ModelNaming, which the model's properties reach through accessors
 * that the FBModel constructor installs. The parent is not stored but worked out from the child
 * list that holds the model. A model joins the scene at the end of its constructor and leaves it
 * in HostDetach, which the destructor also runs. Where the scene's mutex and a model's naming
 * mutex are both held, the scene's is taken first.
 */
#include <mutex>
#include <string>
#include <string_view>

#include "component_list.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/host/access.h"
#include "identity.h"
#include "ravlo/thread_safety.h"
#include "runtime_state.h"

namespace ORSDK2015 {
namespace detail {

// A model's name, namespace and parent, behind its Name, LongName, LabelName
// and Parent properties.
class ModelNaming {
  FBModel& mModel;
  mutable ravlo::Mutex mMutex;
  std::string mNamespace GUARDED_BY(mMutex);  // empty: none
  std::string mName GUARDED_BY(mMutex);

 public:
  explicit ModelNaming(FBModel& model) : mModel(model) {}

  void SetLongName(const std::string& text) {
    // The first ":" that is not the first character ends the namespace.
    const std::size_t colon = text.find(':');
    std::string space;
    {
      ravlo::MutexLock lock(mMutex);
      // "Rig:Left:Arm" gives namespace "Rig" and name "Left:Arm". ":Arm" has its colon at 0, so
      // the whole text becomes the name and the namespace is empty.
      if (colon != std::string::npos && colon > 0) {
        mNamespace = text.substr(0, colon);
        mName = text.substr(colon + 1);
      } else {
        mNamespace.clear();
        mName = text;
      }
      // Copied out so that AddNamespace, which locks the scene, runs after mMutex is released.
      // Scene searches lock the scene first and then each model, so holding mMutex across that
      // call could deadlock.
      space = mNamespace;
    }
    if (space.empty()) return;
    if (const auto& runtime = ComponentAccess::Runtime(mModel)) runtime->Scene()->AddNamespace(space);
  }
  std::string LongName() const {
    ravlo::MutexLock lock(mMutex);
    return mNamespace.empty() ? mName : mNamespace + ":" + mName;
  }
  // Compares without building the long name: a scene search asks every model.
  bool LongNameIs(std::string_view text) const {
    ravlo::MutexLock lock(mMutex);
    if (mNamespace.empty()) return text == mName;
    // The length test comes first: it keeps the index of the colon in range and makes the three
    // parts cover the text exactly. For "Rig:Arm" that is 7 = 3 + 1 + 3, with the colon at index
    // 3.
    return text.size() == mNamespace.size() + 1 + mName.size() && text.starts_with(mNamespace) &&
           text[mNamespace.size()] == ':' && text.ends_with(mName);
  }
  std::string Namespace() const {
    ravlo::MutexLock lock(mMutex);
    return mNamespace;
  }
  // Touches this model only. NamespaceDelete calls it with the scene's mutex held, so it must not
  // call back into the scene.
  void DropNamespace() {
    ravlo::MutexLock lock(mMutex);
    mNamespace.clear();
  }

  // Reads and writes the bare name. A colon in the new value is not split off, and the namespace
  // stays as it is; LongNameAccess is the way to change both.
  class NameAccess final : public FBPropertyAccessor<FBString> {
   public:
    explicit NameAccess(ModelNaming& naming) : mNaming(naming) {}
    FBString Get() const override {
      ravlo::MutexLock lock(mNaming.mMutex);
      return FBString(mNaming.mName);
    }
    bool Set(const FBString& value) override {
      ravlo::MutexLock lock(mNaming.mMutex);
      // False reports that the value was the same and nothing was written.
      if (mNaming.mName == value.AsStdString()) return false;
      mNaming.mName = value.AsStdString();
      return true;
    }

   private:
    ModelNaming& mNaming;
  };

  // Serves both LongName and LabelName, so the two properties show the same text and a write to
  // either changes both.
  class LongNameAccess final : public FBPropertyAccessor<FBString> {
   public:
    explicit LongNameAccess(ModelNaming& naming) : mNaming(naming) {}
    FBString Get() const override { return FBString(mNaming.LongName()); }
    bool Set(const FBString& value) override {
      if (mNaming.LongName() == value.AsStdString()) return false;
      mNaming.SetLongName(value.AsStdString());
      return true;
    }

   private:
    ModelNaming& mNaming;
  };

  // Translates the Parent property into membership of a Children list, so the tree is held in one
  // place and the two views cannot disagree.
  class ParentAccess final : public FBPropertyAccessor<FBModel*> {
   public:
    explicit ParentAccess(FBModel& model) : mModel(model) {}
    FBModel* Get() const override {
      std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
      ComponentListImpl* list = ComponentAccess::ContainingList(mModel);
      // The cast requires that the list holding a model is owned by a model. A model in no list
      // has no parent.
      return list ? static_cast<FBModel*>(list->Owner()) : nullptr;
    }
    bool Set(FBModel* const& newParent) override {
      std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
      // Get locks ReferenceMutex again on the same thread, which is why the mutex has to be
      // recursive.
      FBModel* old = Get();
      if (old == newParent) return false;
      // A negative result from Add means that the model was not taken in, and is passed on as no
      // change.
      if (newParent) return newParent->Children.Add(&mModel) >= 0;
      // old cannot be null here: newParent is null and the two differ.
      old->Children.Remove(&mModel);
      return true;
    }

   private:
    FBModel& mModel;
  };

  // The accessors are members, so the pointers given to the properties stay valid exactly as long
  // as this object.
  NameAccess name{*this};
  LongNameAccess longName{*this};
  LongNameAccess labelName{*this};
  ParentAccess parent{mModel};
};

}  // namespace detail

FBSDK_DEFINE_IDENTITY(FBBox, FBComponent)
FBSDK_DEFINE_IDENTITY(FBModel, FBBox)
FBSDK_DEFINE_IDENTITY(FBModelNull, FBModel)
FBSDK_DEFINE_IDENTITY(FBModelMarker, FBModel)
FBSDK_DEFINE_IDENTITY(FBModelSkeleton, FBModel)

FBBox::FBBox(const char* name, HIObject object) : FBComponent(object) {
  host::Access::SetValue(Name, FBString(name));
  host::Access::SetValue(LongName, FBString(name));
}

// The base gets a null name because the naming state that holds the real one is built only after
// it.
FBModel::FBModel(const char* name, HIObject object)
    : FBBox(nullptr, object),
      mNaming(std::make_unique<detail::ModelNaming>(*this)),
      LabelName(this, "LabelName", FBString(), true),
      Parent(this, "Parent"),
      Children(this),
      Show(this, "Show"),
      Translation(this, "Lcl Translation"),
      Rotation(this, "Lcl Rotation") {
  mNaming->SetLongName(name ? name : "");
  host::Access::SetAccessor(Name, &mNaming->name);
  host::Access::SetAccessor(LongName, &mNaming->longName);
  host::Access::SetAccessor(LabelName, &mNaming->labelName);
  host::Access::SetAccessor(Parent, &mNaming->parent);
  // Comes last because another thread's search may read mNaming as soon as the scene lists the
  // model.
  if (const auto& runtime = detail::ComponentAccess::Runtime(*this)) runtime->Scene()->AddModel(this);
}

FBModel::~FBModel() {
  // Inside a destructor this runs FBModel's own version, even for a derived class.
  HostDetach();
  // The accessors belong to mNaming, so the properties drop them before it is destroyed.
  host::Access::SetAccessor(Name, nullptr);
  host::Access::SetAccessor(LongName, nullptr);
  host::Access::SetAccessor(LabelName, nullptr);
  host::Access::SetAccessor(Parent, nullptr);
}

void FBModel::HostDetach() {
  // Leaves the scene first, so that a search no longer finds the model while its children are
  // being released.
  if (const auto& runtime = detail::ComponentAccess::Runtime(*this)) runtime->Scene()->RemoveModel(this);
  Children.RemoveAll();
  FBBox::HostDetach();
}

FBString FBModel::GetNamespace() const { return FBString(mNaming->Namespace()); }

void FBModel::DropNamespace() { mNaming->DropNamespace(); }

FBModelNull::FBModelNull(const char* name, HIObject object) : FBModel(name, object) {}

FBModelMarker::FBModelMarker(const char* name, HIObject object)
    : FBModel(name, object), Color(this, "Color", FBColor(1.0, 1.0, 1.0)), Look(this, "Look") {}

FBModelSkeleton::FBModelSkeleton(const char* name, HIObject object) : FBModel(name, object) {}

// Matches the long name, so a model in a namespace is found as "Rig:Arm" and not as "Arm". Null
// when there is no current runtime.
FBModel* FBFindModelByLabelName(const char* labelName) {
  const auto runtime = detail::RuntimeState::Current();
  return runtime ? host::Access::FindModel(*runtime->Scene(), labelName) : nullptr;
}

std::size_t& detail::SceneSlotOf::Of(FBModel& model) { return model.mSceneSlot; }

FBScene::~FBScene() = default;

bool FBScene::NamespaceExist(const char* name) const {
  ravlo::MutexLock lock(mMutex);
  return name && mNamespaces.count(name) > 0;
}

// The models themselves stay: deleting "Rig" turns "Rig:Arm" into "Arm", which may then equal
// another model's name.
bool FBScene::NamespaceDelete(const char* name) {
  if (!name) return false;
  ravlo::MutexLock lock(mMutex);
  if (mNamespaces.erase(name) == 0) return false;
  for (FBModel* model : mModels.Slots()) {
    // Slots may hold null, hence the test. Both calls take the model's naming mutex while the
    // scene's is held.
    if (model && model->GetNamespace() == name) model->DropNamespace();
  }
  return true;
}

std::vector<FBModel*> host::Access::Models(const FBScene& scene) {
  ravlo::MutexLock lock(scene.mMutex);
  // The list is a copy but its pointers own nothing, so a model may be destroyed while the caller
  // still holds it.
  return scene.mModels.Items();
}

std::vector<std::string> host::Access::Namespaces(const FBScene& scene) {
  ravlo::MutexLock lock(scene.mMutex);
  return std::vector<std::string>(scene.mNamespaces.begin(), scene.mNamespaces.end());
}

FBModel* host::Access::FindModel(const FBScene& scene, const char* labelName) {
  return scene.FindModelByLabelName(labelName);
}

FBModel* FBScene::FindModelByLabelName(const char* labelName) const {
  if (!labelName) return nullptr;
  const std::string_view label(labelName);
  ravlo::MutexLock lock(mMutex);
  // With duplicate names, the first match in slot order is returned. The scene stays locked
  // throughout, so no model can leave the list during the search.
  for (FBModel* model : mModels.Slots()) {
    if (model && model->mNaming->LongNameIs(label)) return model;
  }
  return nullptr;
}

void FBScene::AddModel(FBModel* model) {
  ravlo::MutexLock lock(mMutex);
  mModels.Add(model);
}

void FBScene::RemoveModel(FBModel* model) {
  ravlo::MutexLock lock(mMutex);
  mModels.Remove(model);
}

// Takes no lock, unlike its neighbours: the caller must hold mMutex.
void FBScene::ClearModelsLocked() { mModels.Clear(); }

void FBScene::AddNamespace(const std::string& name) {
  ravlo::MutexLock lock(mMutex);
  // Adding a known name changes nothing. Uses are not counted, so a namespace stays listed after
  // its last model has gone.
  mNamespaces.insert(name);
}

}  // namespace ORSDK2015
