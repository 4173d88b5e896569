/*
 * Checks the time type, which counts whole ticks, and the timecode type, which maps hours,
 * minutes, seconds and frames to a frame count and a time at a given rate. Frame times must be
 * exact in ticks, because the timecode tests compare times for equality after converting both
 * ways. Limits are tested too: overflow saturates, and a timecode that does not exist is refused
 * without changing the object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fbsdk/fbtime.h"

using namespace ORSDK2015;

namespace {

TEST(FBTime, HoldsFramesOfCommonRatesExactly) {
  const double rates[] = {24.0,
                          25.0,
                          30.0,
                          48.0,
                          50.0,
                          60.0,
                          90.0,
                          120.0,
                          240.0,
                          FBTimeCode::NTSC_DROP,
                          24000.0 / 1001.0,
                          60000.0 / 1001.0};
  for (double rate : rates) {
    SCOPED_TRACE(rate);
    // Frame n must lie at exactly n times this length, so rounding each frame separately from
    // seconds would fail for the larger frame numbers.
    FBTime one;
    one.SetFrame(1, rate);
    // Includes both sides of the first drop-frame minute, the length of a drop-frame hour, the
    // last frame of a drop-frame day, and a negative frame, which shows that GetFrame rounds down
    // and not toward zero.
    for (kLongLong frame : {0LL, 1LL, 7LL, 1799LL, 1800LL, 107892LL, 2589407LL, -5LL}) {
      FBTime time;
      time.SetFrame(frame, rate);
      EXPECT_EQ(time.Get(), frame * one.Get());
      EXPECT_EQ(time.GetFrame(rate), frame);
      // A tick before the frame starts still belongs to the previous frame.
      EXPECT_EQ((time - FBTime(1)).GetFrame(rate), frame - 1);
    }
    // One frame is exactly a rational part of a second.
    EXPECT_DOUBLE_EQ(static_cast<double>(one.Get()) * rate, static_cast<double>(FBTime::kTicksPerSecond));
  }
  FBTime drop;
  drop.SetFrame(1, FBTimeCode::NTSC_DROP);
  // 30000 frames at this rate last exactly 1001 seconds. Multiplying out keeps the comparison in
  // integers.
  EXPECT_EQ(drop.Get() * 30000, FBTime::kTicksPerSecond * 1001);
}

TEST(FBTime, SecondsAndMilliseconds) {
  FBTime time;
  // 1/120 has no exact double, yet the result must be the exact tick count, so the conversion has
  // to round; cutting off could land one tick short.
  time.SetSecondDouble(1.0 / 120.0);
  EXPECT_EQ(time.Get(), FBTime::kTicksPerSecond / 120);
  time.SetMilliSeconds(11);
  EXPECT_EQ(time.Get(), 11 * FBTime::kTicksPerMillisecond);
  EXPECT_DOUBLE_EQ(time.GetSecondDouble(), 0.011);
  // One tick short of 12 ms still reads as 11, since a partial millisecond is dropped.
  EXPECT_EQ(FBTime(11 * FBTime::kTicksPerMillisecond + FBTime::kTicksPerMillisecond - 1).GetMilliSeconds(), 11);
  EXPECT_EQ(FBTime(-1).GetMilliSeconds(), 0);  // toward zero
  EXPECT_EQ(FBTime(-FBTime::kTicksPerMillisecond).GetMilliSeconds(), -1);
  // 2.04 is not exact in binary either. A conversion one tick too low would read back as 2039 ms.
  time.SetSecondDouble(2.04);
  EXPECT_EQ(time.GetMilliSeconds(), 2040);
}

TEST(FBTime, ArithmeticSaturatesInsteadOfOverflowing) {
  FBTime time;
  // NaN has no place on the time line and becomes zero, while values that are merely too large go
  // to the nearer infinity.
  time.SetSecondDouble(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(time, FBTime::Zero);
  time.SetSecondDouble(1e300);
  EXPECT_EQ(time, FBTime::Infinity);
  time.SetSecondDouble(-1e300);
  EXPECT_EQ(time, FBTime::MinusInfinity);
  // The count fits a kLongLong, but its product with the ticks per millisecond does not, so the
  // limit has to be applied to the multiplication.
  time.SetMilliSeconds(std::numeric_limits<kLongLong>::max());
  EXPECT_EQ(time, FBTime::Infinity);
  EXPECT_EQ(FBTime::Infinity + FBTime(1), FBTime::Infinity);
  EXPECT_EQ(FBTime::MinusInfinity - FBTime(1), FBTime::MinusInfinity);
  EXPECT_EQ(FBTime(0) - FBTime::MinusInfinity, FBTime::Infinity);
  EXPECT_EQ(-FBTime::MinusInfinity, FBTime::Infinity);
  EXPECT_EQ(FBTime::Infinity * 2, FBTime::Infinity);
  EXPECT_EQ(FBTime::MinusInfinity / -1, FBTime::Infinity);
  // Dividing by zero leaves the time as it was, where a plain integer division would be undefined.
  EXPECT_EQ(FBTime(10) / 0, FBTime(10));

  const FBTime a(123456789), b(-987654321);
  EXPECT_EQ((a + b) - b, a);
  EXPECT_LT(b, a);
  // The duration is stop minus start with its sign kept: here -987654321 - 123456789 =
  // -1111111110.
  EXPECT_EQ(FBTimeSpan(a, b).GetDuration(), b - a);
}

// For drop-frame, frameCount is the nominal count less the skipped numbers. 0:01:00;02 is 60 * 30
// + 2 = 1802 less 2, so 1800; 0:10:00;00 is 18000 less 9 * 2, so 17982; a full hour is 108000 less
// 54 * 2, so 107892.
struct TimecodeCase {
  double rate;
  int hours, minutes, seconds;
  float frames;
  kLongLong frameCount;
};

// Known frame counts; for drop-frame, numbers 0 and 1 are skipped at the start
// of every minute except the tenth ones.
const TimecodeCase kTimecodes[] = {
    {FBTimeCode::NTSC_DROP, 0, 0, 0, 0, 0},       {FBTimeCode::NTSC_DROP, 0, 0, 0, 29, 29},
    {FBTimeCode::NTSC_DROP, 0, 0, 1, 0, 30},      {FBTimeCode::NTSC_DROP, 0, 0, 59, 29, 1799},
    {FBTimeCode::NTSC_DROP, 0, 1, 0, 2, 1800},    {FBTimeCode::NTSC_DROP, 0, 1, 0, 3, 1801},
    {FBTimeCode::NTSC_DROP, 0, 1, 59, 29, 3597},  {FBTimeCode::NTSC_DROP, 0, 2, 0, 2, 3598},
    {FBTimeCode::NTSC_DROP, 0, 9, 59, 29, 17981}, {FBTimeCode::NTSC_DROP, 0, 10, 0, 0, 17982},
    {FBTimeCode::NTSC_DROP, 0, 10, 0, 1, 17983},  {FBTimeCode::NTSC_DROP, 0, 11, 0, 2, 19782},
    {FBTimeCode::NTSC_DROP, 1, 0, 0, 0, 107892},  {FBTimeCode::NTSC_DROP, 23, 59, 59, 29, 2589407},
    {FBTimeCode::NTSC_FULL, 0, 1, 0, 0, 1800},    {FBTimeCode::NTSC_FULL, 0, 0, 1, 15, 45},
    {FBTimeCode::PAL_25, 1, 0, 0, 0, 90000},      {FBTimeCode::PAL_25, 0, 0, 2, 24, 74},
    {FBTimeCode::FILM_24, 0, 0, 10, 12, 252},
};

TEST(FBTimeCode, KnownFrameCountsAndTimes) {
  for (const TimecodeCase& c : kTimecodes) {
    FBTimeCode timecode(c.rate);
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.hours << ":" << c.minutes << ":" << c.seconds << ":"
                                    << c.frames);
    ASSERT_TRUE(timecode.SetTimeCode(c.hours, c.minutes, c.seconds, c.frames));
    EXPECT_EQ(timecode.GetFrameCount(), c.frameCount);
    FBTime expected;
    expected.SetFrame(c.frameCount, c.rate);
    EXPECT_EQ(timecode.GetTime(), expected);

    // Goes the other way with a fresh object, so nothing left over from SetTimeCode can make the
    // result look right.
    FBTimeCode back(c.rate);
    back.SetTime(expected);
    EXPECT_EQ(back.GetHours(), c.hours);
    EXPECT_EQ(back.GetMinutes(), c.minutes);
    EXPECT_EQ(back.GetSeconds(), c.seconds);
    EXPECT_EQ(back.GetFrames(), c.frames);
  }
  FBTimeCode hour(FBTimeCode::NTSC_DROP);
  ASSERT_TRUE(hour.SetTimeCode(1, 0, 0, 0));
  // 107892 * 1001 / 30000 is 3599.9964 seconds, so one drop-frame hour is slightly shorter than a
  // real hour, whereas the PAL hour below is exactly 3600 seconds.
  EXPECT_EQ(hour.GetTime().Get(), 107892LL * 1001 * (FBTime::kTicksPerSecond / 30000));
  // Drop-frame text has a semicolon before the frames; the other rates use a colon.
  EXPECT_STREQ(hour.AsString(), "01:00:00;00");
  FBTimeCode pal(FBTimeCode::PAL_25);
  ASSERT_TRUE(pal.SetTimeCode(1, 0, 0, 0));
  EXPECT_EQ(pal.GetTime(), FBTime::OneSecond * 3600);
  EXPECT_STREQ(pal.AsString(), "01:00:00:00");
}

TEST(FBTimeCode, EveryDropFrameOfADayRoundTrips) {
  FBTimeCode timecode(FBTimeCode::NTSC_DROP);
  FBTimeCode parsed(FBTimeCode::NTSC_DROP);
  for (kLongLong frame = 0; frame < 24LL * 107892; ++frame) {
    FBTime time;
    time.SetFrame(frame, FBTimeCode::NTSC_DROP);
    timecode.SetTime(time);
    // A skipped number coming out of SetTime would be refused by SetTimeCode here. FAIL returns
    // from the test, so a fault is reported once and not for up to 2589408 frames.
    if (!parsed.SetTimeCode(timecode.GetHours(), timecode.GetMinutes(), timecode.GetSeconds(), timecode.GetFrames()) ||
        parsed.GetFrameCount() != frame || parsed.GetTime() != time) {
      FAIL() << "frame " << frame << " became " << timecode.AsString().Buffer();
    }
  }
}

TEST(FBTimeCode, RefusesTimecodesThatDoNotExist) {
  struct Case {
    double rate;
    int h, m, s;
    float f;
  } refused[] = {
      {FBTimeCode::NTSC_DROP, 0, 1, 0, 0},
      {FBTimeCode::NTSC_DROP, 0, 1, 0, 1},
      {FBTimeCode::NTSC_DROP, 5, 59, 0, 1},
      {FBTimeCode::NTSC_FULL, 24, 0, 0, 0},
      {FBTimeCode::NTSC_FULL, 0, 60, 0, 0},
      {FBTimeCode::NTSC_FULL, 0, 0, 60, 0},
      {FBTimeCode::NTSC_FULL, 0, 0, 0, 30},
      {FBTimeCode::PAL_25, 0, 0, 0, 25},
      {FBTimeCode::PAL_25, 0, 0, 0, -1},
      {FBTimeCode::PAL_25, -1, 0, 0, 0},
      {FBTimeCode::PAL_25, 0, 0, 0, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : refused) {
    FBTimeCode timecode(c.rate);
    // Starts from a timecode that is valid at each rate used. Its minute, 2, appears in none of
    // the refused cases, so a partial change would show.
    ASSERT_TRUE(timecode.SetTimeCode(1, 2, 3, 4));
    EXPECT_FALSE(timecode.SetTimeCode(c.h, c.m, c.s, c.f)) << c.h << ":" << c.m << ":" << c.s << ":" << c.f;
    EXPECT_EQ(timecode.GetMinutes(), 2) << "a refused timecode left its mark";
  }
  FBTimeCode tenth(FBTimeCode::NTSC_DROP);
  // Minute 20 is a multiple of ten, so its frame number 0 is not skipped.
  EXPECT_TRUE(tenth.SetTimeCode(0, 20, 0, 0));
  FBTimeCode full(FBTimeCode::NTSC_FULL);
  EXPECT_TRUE(full.SetTimeCode(0, 1, 0, 0));  // only drop-frame skips numbers
}

TEST(FBTimeCode, FractionalFramesAndOddRates) {
  FBTimeCode timecode(FBTimeCode::FILM_24);
  ASSERT_TRUE(timecode.SetTimeCode(0, 0, 1, 12.5f));
  // One second and 12.5 frames are 36.5 frames, and 36.5 / 24 is 73 / 48 of a second.
  EXPECT_EQ(timecode.GetTime(), FBTime(FBTime::kTicksPerSecond / 48 * 73));
  // A rate that cannot be used for division falls back to full-frame NTSC, so the object always
  // has a usable rate.
  EXPECT_EQ(FBTimeCode(0.0).GetFrameRate(), FBTimeCode::NTSC_FULL);
  EXPECT_EQ(FBTimeCode(std::numeric_limits<double>::infinity()).GetFrameRate(), FBTimeCode::NTSC_FULL);
  FBTimeCode before(FBTimeCode::PAL_25);
  // A timecode has no negative values, so a time before zero becomes frame 0, unlike
  // FBTime::GetFrame, which would give -1.
  before.SetTime(FBTime(-5));
  EXPECT_EQ(before.GetFrameCount(), 0);
}

}  // namespace
