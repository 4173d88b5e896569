/*
 * Keeps list membership and tracked references consistent with the components they point at. Both
 * links are stored at both ends: a list holds its items and an item knows its list and slot, while
 * a tracker holds its target and the target holds its trackers. The two ends change together under
 * the one reference lock, and each change then raises a process-wide structure counter. The
 * property list classes at the end are typed fronts that forward to ComponentListImpl. Nothing
 * here owns or deletes a component.
 */
#include "component_list.h"

#include <algorithm>

#include "fbsdk/fbanimation.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/runtime.h"

namespace ORSDK2015 {
namespace detail {

// Recursive because Remove holds it while calling Find and RemoveAt, which lock it again.
std::recursive_mutex& ReferenceMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

namespace {
std::atomic<std::uint64_t>& StructureVersion() {
  static std::atomic<std::uint64_t> version{0};
  return version;
}
}  // namespace

// Called after the change it counts, so a reader that sees the new number through
// GetStructureVersion also sees that change.
void StructureChanged() { StructureVersion().fetch_add(1, std::memory_order_acq_rel); }

// Items can outlive the list; without this their containing-list pointers would refer to a
// destroyed list.
ComponentListImpl::~ComponentListImpl() { RemoveAll(); }

// Walks up from the owner through lists of this same kind. With B in A's list and C in B's, adding
// A to C's list visits C, B and A, and is refused. A component added to its own list is refused at
// the first step.
bool ComponentListImpl::WouldCycleLocked(const FBComponent* component) const {
  if (mKind != ListKind::kModelChildren && mKind != ListKind::kTemplateChildren) return false;
  for (FBComponent* ancestor = mOwner; ancestor;) {
    if (ancestor == component) return true;
    ComponentListImpl* list = ComponentAccess::ContainingList(*ancestor);
    ancestor = list && list->mKind == mKind ? list->mOwner : nullptr;
  }
  return false;
}

int ComponentListImpl::Add(FBComponent* component) {
  if (!component || component->GetObjectStatus(kFBStatusDestroying)) return -1;
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  ComponentListImpl*& containing = ComponentAccess::ContainingList(*component);
  // A component is in one list at most, so only its own list needs a search.
  if (containing == this) return Find(component);
  // Tested before the erase, so a refused component keeps its place in the old list. The erase in
  // turn comes before the slot is overwritten, because the old list looks the item up by that
  // slot.
  if (WouldCycleLocked(component)) return -1;
  if (containing) containing->EraseLocked(component);
  containing = this;
  ComponentAccess::ListSlot(*component) = mItems.size();
  mItems.push_back(component);
  StructureChanged();
  return static_cast<int>(mItems.size()) - 1;
}

int ComponentListImpl::Remove(FBComponent* component) {
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  const int index = Find(component);
  if (index >= 0) RemoveAt(index);
  return index;
}

void ComponentListImpl::RemoveAt(int index) {
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  if (index < 0 || index >= static_cast<int>(mItems.size())) return;
  FBComponent* component = mItems[static_cast<std::size_t>(index)];
  ComponentAccess::ContainingList(*component) = nullptr;
  // Items behind the removed one keep slots that are now one too high; IndexOfLocked corrects each
  // when it is next looked up.
  mItems.erase(mItems.begin() + index);
  StructureChanged();
}

void ComponentListImpl::RemoveAll() {
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  if (mItems.empty()) return;
  for (FBComponent* component : mItems) ComponentAccess::ContainingList(*component) = nullptr;
  mItems.clear();
  StructureChanged();
}

int ComponentListImpl::Find(const FBComponent* component) const {
  if (!component) return -1;
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  // A component is in one list at most and knows which.
  auto& item = const_cast<FBComponent&>(*component);
  if (ComponentAccess::ContainingList(item) != this) return -1;
  const std::size_t index = IndexOfLocked(item);
  return index == mItems.size() ? -1 : static_cast<int>(index);
}

std::size_t ComponentListImpl::IndexOfLocked(FBComponent& component) const {
  std::size_t& slot = ComponentAccess::ListSlot(component);
  // With A, B, C in slots 0, 1, 2, removing A leaves C with slot 2 in a list of size 2. This test
  // then fails, the search below finds C at 1, and 1 is stored for next time.
  if (slot < mItems.size() && mItems[slot] == &component) return slot;
  // Items only ever move towards the front (items before them leave).
  const auto hint = mItems.begin() + static_cast<long>(std::min(slot, mItems.size()));
  auto found = std::find(mItems.begin(), hint, &component);
  // std::find returns the end of its range, here hint, when nothing matches. A miss in both halves
  // yields mItems.size(), which callers read as "not found".
  if (found == hint) found = std::find(hint, mItems.end(), &component);
  slot = static_cast<std::size_t>(found - mItems.begin());
  return slot;
}

FBComponent* ComponentListImpl::At(int index) const {
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  if (index < 0 || index >= static_cast<int>(mItems.size())) return nullptr;
  return mItems[static_cast<std::size_t>(index)];
}

int ComponentListImpl::Count() const {
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  return static_cast<int>(mItems.size());
}

// Leaves the component's containing-list pointer as it is: Add overwrites it and DetachReferences
// clears it straight afterwards.
void ComponentListImpl::EraseLocked(FBComponent* component) {
  const std::size_t index = IndexOfLocked(*component);
  if (index == mItems.size()) return;
  mItems.erase(mItems.begin() + static_cast<long>(index));
  StructureChanged();
}

bool ComponentTracker::Set(FBComponent* target) {
  if (target && target->GetObjectStatus(kFBStatusDestroying)) target = nullptr;
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  FBComponent* old = mTarget.load(std::memory_order_relaxed);
  if (old == target) return false;
  if (old) {
    auto& trackers = ComponentAccess::Trackers(*old);
    trackers.erase(std::remove(trackers.begin(), trackers.end(), this), trackers.end());
  }
  // The target must know this tracker for DetachReferences to null it. The old target was made to
  // forget it above, since it would otherwise clear a tracker that has moved on or been destroyed.
  if (target) ComponentAccess::Trackers(*target).push_back(this);
  mTarget.store(target, std::memory_order_release);
  StructureChanged();
  return true;
}

void ComponentAccess::DetachReferences(FBComponent& component) {
  std::lock_guard<std::recursive_mutex> lock(ReferenceMutex());
  if (component.mContainingList) {
    component.mContainingList->EraseLocked(&component);
    component.mContainingList = nullptr;
  }
  // TargetGoneLocked only stores null; Set(nullptr) would erase from the very vector being walked
  // here.
  for (ComponentTracker* tracker : component.mTrackers) tracker->TargetGoneLocked();
  component.mTrackers.clear();
  StructureChanged();
}

}  // namespace detail

namespace host {

std::uint64_t GetStructureVersion() { return detail::StructureVersion().load(std::memory_order_acquire); }

}  // namespace host

FBPropertyBasicList::FBPropertyBasicList(FBComponent* owner, detail::ListKind kind)
    : mImpl(std::make_unique<detail::ComponentListImpl>(owner, kind)) {}

FBPropertyBasicList::~FBPropertyBasicList() = default;

int FBPropertyBasicList::GetCount() const { return mImpl->Count(); }

void FBPropertyBasicList::RemoveAt(int index) { mImpl->RemoveAt(index); }

void FBPropertyBasicList::RemoveAll() { mImpl->RemoveAll(); }

int FBPropertyListComponentBase::Find(const FBComponent* component) const { return mImpl->Find(component); }

int FBPropertyListComponentBase::Remove(FBComponent* component) { return mImpl->Remove(component); }

int FBPropertyListComponentBase::AddComponent(FBComponent* component) { return mImpl->Add(component); }

FBComponent* FBPropertyListComponentBase::ComponentAt(int index) const { return mImpl->At(index); }

FBPropertyListModel::FBPropertyListModel(FBComponent* owner)
    : FBPropertyListComponentBase(owner, detail::ListKind::kModelChildren) {}

int FBPropertyListModel::Add(FBModel* model) { return AddComponent(model); }

// An index out of range gives null, as from At. The downcast relies on the list being filled
// through Add, which takes an FBModel.
FBModel* FBPropertyListModel::operator[](int index) const { return static_cast<FBModel*>(ComponentAt(index)); }

FBPropertyListModelTemplate::FBPropertyListModelTemplate(FBComponent* owner, detail::ListKind kind)
    : FBPropertyListComponentBase(owner, kind) {}

int FBPropertyListModelTemplate::Add(FBModelTemplate* modelTemplate) { return AddComponent(modelTemplate); }

FBModelTemplate* FBPropertyListModelTemplate::operator[](int index) const {
  return static_cast<FBModelTemplate*>(ComponentAt(index));
}

FBPropertyListModelTemplateBinding::FBPropertyListModelTemplateBinding(FBComponent* owner)
    : FBPropertyListComponentBase(owner, detail::ListKind::kTemplateBindings) {}

int FBPropertyListModelTemplateBinding::Add(FBAnimationNode* node) { return AddComponent(node); }

FBAnimationNode* FBPropertyListModelTemplateBinding::operator[](int index) const {
  return static_cast<FBAnimationNode*>(ComponentAt(index));
}

}  // namespace ORSDK2015
