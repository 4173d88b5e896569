#pragma once
// Timecode at a frame: a start value that advances at its standard's rate
// (NTSC drop-frame numbered as such), wrapping at 24 hours.

#include <cstdint>

#include "ravlo/protocol/messages.h"

namespace ravlo::streamserver {

class TimecodeClock {
 public:
  // `startFrameNumber`: the server frame that shows `start`.
  void set(protocol::TimecodeStandard standard, const protocol::Timecode& start, bool running,
           std::uint64_t startFrameNumber);
  protocol::Timecode at(std::uint64_t frameNumber, double serverRateHz) const;

 private:
  protocol::TimecodeStandard mStandard = protocol::TimecodeStandard::None;
  std::int64_t mStartCount = 0;  // timecode frames since midnight at the start
  bool mRunning = true;
  std::uint64_t mStartFrameNumber = 1;
};

// Nominal frames per second (30 for both NTSC standards), and the real rate.
int nominalRate(protocol::TimecodeStandard standard);
double realRate(protocol::TimecodeStandard standard);
// Frame count since midnight <-> timecode, drop-frame aware.
std::int64_t timecodeToCount(const protocol::Timecode& tc);
protocol::Timecode countToTimecode(std::int64_t count, protocol::TimecodeStandard standard);

}  // namespace ravlo::streamserver
