#pragma once
// Callbacks and events: a handler is a member function of an ICallback object,
// registered on an event with Add and unregistered with Remove.
#include <atomic>
#include <memory>
#include <vector>

#include "fbsdk/fbsdk_export.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015 {

namespace detail {
class EventHub;
}
namespace host {
struct Access;
}

// Anything that can send an event.
class IRegister {
 public:
  virtual ~IRegister() = default;
};
typedef IRegister* HISender;

// What an event carries: its kind.
enum FBEventType { kFBEventChange = 0, kFBEventUIIdle = 1, kFBEventClick = 2 };

class KEventBase {
 public:
  explicit KEventBase(FBEventType type = kFBEventChange) : mType(type) {}
  FBEventType GetType() const { return mType; }

 private:
  FBEventType mType;
};
typedef KEventBase* HKEvent;

// An object whose member functions can be event handlers. Destroying it
// removes its handlers from every event they were added to; an object whose
// events may fire on another thread must remove its handlers before it is
// destroyed (for instance in FBDestroy).
class FBSDK_API ICallback : public IRegister {
 public:
  ICallback();
  ICallback(const ICallback&);  // a copy starts without registrations
  ICallback& operator=(const ICallback&) { return *this; }
  ~ICallback() override;

 private:
  friend class detail::EventHub;
  ravlo::Mutex mSubscriptionsMutex;
  std::vector<std::weak_ptr<detail::EventHub>> mSubscriptions GUARDED_BY(mSubscriptionsMutex);
};
typedef ICallback* HICallback;

// A handler: void Class::Handler(HISender, HKEvent), cast to this type, as in
// static_cast<FBCallback>(&MyLayout::EventUIIdle).
typedef void (ICallback::*FBCallback)(HISender sender, HKEvent event);

// An event that handlers subscribe to. Thread-safe: Add, Remove and Fire may be
// called from any thread. Handlers run on the thread that fires, one event at a
// time, in the order they were added. A handler may add and remove handlers;
// Remove called on another thread while the event fires waits until it is done,
// so that a removed handler is never called afterwards.
class FBSDK_API FBPropertyEvent {
 public:
  FBPropertyEvent();
  // Shares the handlers of an event that the host owns.
  explicit FBPropertyEvent(std::shared_ptr<detail::EventHub> hub);
  FBPropertyEvent(const FBPropertyEvent&) = delete;
  FBPropertyEvent& operator=(const FBPropertyEvent&) = delete;
  ~FBPropertyEvent();

  // Adding the same object and handler twice registers it once.
  void Add(HICallback object, FBCallback handler);
  void Remove(HICallback object, FBCallback handler);
  int GetCount() const;

 private:
  friend struct host::Access;  // fires the event
  // The handler list; null until the first Add, since most events of a scene
  // (one per property) never get a handler.
  detail::EventHub* Hub() const { return mHubPointer.load(std::memory_order_acquire); }
  detail::EventHub& HubMadeOnce();

  ravlo::Mutex mHubMutex;
  std::shared_ptr<detail::EventHub> mHub GUARDED_BY(mHubMutex);  // set once
  std::atomic<detail::EventHub*> mHubPointer{nullptr};           // mHub.get(), read without the lock
};

// The host's user-interface idle event (FBSystem::OnUIIdle).
class FBSDK_API FBPropertyEventUIIdle : public FBPropertyEvent {
 public:
  using FBPropertyEvent::FBPropertyEvent;
};

}  // namespace ORSDK2015
