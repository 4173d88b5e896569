#pragma once
// When a streamed frame was captured, on the host timeline: the stream's own
// time (frame number over the server's rate) plus an offset fixed by the
// take's first frame, so that the keys of a take lie exactly one server
// period apart. Over a long take the offset follows the host's clock slowly
// (the earliest arrival over about a second, outside a dead band, and never
// more than half a percent of a period a frame), so that times keep growing.
// Frames missing from the take are counted, also across a server that
// started its numbers again. One thread (device I/O).
#include <fbsdk/fbtime.h>

#include <cstdint>

class RavloCaptureClock {
 public:
  // The arrival may lag the capture by this much before the offset follows it.
  static constexpr ORSDK2015::kLongLong DEAD_BAND_TICKS = ORSDK2015::FBTime::kTicksPerSecond / 500;  // 2 ms
  // Most the offset moves per window of about a second.
  static constexpr ORSDK2015::kLongLong MOST_CORRECTION_TICKS = ORSDK2015::FBTime::kTicksPerSecond / 500;

  // The next frame starts a take.
  void Reset();
  // The capture time of frame `frameNumber` of a stream at `rateHz`, read at
  // `arrival` on the host timeline: strictly later than the time before it
  // in the take. A frame number that does not grow (the server started
  // again) or a rate change anchors the stream time anew; a rate that is
  // not a number above 0 gives the arrival.
  ORSDK2015::FBTime TimeOf(std::uint64_t frameNumber, double rateHz, ORSDK2015::FBTime arrival);

  std::uint64_t GetFrameCount() const { return mFrames; }
  // Frames of the take that the numbers skipped; across a renumbering or a
  // rate change, the server periods between the two frames' times, less one.
  std::uint64_t GetFramesMissing() const { return mMissing; }
  double GetRate() const { return mRate; }

 private:
  ORSDK2015::kLongLong StreamTicks(std::uint64_t frameNumber) const;
  void FollowArrival(ORSDK2015::kLongLong lag);

  bool mStarted = false;
  double mRate = 0.0;
  ORSDK2015::FBTime mBase;  // time of frame mBaseFrame, before the correction
  std::uint64_t mBaseFrame = 0;
  ORSDK2015::FBTime mLast;  // time given to the last frame
  std::uint64_t mLastFrame = 0;
  std::uint64_t mFrames = 0;
  std::uint64_t mMissing = 0;
  ORSDK2015::kLongLong mCorrection = 0;  // ticks added to the stream time
  ORSDK2015::kLongLong mPending = 0;     // ticks still to add, a little each frame
  ORSDK2015::kLongLong mWindowLeastLag = 0;
  std::uint64_t mWindowFrames = 0;
};
