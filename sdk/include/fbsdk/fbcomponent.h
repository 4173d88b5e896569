#pragma once
// The root of the host object classes: FBPlug (class identity) and
// FBComponent (host objects with a handle, properties and a life cycle).
//
// Class identity: every class has a static TypeInfo, drawn from the
// process-wide counter FBPlug::mGlobalTypeInfo when its library loads, and the
// virtual ClassName, GetTypeId and Is. Is(id) is true for the class's own id
// and those of its bases.
//
// Life cycle: a component belongs to the host runtime that was current when it
// was constructed (host/runtime.h). One created with new goes through the
// component allocator, which marks it as allocated (mAllocated); FBDelete then
// calls FBDestroy, removes the object from every host list and object
// property that refers to it, and deletes it (its event handlers go with it).
// Components constructed by value are never deleted by the host: FBDelete
// only detaches them. A heap component is released either with FBDelete or
// with delete, never both; one still alive when its runtime is destroyed is
// deleted then.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "fbsdk/fbcallback.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbstring.h"

namespace ORSDK2015 {

// The host's handle of an object; opaque to plug-ins.
class IObject;
typedef IObject* HIObject;

namespace detail {
class RuntimeState;
class ComponentListImpl;
class ComponentTracker;
struct ComponentAccess;
struct RuntimeSlotOf;
}  // namespace detail
namespace host {
struct Access;
}

// Object-status flags of a component (GetObjectStatus).
enum FBObjectStatus {
  kFBStatusNone = 0,
  kFBStatusCreating = 1,     // being created by the host
  kFBStatusStoring = 2,      // being saved into a scene file
  kFBStatusMerging = 4,      // being merged into the scene from a file
  kFBStatusDestroying = 8,   // FBDelete has begun
  kFBStatusRetrieving = 16,  // being read back from a scene file
};

// Declares the identity members of a host class.
#define FBSDK_CLASS_IDENTITY()            \
 public:                                  \
  static int TypeInfo;                    \
  const char* ClassName() const override; \
  int GetTypeId() const override;         \
  bool Is(int typeId) const override;

class FBSDK_API FBPlug : public ICallback {
 public:
  // The next type id to hand out. Each library takes its classes' ids from it
  // while it loads (TypeInfo = mGlobalTypeInfo++), so no two classes of one
  // process share an id. Written only by library load-time initialisers.
  static int mGlobalTypeInfo;
  static int TypeInfo;

  FBPlug() = default;
  ~FBPlug() override = default;
  virtual const char* ClassName() const;
  virtual int GetTypeId() const;
  virtual bool Is(int typeId) const;
};

class FBSDK_API FBComponent : public FBPlug {
 private:
  friend struct detail::ComponentAccess;
  friend struct host::Access;  // sets the object status
  std::shared_ptr<detail::RuntimeState> mRuntime;
  std::vector<FBProperty*> mProperties;  // written during construction only
  std::atomic<int> mObjectStatus{kFBStatusNone};
  // Guarded by the host's reference lock.
  detail::ComponentListImpl* mContainingList = nullptr;
  std::size_t mListSlot = 0;  // where it was last seen in mContainingList: a hint
  std::vector<detail::ComponentTracker*> mTrackers;
  friend struct detail::RuntimeSlotOf;
  std::size_t mRuntimeSlot = static_cast<std::size_t>(-1);  // guarded by the runtime's lock

 public:
  FBSDK_CLASS_IDENTITY()

  // The object argument exists for the host's constructors; every component
  // gets a handle of its own.
  explicit FBComponent(HIObject object = nullptr);
  FBComponent(const FBComponent&) = delete;
  FBComponent& operator=(const FBComponent&) = delete;
  ~FBComponent() override;

  // The host component allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;
  static void operator delete(void* memory, std::size_t size) noexcept;

  // Called by the host once after construction; true means usable.
  virtual bool FBCreate();
  // Called by FBDelete before the object is taken down.
  virtual bool FBDestroy();
  // Destroys the object (see the life cycle above). Safe to call once only;
  // later calls do nothing. When FBDestroy throws, the object is still taken
  // down and the exception passed on.
  virtual void FBDelete();

  HIObject GetHIObject() const;
  // Set by the host alone (host/access.h).
  bool GetObjectStatus(FBObjectStatus status) const;

  // Properties by name (for example "Lcl Translation"), null when absent.
  FBProperty* PropertyFind(const char* name) const;
  int GetPropertyCount() const { return static_cast<int>(mProperties.size()); }
  FBProperty* GetProperty(int index) const;

  FBPropertyString Name;
  FBPropertyString LongName;  // the name unless set otherwise; models: "namespace:name"

  // True when the host deletes the object in FBDelete: set by the component
  // allocator, and by creators for the objects they allocate.
  bool mAllocated = false;
  // The registered class name that ties the object to its registry entries
  // ("FbxStorable/Device" and "UI_Associated_ClassName"); set by creators.
  FBString mRegisteredClassName;

 protected:
  // Removes the object from the host's lists and references; FBDelete calls it
  // before deletion and destructors call it. Overrides call the base.
  virtual void HostDetach();
};

// The component that a handle stands for, null when the handle is null or its
// object no longer exists. create is accepted and ignored: the host never
// makes objects here.
FBSDK_API FBComponent* FBGetFBObject(HIObject object, bool create = false);

}  // namespace ORSDK2015
