/*
 * Passes the values of each host pass to a reader without making either side wait for the other.
 * The writer fills the mBack slot between BeginPass and EndPass, the reader holds mFront, and the
 * two trade slots through the atomic mMiddle, whose kFresh bit marks a pass not yet taken. A
 * reader with nothing to take calls Park before it waits on mWake, and EndPass wakes it.
 */
#include "live_tap.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <unordered_map>

#include "view_messages.h"

using namespace ORSDK2015;

namespace animhost::view {

// A non-blocking eventfd lets ClearWake return at once when no wake-up is pending.
LiveTap::LiveTap(char up) : mWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), mUp(up == 'z' ? 'z' : 'y') {}

LiveTap::~LiveTap() {
  if (mWake >= 0) close(mWake);
}

FBVector3d* LiveTap::BeginPass(host::Runtime& runtime, std::span<const TappedValue> table, std::uint64_t tableVersion) {
  // Null means that nobody watches, and there is no storage to fill for this pass.
  if (mWatchers.load(std::memory_order_relaxed) <= 0) return nullptr;
  const char up = mUp.load(std::memory_order_relaxed);
  if (!mStructure || tableVersion != mTableVersion || up != mStructure->up) {
    // The scene changed: where each model's values are in the table.
    std::unordered_map<const FBModel*, int> translations, rotations;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].property == TappedValue::Property::kTranslation) translations[table[i].model] = static_cast<int>(i);
      if (table[i].property == TappedValue::Property::kRotation) rotations[table[i].model] = static_cast<int>(i);
    }
    const ValuePlace place = [&](const FBModel& model, bool rotation) {
      const auto& places = rotation ? rotations : translations;
      // The answer is the value's index in the table, or -1 for a model without that value.
      const auto found = places.find(&model);
      return found == places.end() ? -1 : found->second;
    };
    mStructure =
        std::make_shared<const ViewStructure>(BuildViewStructure(runtime.GetScene(), place, mNextStructureId++, up));
    mTableVersion = tableVersion;
  }
  PassSnapshot& slot = mSlots[mBack];
  // Slots take turns, so this one may still hold an older structure. Each keeps its own shared
  // reference, and a reader's values stay paired with the structure they were written for after a
  // rebuild.
  if (slot.structure != mStructure) slot.structure = mStructure;
  if (slot.values.size() != table.size()) slot.values.resize(table.size());
  return slot.values.data();
}

void LiveTap::EndPass(FBTime localTime) {
  PassSnapshot& slot = mSlots[mBack];
  slot.localSeconds = localTime.GetSecondDouble();
  slot.wallMilliseconds = WallMilliseconds();
  slot.written = std::chrono::steady_clock::now();
  slot.pass = ++mPasses;
  // Sequentially consistent with Park: either the reader sees this pass or
  // this pass sees the reader parked.
  mBack = mMiddle.exchange(mBack | kFresh, std::memory_order_seq_cst) & ~kFresh;
  // The plain load spares the exchange when no reader is parked; the exchange clears the flag, so
  // one parking causes at most one write.
  if (mParked.load(std::memory_order_seq_cst) && mParked.exchange(false, std::memory_order_acq_rel)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(mWake, &one, sizeof one);
  }
}

// True means the reader may wait on mWake; false means a pass is ready and should be taken first.
bool LiveTap::Park() {
  mParked.store(true, std::memory_order_seq_cst);
  if (!(mMiddle.load(std::memory_order_seq_cst) & kFresh)) return true;
  // A wake-up that a pass may have sent meanwhile only makes a later wait
  // return at once.
  mParked.store(false, std::memory_order_relaxed);
  return false;
}

void LiveTap::ClearWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(mWake, &count, sizeof count);
}

// Gives the slot of the previous call back to the writer, so the pointer from that call must not
// be used any more. Passes that ended between two calls are skipped in favour of the latest.
const PassSnapshot* LiveTap::TakeNewest() {
  if (!(mMiddle.load(std::memory_order_acquire) & kFresh)) return nullptr;
  mFront = mMiddle.exchange(mFront, std::memory_order_acq_rel) & ~kFresh;
  return &mSlots[mFront];
}

}  // namespace animhost::view
