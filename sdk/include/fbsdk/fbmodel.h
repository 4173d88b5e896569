#pragma once
// Scene models. A model's long name is "namespace:name": the first ":" (not at
// the start) separates the namespace from the name, and naming a model with a
// namespace creates that namespace in the scene. The label name is the long
// name. Models are added to the scene of their runtime when constructed and
// leave it when deleted (FBDelete); their children are then left at the scene
// root, not deleted.
#include <memory>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbpropertylist.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class ModelNaming;
struct SceneSlotOf;
}  // namespace detail

// An object of the scene that a user sees; base of models and devices.
class FBSDK_API FBBox : public FBComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBBox(const char* name, HIObject object = nullptr);
};

class FBSDK_API FBModel : public FBBox {
 private:
  std::unique_ptr<detail::ModelNaming> mNaming;
  friend struct detail::SceneSlotOf;
  std::size_t mSceneSlot = static_cast<std::size_t>(-1);  // guarded by the scene's lock

  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBModel(const char* name, HIObject object = nullptr);
  ~FBModel() override;

  FBPropertyString LabelName;  // read-only: the long name
  FBPropertyModel Parent;      // setting it adds the model to that parent's children (null: scene root)
  FBPropertyListModel Children;
  FBPropertyBool Show;             // "Show", false until set
  FBPropertyVector3d Translation;  // "Lcl Translation": local, in scene units
  FBPropertyVector3d Rotation;     // "Lcl Rotation": local Euler angles, degrees, order XYZ

  // The namespace part of the long name, empty when there is none.
  FBString GetNamespace() const;

 protected:
  void HostDetach() override;

 private:
  friend class FBScene;
  void DropNamespace();
};

class FBSDK_API FBModelNull : public FBModel {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBModelNull(const char* name, HIObject object = nullptr);
};

class FBSDK_API FBModelMarker : public FBModel {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBModelMarker(const char* name, HIObject object = nullptr);

  FBPropertyColor Color;  // "Color", white until set
  FBPropertyInt Look;     // "Look": drawing style, 0 sphere, 1 cross, 2 box
};

class FBSDK_API FBModelSkeleton : public FBModel {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBModelSkeleton(const char* name, HIObject object = nullptr);
};

// The first model of the current runtime's scene, in creation order, whose
// label name equals the text; null when there is none or no runtime is
// current. Linear in the number of models.
FBSDK_API FBModel* FBFindModelByLabelName(const char* labelName);

}  // namespace ORSDK2015
