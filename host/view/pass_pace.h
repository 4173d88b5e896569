#pragma once
// When the view's thread should look for the next pass. Waking that thread
// from the evaluation costs the pass a system call and, on a virtual
// machine, far more to wake a sleeping core (tens of µs); so while passes
// come at a steady rate the thread wakes on its own timer a little before
// the next one is due and looks at short steps until it is there (passes
// closer than a step are looked for at every step). Passes that stop, or
// miss their time by far, leave it to wait until the evaluation wakes it.
#include <chrono>
#include <cstdint>
#include <optional>

namespace animhost::view {

class PassPace {
 public:
  using Clock = std::chrono::steady_clock;

  // The first look this early before a pass is due; then one every step,
  // until the pass is this late.
  static constexpr Clock::duration kEarly = std::chrono::microseconds(250);
  static constexpr Clock::duration kStep = std::chrono::microseconds(100);
  static constexpr Clock::duration kLate = std::chrono::milliseconds(2);
  static constexpr Clock::duration kLongestPeriod = std::chrono::seconds(1);

  // A pass (its count, when the evaluation wrote it) was taken.
  void Saw(std::uint64_t pass, Clock::time_point written);
  // When to look next, or none: wait to be woken.
  std::optional<Clock::time_point> NextLook(Clock::time_point now) const;
  // The period the passes keep, or zero while there is none.
  Clock::duration GetPeriod() const { return mPeriod; }

 private:
  std::uint64_t mPass = 0;
  Clock::time_point mWritten;
  Clock::duration mPeriod{0};
};

}  // namespace animhost::view
