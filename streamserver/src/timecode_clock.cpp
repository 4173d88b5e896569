/*
 * Converts between timecodes and plain frame counts since midnight, and advances a start value by
 * counting. TimecodeClock::set() stores the start as a count; at() adds the timecode frames
 * elapsed since then and converts back, so the carries, the day wrap and the drop-frame numbering
 * all sit in countToTimecode().
 */
#include "timecode_clock.h"

#include <cmath>

namespace ravlo::streamserver {

using protocol::Timecode;
using protocol::TimecodeStandard;

namespace {
// Drop-frame: frame numbers 0 and 1 are skipped at every minute but each tenth.
constexpr std::int64_t kDropFramesPerMinute = 30 * 60 - 2;
// 10 * 1798 + 2 = 17982: the tenth minute keeps its two numbers.
constexpr std::int64_t kDropFramesPerTenMinutes = 10 * kDropFramesPerMinute + 2;
}  // namespace

int nominalRate(TimecodeStandard standard) {
  switch (standard) {
    case TimecodeStandard::Pal:
      return 25;
    case TimecodeStandard::Ntsc:
    case TimecodeStandard::NtscDrop:
      return 30;
    case TimecodeStandard::Film:
      return 24;
    case TimecodeStandard::None:
      break;
  }
  return 0;
}

double realRate(TimecodeStandard standard) {
  // Only drop-frame runs at 29.97; plain Ntsc advances at exactly 30 here.
  return standard == TimecodeStandard::NtscDrop ? 30000.0 / 1001.0 : static_cast<double>(nominalRate(standard));
}

static std::int64_t countPerDay(TimecodeStandard standard) {
  if (standard == TimecodeStandard::NtscDrop) return 24 * 6 * kDropFramesPerTenMinutes;
  return 24LL * 3600 * nominalRate(standard);
}

std::int64_t timecodeToCount(const Timecode& tc) {
  const int rate = nominalRate(tc.standard);
  const std::int64_t minutes = tc.hours * 60LL + tc.minutes;
  std::int64_t count = (minutes * 60 + tc.seconds) * rate + tc.frames;
  // Takes out the skipped numbers: 00:01:00 frame 2 is 1802 - 2 = 1800, and 00:10:00 frame 0 is
  // 18000 - 18 = 17982.
  if (tc.standard == TimecodeStandard::NtscDrop) count -= 2 * (minutes - minutes / 10);
  return count;
}

Timecode countToTimecode(std::int64_t count, TimecodeStandard standard) {
  Timecode tc;
  tc.standard = standard;
  const int rate = nominalRate(standard);
  if (rate == 0) return tc;
  const std::int64_t perDay = countPerDay(standard);
  // The second modulo brings negative counts into the day: -1 becomes its last frame.
  count = ((count % perDay) + perDay) % perDay;
  if (standard == TimecodeStandard::NtscDrop) {
    const std::int64_t tens = count / kDropFramesPerTenMinutes;
    const std::int64_t rest = count % kDropFramesPerTenMinutes;
    // Puts the skipped numbers back, 18 per ten minutes and 2 per further minute begun. Count 1799
    // stays 1799, shown as 00:00:59 frame 29; count 1800 becomes 1802, shown as 00:01:00 frame 2.
    count += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / kDropFramesPerMinute) : 0);
  }
  tc.frames = static_cast<std::uint8_t>(count % rate);
  const std::int64_t seconds = count / rate;
  tc.seconds = static_cast<std::uint8_t>(seconds % 60);
  tc.minutes = static_cast<std::uint8_t>((seconds / 60) % 60);
  tc.hours = static_cast<std::uint8_t>((seconds / 3600) % 24);
  return tc;
}

void TimecodeClock::set(TimecodeStandard standard, const Timecode& start, bool running,
                        std::uint64_t startFrameNumber) {
  mStandard = standard;
  Timecode value = start;
  // The conversion reads the standard from the timecode, so the argument has to replace the one in
  // `start`.
  value.standard = standard;
  mStartCount = timecodeToCount(value);
  mRunning = running;
  mStartFrameNumber = startFrameNumber;
}

Timecode TimecodeClock::at(std::uint64_t frameNumber, double serverRateHz) const {
  if (mStandard == TimecodeStandard::None) return Timecode{};
  std::int64_t count = mStartCount;
  if (mRunning && frameNumber > mStartFrameNumber && serverRateHz > 0.0) {
    const double elapsed = static_cast<double>(frameNumber - mStartFrameNumber) / serverRateHz;
    // The small addition keeps a product just below a whole number from losing a frame. At 100 Hz
    // and 25 frames per second, three server frames add 0 and four add 1.
    count += static_cast<std::int64_t>(std::floor(elapsed * realRate(mStandard) + 1e-9));
  }
  return countToTimecode(count, mStandard);
}

}  // namespace ravlo::streamserver
