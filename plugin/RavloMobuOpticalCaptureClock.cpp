#include "RavloMobuOpticalCaptureClock.h"

#include <algorithm>
#include <cmath>

using namespace ORSDK2015;

void RavloCaptureClock::Reset() { *this = RavloCaptureClock(); }

kLongLong RavloCaptureClock::StreamTicks(std::uint64_t frameNumber) const {
  // From the anchor, not frame to frame, so that rounding never adds up.
  const double frames = static_cast<double>(frameNumber - mBaseFrame);
  return std::llround(frames * static_cast<double>(FBTime::kTicksPerSecond) / mRate);
}

FBTime RavloCaptureClock::TimeOf(std::uint64_t frameNumber, double rateHz, FBTime arrival) {
  const bool rateKnown = std::isfinite(rateHz) && rateHz > 0.0;
  if (!mStarted) {
    mStarted = true;
    mRate = rateKnown ? rateHz : 0.0;
    mBase = arrival;
    mBaseFrame = frameNumber;
    mLast = arrival;
    mLastFrame = frameNumber;
    mFrames = 1;
    return arrival;
  }
  FBTime time;
  if (!rateKnown) {
    time = arrival;
    mRate = 0.0;
  } else {
    if (frameNumber <= mLastFrame || rateHz != mRate || mRate == 0.0) {
      // Anchored anew: the frame after the last at the new rate or, when the
      // numbers started again (the gap is unknown), when it arrived, but no
      // sooner than a period after the last.
      const auto ticksFor = [rateHz](double frames) {
        return FBTime(std::llround(frames * static_cast<double>(FBTime::kTicksPerSecond) / rateHz));
      };
      const bool numbersGrow = frameNumber > mLastFrame && mRate != 0.0;
      const FBTime anchor = numbersGrow ? mLast + ticksFor(static_cast<double>(frameNumber - mLastFrame))
                                        : std::max(arrival, mLast + ticksFor(1.0));
      mBase = anchor - FBTime(mCorrection);
      mBaseFrame = frameNumber;
      mRate = rateHz;
      // The periods between the last frame and this one, less one, are the
      // frames missing: across a renumbering they are read from the time
      // that passed, as a reader of the take's keys counts them.
      const double periods = static_cast<double>((anchor - mLast).Get()) / static_cast<double>(ticksFor(1.0).Get());
      mMissing += static_cast<std::uint64_t>(std::max<long long>(0, std::llround(periods) - 1));
    } else if (frameNumber > mLastFrame + 1) {
      mMissing += frameNumber - mLastFrame - 1;
    }
    time = mBase + FBTime(StreamTicks(frameNumber) + mCorrection);
    FollowArrival((arrival - time).Get());
  }
  if (time <= mLast) time = mLast + FBTime(1);
  mLast = time;
  mLastFrame = frameNumber;
  ++mFrames;
  return time;
}

void RavloCaptureClock::FollowArrival(kLongLong lag) {
  const std::uint64_t window = static_cast<std::uint64_t>(std::max(1.0, std::round(mRate)));
  mWindowLeastLag = mWindowFrames == 0 ? lag : std::min(mWindowLeastLag, lag);
  if (++mWindowFrames >= window) {
    // The earliest arrival of the window is the one the network and the
    // host's scheduling delayed least.
    if (std::llabs(mWindowLeastLag) > DEAD_BAND_TICKS)
      mPending = std::clamp(mWindowLeastLag, -MOST_CORRECTION_TICKS, MOST_CORRECTION_TICKS);
    mWindowFrames = 0;
  }
  const kLongLong slew =
      std::max<kLongLong>(1, std::llround(static_cast<double>(FBTime::kTicksPerSecond) / mRate / 200.0));
  const kLongLong step = std::clamp(mPending, -slew, slew);
  mCorrection += step;
  mPending -= step;
}
