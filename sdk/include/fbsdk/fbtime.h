#pragma once
// Host time: FBTime (integer ticks), FBTimeSpan and FBTimeCode.
#include <compare>
#include <limits>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbstring.h"

namespace ORSDK2015 {

typedef long long kLongLong;

// A point or a length on a time line, in integer ticks. One second is
// 9 000 000 000 ticks, so that frames of 23.976, 24, 25, 29.97, 30, 48, 50,
// 59.94, 60, 90, 120 and 240 fps, whole milliseconds and microseconds are all
// whole numbers of ticks. Arithmetic saturates at Infinity and MinusInfinity
// instead of overflowing. A plain value: not synchronised.
class FBTime {
 public:
  static constexpr kLongLong kTicksPerSecond = 9'000'000'000LL;
  static constexpr kLongLong kTicksPerMillisecond = kTicksPerSecond / 1000;

  constexpr FBTime(kLongLong ticks = 0) : mTicks(ticks) {}  // NOLINT: implicit by design

  constexpr kLongLong Get() const { return mTicks; }
  constexpr void Set(kLongLong ticks) { mTicks = ticks; }

  // Seconds, rounded to the nearest tick. NaN gives 0; values beyond the
  // range saturate.
  FBSDK_API void SetSecondDouble(double seconds);
  constexpr double GetSecondDouble() const {
    return static_cast<double>(mTicks) / static_cast<double>(kTicksPerSecond);
  }

  // Whole milliseconds, truncated toward zero.
  constexpr kLongLong GetMilliSeconds() const { return mTicks / kTicksPerMillisecond; }
  constexpr void SetMilliSeconds(kLongLong milliseconds) {
    mTicks = SaturatingMultiply(milliseconds, kTicksPerMillisecond);
  }

  // Frame number at frameRate frames per second (the frame that contains
  // this time), and the time at which a frame starts. A rate that is not
  // positive gives frame 0 and time 0.
  FBSDK_API kLongLong GetFrame(double frameRate) const;
  FBSDK_API void SetFrame(kLongLong frame, double frameRate);

  constexpr FBTime& operator+=(FBTime other) {
    mTicks = SaturatingAdd(mTicks, other.mTicks);
    return *this;
  }
  constexpr FBTime& operator-=(FBTime other) {
    mTicks = SaturatingAdd(mTicks, other.mTicks == kMin ? kMax : -other.mTicks);
    return *this;
  }
  friend constexpr FBTime operator+(FBTime left, FBTime right) { return left += right; }
  friend constexpr FBTime operator-(FBTime left, FBTime right) { return left -= right; }
  constexpr FBTime operator-() const { return FBTime(mTicks == kMin ? kMax : -mTicks); }
  friend constexpr FBTime operator*(FBTime time, kLongLong factor) {
    return FBTime(SaturatingMultiply(time.mTicks, factor));
  }
  friend constexpr FBTime operator/(FBTime time, kLongLong divisor) {
    return divisor == 0 ? time : FBTime(time.mTicks == kMin && divisor == -1 ? kMax : time.mTicks / divisor);
  }
  friend constexpr auto operator<=>(FBTime, FBTime) = default;
  friend constexpr bool operator==(FBTime, FBTime) = default;

  static const FBTime Infinity;
  static const FBTime MinusInfinity;
  static const FBTime Zero;
  static const FBTime OneSecond;

 private:
  static constexpr kLongLong kMax = std::numeric_limits<kLongLong>::max();
  static constexpr kLongLong kMin = std::numeric_limits<kLongLong>::min();
  static constexpr kLongLong SaturatingAdd(kLongLong a, kLongLong b) {
    kLongLong sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return a > 0 ? kMax : kMin;
    return sum;
  }
  static constexpr kLongLong SaturatingMultiply(kLongLong a, kLongLong b) {
    kLongLong product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return (a > 0) == (b > 0) ? kMax : kMin;
    return product;
  }

  kLongLong mTicks;
};

inline constexpr FBTime FBTime::Infinity{std::numeric_limits<kLongLong>::max()};
inline constexpr FBTime FBTime::MinusInfinity{std::numeric_limits<kLongLong>::min()};
inline constexpr FBTime FBTime::Zero{0};
inline constexpr FBTime FBTime::OneSecond{FBTime::kTicksPerSecond};

// A span from a start time to a stop time (the stop may lie before the start).
class FBTimeSpan {
 public:
  constexpr FBTimeSpan(FBTime start = FBTime(), FBTime stop = FBTime()) : mStart(start), mStop(stop) {}
  constexpr void Set(FBTime start, FBTime stop) {
    mStart = start;
    mStop = stop;
  }
  constexpr FBTime GetStart() const { return mStart; }
  constexpr FBTime GetStop() const { return mStop; }
  constexpr FBTime GetDuration() const { return mStop - mStart; }
  friend constexpr bool operator==(const FBTimeSpan&, const FBTimeSpan&) = default;

 private:
  FBTime mStart;
  FBTime mStop;
};

// A timecode hours:minutes:seconds:frames at one of the frame rates below.
// NTSC_DROP counts 30 frame numbers a second at 30000/1001 fps and skips the
// numbers 0 and 1 at the start of every minute except every tenth minute, so
// that its numbering keeps pace with the clock. A plain value: not
// synchronised.
class FBSDK_API FBTimeCode {
 public:
  static constexpr double FILM_24 = 24.0;
  static constexpr double PAL_25 = 25.0;
  static constexpr double NTSC_FULL = 30.0;
  static constexpr double NTSC_DROP = 30000.0 / 1001.0;

  // Any positive rate; rates that are not positive or not finite become
  // NTSC_FULL. The timecode starts at 00:00:00:00.
  explicit FBTimeCode(double frameRate = NTSC_FULL);

  // Sets the timecode; frames may carry a fraction of a frame. Refuses (false,
  // timecode unchanged) hours outside 0-23, minutes or seconds outside 0-59,
  // frames outside 0 to the nominal rate, and the frame numbers that drop-frame
  // counting skips.
  bool SetTimeCode(int hours, int minutes, int seconds, float frames);
  // Sets the timecode of the frame that contains the time (times before 0 give
  // 00:00:00:00; times past a day wrap around).
  void SetTime(FBTime time);
  // Time from 00:00:00:00 to this timecode at its frame rate.
  FBTime GetTime() const;

  double GetFrameRate() const { return mFrameRate; }
  bool IsDropFrame() const;
  // Frame numbers per second in the timecode (30 for both NTSC rates).
  int GetNominalFrameRate() const;
  int GetHours() const { return mHours; }
  int GetMinutes() const { return mMinutes; }
  int GetSeconds() const { return mSeconds; }
  float GetFrames() const { return mFrames; }
  // Frames elapsed since 00:00:00:00, whole frames only.
  kLongLong GetFrameCount() const;
  // "HH:MM:SS:FF", with ";" before the frames for drop-frame.
  FBString AsString() const;

 private:
  double mFrameRate;
  int mHours = 0;
  int mMinutes = 0;
  int mSeconds = 0;
  float mFrames = 0.0f;
};

}  // namespace ORSDK2015
