#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "component_list.h"
#include "fbsdk/fbcomponent.h"
#include "fbsdk/host/access.h"
#include "identity.h"
#include "pointer_set.h"
#include "runtime_state.h"

namespace ORSDK2015 {
namespace {

// The allocation that the component allocator handed out last on this thread
// and that no component constructor has claimed yet.
thread_local std::uintptr_t tPendingBegin = 0;
thread_local std::uintptr_t tPendingEnd = 0;

bool ClaimPendingAllocation(const void* object) {
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  // A range is tested because the FBComponent part need not start at the allocation's first byte.
  // With a block of 200 bytes at 1000, addresses 1000 to 1199 match.
  if (address < tPendingBegin || address >= tPendingEnd) return false;
  // One claim per allocation: a component that is a member of a derived class lies in the same
  // range but is constructed later, and must not pass for an allocation of its own.
  tPendingBegin = tPendingEnd = 0;
  return true;
}

// Every component alive in the process, so that handles can be checked.
struct LiveComponents {
  ravlo::Mutex mutex;
  detail::PointerSet components GUARDED_BY(mutex);
};
LiveComponents& Live() {
  // Never destroyed: components that statics of the program hold go at exit,
  // after this would be gone.
  static LiveComponents* const live = new LiveComponents();
  return *live;
}

}  // namespace

const char* FBPlug::ClassName() const { return "FBPlug"; }
int FBPlug::GetTypeId() const { return FBPlug::TypeInfo; }
bool FBPlug::Is(int typeId) const { return typeId == FBPlug::TypeInfo; }

FBSDK_DEFINE_IDENTITY(FBComponent, FBPlug)

FBComponent::FBComponent(HIObject /*object*/)
    : mRuntime(detail::RuntimeState::Current()), Name(this, "Name"), LongName(this, "LongName") {
  mAllocated = ClaimPendingAllocation(this);
  {
    ravlo::MutexLock lock(Live().mutex);
    Live().components.Insert(this);
  }
  if (mRuntime) mRuntime->AddComponent(this);
}

FBComponent::~FBComponent() {
  detail::ComponentAccess::DetachReferences(*this);
  if (mRuntime) mRuntime->RemoveComponent(this);
  ravlo::MutexLock lock(Live().mutex);
  Live().components.Erase(this);
}

void* FBComponent::operator new(std::size_t size) {
  void* memory = ::operator new(size);
  tPendingBegin = reinterpret_cast<std::uintptr_t>(memory);
  tPendingEnd = tPendingBegin + size;
  return memory;
}

void FBComponent::operator delete(void* memory) noexcept { ::operator delete(memory); }

// Unsized, so that compilers without sized deallocation build it too.
void FBComponent::operator delete(void* memory, std::size_t /*size*/) noexcept { ::operator delete(memory); }

bool FBComponent::FBCreate() { return true; }

bool FBComponent::FBDestroy() { return true; }

void FBComponent::FBDelete() {
  // fetch_or returns the earlier bits, so just the first call goes on, and a call made from within
  // FBDestroy returns at once. From here lists and trackers also refuse the component as a new
  // target.
  const int before = mObjectStatus.fetch_or(kFBStatusDestroying, std::memory_order_acq_rel);
  if (before & kFBStatusDestroying) return;
  // A plug-in's FBDestroy that throws still leaves no object behind in the
  // host's lists; the exception goes on to the caller.
  std::exception_ptr thrown;
  try {
    FBDestroy();
  } catch (...) {
    thrown = std::current_exception();
  }
  HostDetach();
  // No member may be touched after this; the rethrow below uses a local. A component that did not
  // claim an allocation is detached but its storage stays with its holder.
  if (mAllocated) delete this;
  if (thrown) std::rethrow_exception(thrown);
}

void FBComponent::HostDetach() { detail::ComponentAccess::DetachReferences(*this); }

HIObject FBComponent::GetHIObject() const { return reinterpret_cast<HIObject>(const_cast<FBComponent*>(this)); }

bool FBComponent::GetObjectStatus(FBObjectStatus status) const {
  return (mObjectStatus.load(std::memory_order_acquire) & status) != 0;
}

void host::Access::SetObjectStatus(FBComponent& component, FBObjectStatus status, bool on) {
  if (on) {
    component.mObjectStatus.fetch_or(status, std::memory_order_acq_rel);
  } else {
    component.mObjectStatus.fetch_and(~static_cast<int>(status), std::memory_order_acq_rel);
  }
}

FBProperty* FBComponent::PropertyFind(const char* name) const {
  if (!name) return nullptr;
  for (FBProperty* property : mProperties) {
    if (std::strcmp(property->GetName(), name) == 0) return property;
  }
  return nullptr;
}

FBProperty* FBComponent::GetProperty(int index) const {
  if (index < 0 || index >= GetPropertyCount()) return nullptr;
  return mProperties[static_cast<std::size_t>(index)];
}

FBComponent* FBGetFBObject(HIObject object, bool /*create*/) {
  if (!object) return nullptr;
  auto* component = reinterpret_cast<FBComponent*>(object);
  ravlo::MutexLock lock(Live().mutex);
  return Live().components.Contains(component) ? component : nullptr;
}

}  // namespace ORSDK2015
