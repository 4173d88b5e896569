#include "pass_pace.h"

namespace animhost::view {

void PassPace::Saw(std::uint64_t pass, Clock::time_point written) {
  const std::uint64_t passes = pass - mPass;
  const bool follows = mPass != 0 && pass > mPass && passes <= 4;
  const Clock::duration interval = follows ? (written - mWritten) / static_cast<int>(passes) : Clock::duration{0};
  mPass = pass;
  mWritten = written;
  if (interval <= Clock::duration{0} || interval > kLongestPeriod) {
    mPeriod = Clock::duration{0};
  } else if (mPeriod == Clock::duration{0}) {
    mPeriod = interval;
  } else if (interval < mPeriod / 2 || interval > mPeriod * 2) {
    // A pause, or the rate changed: the next interval tells the pace.
    mPeriod = Clock::duration{0};
  } else {
    // Smoothed, so that one pass late or early moves the next look little.
    mPeriod += (interval - mPeriod) / 8;
  }
}

std::optional<PassPace::Clock::time_point> PassPace::NextLook(Clock::time_point now) const {
  if (mPeriod == Clock::duration{0}) return std::nullopt;
  const Clock::time_point due = mWritten + mPeriod;
  if (now < due - kEarly) return due - kEarly;
  if (now < due + kLate) return now + kStep;
  return std::nullopt;
}

}  // namespace animhost::view
