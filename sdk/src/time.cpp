/*
 * Converts between ticks, seconds, frame numbers and time codes. FBTime stores a tick count; its
 * conversions saturate at the infinities and use integer arithmetic when a frame is a whole number
 * of ticks. FBTimeCode stores hours, minutes, seconds and frames, and reaches FBTime through a
 * running frame count. For the drop rate, GetFrameCount takes out the skipped frame numbers and
 * SetTime puts them back, so the two must stay inverse to each other.
 */
#include <cmath>
#include <cstdio>

#include "fbsdk/fbtime.h"

namespace ORSDK2015 {
namespace {

constexpr double kMaxTicks = 9.2e18;  // just inside the range of kLongLong

// Ticks per frame at the rate, exact for the rates of the header.
double TicksPerFrame(double frameRate) { return static_cast<double>(FBTime::kTicksPerSecond) / frameRate; }

bool IsDropRate(double frameRate) { return std::fabs(frameRate - FBTimeCode::NTSC_DROP) < 1e-9; }

// Drop-frame counting leaves out two frame numbers in each minute except every tenth, giving 1798
// frames in such a minute and 17982 in ten minutes.
constexpr kLongLong kDropFramesPerMinute = 60 * 30 - 2;
constexpr kLongLong kDropFramesPer10Minutes = 10 * 60 * 30 - 9 * 2;

}  // namespace

void FBTime::SetSecondDouble(double seconds) {
  // NaN fails both range comparisons below and would otherwise reach llround, whose result for it
  // is unspecified.
  if (std::isnan(seconds)) {
    mTicks = 0;
    return;
  }
  const double ticks = seconds * static_cast<double>(kTicksPerSecond);
  if (ticks >= kMaxTicks) {
    mTicks = Infinity.Get();
  } else if (ticks <= -kMaxTicks) {
    mTicks = MinusInfinity.Get();
  } else {
    mTicks = std::llround(ticks);
  }
}

kLongLong FBTime::GetFrame(double frameRate) const {
  if (!(frameRate > 0.0) || !std::isfinite(frameRate)) return 0;
  const kLongLong perFrame = std::llround(TicksPerFrame(frameRate));
  if (perFrame > 0 && std::fabs(TicksPerFrame(frameRate) - static_cast<double>(perFrame)) < 1e-6) {
    // Whole ticks per frame: exact, rounding toward minus infinity.
    const kLongLong quotient = mTicks / perFrame;
    // Division truncates toward zero, so a negative remainder needs one less: at 100 ticks per
    // frame, tick -1 gives quotient 0 and so frame -1.
    return mTicks % perFrame < 0 ? quotient - 1 : quotient;
  }
  // The half tick makes up for SetFrame rounding a frame's start down. At 100.4 ticks per frame,
  // frame 1 is stored as 100; 100 / 100.4 would floor to 0, while 100.5 / 100.4 gives 1.
  const double frame = std::floor((static_cast<double>(mTicks) + 0.5) / TicksPerFrame(frameRate));
  if (frame >= kMaxTicks) return Infinity.Get();
  if (frame <= -kMaxTicks) return MinusInfinity.Get();
  return static_cast<kLongLong>(frame);
}

void FBTime::SetFrame(kLongLong frame, double frameRate) {
  if (!(frameRate > 0.0) || !std::isfinite(frameRate)) {
    mTicks = 0;
    return;
  }
  // The range is tested in floating point first, so the integer product below cannot overflow.
  const double exact = static_cast<double>(frame) * TicksPerFrame(frameRate);
  if (exact >= kMaxTicks) {
    mTicks = Infinity.Get();
  } else if (exact <= -kMaxTicks) {
    mTicks = MinusInfinity.Get();
  } else if (const kLongLong perFrame = std::llround(TicksPerFrame(frameRate));
             std::fabs(TicksPerFrame(frameRate) - static_cast<double>(perFrame)) < 1e-6) {
    mTicks = frame * perFrame;  // whole ticks per frame: exact
  } else {
    mTicks = std::llround(exact);
  }
}

FBTimeCode::FBTimeCode(double frameRate)
    : mFrameRate(frameRate > 0.0 && std::isfinite(frameRate) ? frameRate : NTSC_FULL) {}

bool FBTimeCode::IsDropFrame() const { return IsDropRate(mFrameRate); }

int FBTimeCode::GetNominalFrameRate() const {
  const double rounded = std::round(mFrameRate);
  return rounded < 1.0 ? 1 : rounded > 1e6 ? 1000000 : static_cast<int>(rounded);
}

bool FBTimeCode::SetTimeCode(int hours, int minutes, int seconds, float frames) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return false;
  // Written as negated comparisons so that NaN is refused too. A refused time code leaves the
  // stored one unchanged.
  if (!(frames >= 0.0f) || !(frames < static_cast<float>(GetNominalFrameRate()))) return false;
  // These frame numbers do not exist in drop-frame counting: 00:01:00;01 is refused, 00:10:00;00
  // is accepted.
  if (IsDropFrame() && seconds == 0 && minutes % 10 != 0 && frames < 2.0f) return false;
  mHours = hours;
  mMinutes = minutes;
  mSeconds = seconds;
  mFrames = frames;
  return true;
}

kLongLong FBTimeCode::GetFrameCount() const {
  const kLongLong nominal = GetNominalFrameRate();
  const kLongLong wholeSeconds = (mHours * 60LL + mMinutes) * 60LL + mSeconds;
  kLongLong count = wholeSeconds * nominal + static_cast<kLongLong>(mFrames);
  if (IsDropFrame()) {
    const kLongLong totalMinutes = mHours * 60LL + mMinutes;
    // Two numbers for each minute passed, except every tenth: 00:01:00;02 is 1802 - 2 = 1800, and
    // 00:10:00;00 is 18000 - 18 = 17982.
    count -= 2 * (totalMinutes - totalMinutes / 10);
  }
  return count;
}

FBTime FBTimeCode::GetTime() const {
  const double fraction = static_cast<double>(mFrames) - std::floor(static_cast<double>(mFrames));
  FBTime time;
  time.SetFrame(GetFrameCount(), mFrameRate);
  // The frame count holds whole frames only, so the fractional part is added as ticks.
  return time + FBTime(std::llround(fraction * TicksPerFrame(mFrameRate)));
}

// Negative times become zero, times past 24 hours wrap around, and any fraction of a frame is
// dropped.
void FBTimeCode::SetTime(FBTime time) {
  kLongLong frame = time < FBTime() ? 0 : time.GetFrame(mFrameRate);
  const kLongLong nominal = GetNominalFrameRate();
  if (IsDropFrame()) {
    frame %= 24 * 6 * kDropFramesPer10Minutes;
    // Put back the frame numbers that were skipped before this frame.
    const kLongLong tens = frame / kDropFramesPer10Minutes;
    const kLongLong rest = frame % kDropFramesPer10Minutes;
    frame += 18 * tens;
    // The first minute of each ten has 1800 frames and the others 1798, hence the shift by 2.
    // Frame 1799 gains nothing and shows 00:00:59;29; frame 1800 becomes 1802 and shows
    // 00:01:00;02.
    if (rest > 1) frame += 2 * ((rest - 2) / kDropFramesPerMinute);
  } else {
    frame %= 24 * 3600 * nominal;
  }
  mFrames = static_cast<float>(frame % nominal);
  const kLongLong totalSeconds = frame / nominal;
  mSeconds = static_cast<int>(totalSeconds % 60);
  mMinutes = static_cast<int>(totalSeconds / 60 % 60);
  mHours = static_cast<int>(totalSeconds / 3600);
}

FBString FBTimeCode::AsString() const {
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d%c%02d", mHours, mMinutes, mSeconds, IsDropFrame() ? ';' : ':',
                static_cast<int>(mFrames));
  return FBString(text);
}

}  // namespace ORSDK2015
