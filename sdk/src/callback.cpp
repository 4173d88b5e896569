/*
 * Delivers property events to pairs of owner and handler kept in a hub, which a property event
 * makes on first use. Removing a pair only marks it while a dispatch runs, and the marked entries
 * are erased once the outermost dispatch ends. Each owner keeps weak references to its hubs,
 * through which its destructor unsubscribes it.
 */
#include <algorithm>
#include <cstdio>
#include <exception>

#include "event_hub.h"
#include "fbsdk/fbcallback.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/plugin_call.h"

namespace ORSDK2015 {
namespace detail {

void EventHub::Add(ICallback* owner, FBCallback handler) {
  if (!owner || !handler) return;
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  for (const Entry& entry : mEntries) {
    // An entry marked as removed does not count as a duplicate, so a handler that is removed and
    // added again during a dispatch gets a new entry at the end.
    if (!entry.removed && entry.owner == owner && entry.handler == handler) return;
  }
  mEntries.push_back(Entry{owner, handler, false});
  mLiveCount.fetch_add(1, std::memory_order_acq_rel);
  ravlo::MutexLock ownerLock(owner->mSubscriptionsMutex);
  for (const auto& subscription : owner->mSubscriptions) {
    // One reference per hub is enough, since RemoveOwner drops all the owner's handlers: two
    // handlers on one hub make two entries but one subscription.
    if (subscription.lock().get() == this) return;
  }
  owner->mSubscriptions.push_back(weak_from_this());
}

void EventHub::Remove(ICallback* owner, FBCallback handler) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  RemoveWhereLocked(owner, &handler);
}

void EventHub::RemoveOwner(const ICallback* owner) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  RemoveWhereLocked(owner, nullptr);
}

// The caller holds mMutex. A null handler matches all of the owner's entries.
void EventHub::RemoveWhereLocked(const ICallback* owner, const FBCallback* handler) {
  for (Entry& entry : mEntries) {
    if (entry.removed || entry.owner != owner || (handler && entry.handler != *handler)) continue;
    entry.removed = true;
    mLiveCount.fetch_sub(1, std::memory_order_acq_rel);
  }
  // Erasing during a dispatch would shift the entries that Fire walks by index.
  if (mDispatchDepth == 0) CompactLocked();
}

void EventHub::CompactLocked() {
  mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(), [](const Entry& entry) { return entry.removed; }),
                 mEntries.end());
}

// The lock is held while handlers run. Being recursive, it lets a handler add, remove or fire on
// the same hub, while other threads wait. A nested Fire brings the depth to 2 and back to 1, so
// only the outer one compacts.
void EventHub::Fire(HISender sender, HKEvent event) {
  if (Count() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  ++mDispatchDepth;
  // Handlers added while this runs wait for the next event.
  const std::size_t count = mEntries.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Copied because the handler may add entries and so move the storage. The removed mark is read
    // just before each call: if the first handler removes the third, the third is not called for
    // this event.
    const Entry entry = mEntries[i];
    if (entry.removed) continue;
    try {
      (entry.owner->*entry.handler)(sender, event);
    } catch (...) {
      // A throwing handler is reported and the rest still run; the depth count below is also still
      // lowered.
      std::string library = host::LibraryOfClass(*entry.owner);
      if (library.empty()) library = "unknown library";
      const std::string thrown = host::DescribeThrown(std::current_exception());
      std::fprintf(stderr, "animhost: an event handler of %s %s\n", library.c_str(), thrown.c_str());
    }
  }
  if (--mDispatchDepth == 0) CompactLocked();
}

}  // namespace detail

ICallback::ICallback() = default;

// Subscriptions are not copied, because hub entries point at the original object; the copy
// receives no events until it is added itself.
ICallback::ICallback(const ICallback& /*other*/) : IRegister() {}

ICallback::~ICallback() {
  std::vector<std::weak_ptr<detail::EventHub>> subscriptions;
  {
    ravlo::MutexLock lock(mSubscriptionsMutex);
    // Taken out under the lock, which is released before any hub is called. Add locks the hub
    // first and then the owner, so holding the owner's lock here while waiting for a hub could
    // deadlock.
    subscriptions.swap(mSubscriptions);
  }
  for (const auto& subscription : subscriptions) {
    if (auto hub = subscription.lock()) hub->RemoveOwner(this);
  }
}

FBPropertyEvent::FBPropertyEvent() = default;

FBPropertyEvent::FBPropertyEvent(std::shared_ptr<detail::EventHub> hub) : mHub(std::move(hub)) {
  mHubPointer.store(mHub.get(), std::memory_order_release);
}

FBPropertyEvent::~FBPropertyEvent() = default;

detail::EventHub& FBPropertyEvent::HubMadeOnce() {
  if (detail::EventHub* hub = Hub()) return *hub;
  ravlo::MutexLock lock(mHubMutex);
  // Checked again under the lock, as another thread may have made the hub since the first look.
  if (!mHub) {
    mHub = std::make_shared<detail::EventHub>();
    mHubPointer.store(mHub.get(), std::memory_order_release);
  }
  return *mHub;
}

void FBPropertyEvent::Add(HICallback object, FBCallback handler) { HubMadeOnce().Add(object, handler); }

void FBPropertyEvent::Remove(HICallback object, FBCallback handler) {
  // Without a hub there is nothing to remove, so none is made.
  if (detail::EventHub* hub = Hub()) hub->Remove(object, handler);
}

int FBPropertyEvent::GetCount() const {
  const detail::EventHub* hub = Hub();
  return hub ? hub->Count() : 0;
}

void host::Access::Fire(const FBPropertyEvent& event, HISender sender, HKEvent kind) {
  if (detail::EventHub* hub = event.Hub()) hub->Fire(sender, kind);
}

}  // namespace ORSDK2015
