#pragma once
// The evaluation's hand-off to the view: each pass's values go into one of
// three slots (a triple buffer), so that the evaluation never waits for the
// view's thread and that thread always takes the newest pass, never a queue.
// While no page watches, a pass costs one atomic load. The reader looks for
// passes when it expects them (pass_pace.h); a pass wakes it, with a system
// call, only while it is parked.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "animhost/evaluation_tap.h"
#include "view_structure.h"

namespace animhost::view {

struct PassSnapshot {
  std::shared_ptr<const ViewStructure> structure;
  std::vector<ORSDK2015::FBVector3d> values;      // in the evaluation's table order
  double localSeconds = 0.0;                      // the host's local time of the pass
  double wallMilliseconds = 0.0;                  // the real time the pass wrote its values (since 1970)
  std::chrono::steady_clock::time_point written;  // the same, on the steady clock
  std::uint64_t pass = 0;                         // counts passes handed over
};

class LiveTap final : public EvaluationTap {
 public:
  // up: the scene's up axis, 'y' or 'z'.
  explicit LiveTap(char up);
  // Any thread: the next pass sends the structure again with this axis.
  void SetUp(char up) { mUp.store(up == 'z' ? 'z' : 'y', std::memory_order_relaxed); }
  LiveTap(const LiveTap&) = delete;
  LiveTap& operator=(const LiveTap&) = delete;
  ~LiveTap() override;

  // Evaluation thread (EvaluationTap).
  ORSDK2015::FBVector3d* BeginPass(ORSDK2015::host::Runtime& runtime, std::span<const TappedValue> table,
                                   std::uint64_t tableVersion) override;
  void EndPass(ORSDK2015::FBTime localTime) override;

  // Any thread: how many pages watch; with none the passes are skipped.
  void AddWatcher() { mWatchers.fetch_add(1, std::memory_order_relaxed); }
  void RemoveWatcher() { mWatchers.fetch_sub(1, std::memory_order_relaxed); }

  // The reader (one thread). Park before waiting for the descriptor: false
  // when a pass came meanwhile, to be taken instead. The descriptor becomes
  // readable when a pass comes after Park; ClearWake after it did.
  bool Park();
  int GetWakeDescriptor() const { return mWake; }
  void ClearWake();
  // The newest pass handed over, or null when none came since the last call.
  // It stays the reader's until the next call.
  const PassSnapshot* TakeNewest();

 private:
  static constexpr unsigned kFresh = 4;  // set on mMiddle when it holds a pass not taken yet

  PassSnapshot mSlots[3];
  unsigned mBack = 0;                // the writer's
  std::atomic<unsigned> mMiddle{1};  // the slot handed over, with kFresh
  unsigned mFront = 2;               // the reader's
  std::atomic<int> mWatchers{0};
  std::atomic<bool> mParked{false};
  const int mWake;  // an eventfd
  std::atomic<char> mUp;
  // The writer's: the structure of the current table.
  std::shared_ptr<const ViewStructure> mStructure;
  std::uint64_t mTableVersion = 0;
  std::uint32_t mNextStructureId = 1;
  std::uint64_t mPasses = 0;
};

}  // namespace animhost::view
