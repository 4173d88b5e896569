// The capture times of a take: stream time plus an offset fixed by the
// first frame, exact spacing, gaps counted, and an offset that follows the
// host's clock slowly and never backwards.
#include <gtest/gtest.h>

#include <cstdint>

#include "RavloMobuOpticalCaptureClock.h"

namespace {

using ORSDK2015::FBTime;
using ORSDK2015::kLongLong;

constexpr kLongLong kPeriod240 = FBTime::kTicksPerSecond / 240;

FBTime Ticks(kLongLong ticks) { return FBTime(ticks); }

TEST(CaptureClock, KeysLieOneServerPeriodApartWhenEverTheyArrive) {
  RavloCaptureClock clock;
  const FBTime start = FBTime::OneSecond * 5;
  // Read in bursts, up to 3 ms late, as a device I/O thread reads them.
  const kLongLong lateness[] = {0, 2'000'000, 27'000'000, 0, 9'000'000, 18'000'000, 0};
  for (std::uint64_t n = 0; n < 7; ++n) {
    const FBTime arrival = start + Ticks(static_cast<kLongLong>(n) * kPeriod240 + lateness[n]);
    EXPECT_EQ(clock.TimeOf(100 + n, 240.0, arrival), start + Ticks(static_cast<kLongLong>(n) * kPeriod240)) << n;
  }
  EXPECT_EQ(clock.GetFrameCount(), 7u);
  EXPECT_EQ(clock.GetFramesMissing(), 0u);

  // Frames lost on the way leave a gap of their own length, counted.
  EXPECT_EQ(clock.TimeOf(110, 240.0, start + Ticks(10 * kPeriod240)), start + Ticks(10 * kPeriod240));
  EXPECT_EQ(clock.GetFramesMissing(), 3u);

  // A new take starts from its own first frame.
  clock.Reset();
  EXPECT_EQ(clock.TimeOf(500, 240.0, FBTime::OneSecond), FBTime::OneSecond);
  EXPECT_EQ(clock.GetFramesMissing(), 0u);
}

TEST(CaptureClock, ANumberingThatStartsAgainOrARateChangeKeepsTimesGrowing) {
  RavloCaptureClock clock;
  const FBTime first = clock.TimeOf(1000, 120.0, FBTime::OneSecond);
  const FBTime second = clock.TimeOf(1001, 120.0, FBTime::OneSecond);
  // The server started again: its numbers begin at 1, while the arrival
  // lies before the last key.
  const FBTime restarted = clock.TimeOf(1, 120.0, FBTime::OneSecond);
  EXPECT_GT(second, first);
  EXPECT_EQ(restarted, second + Ticks(FBTime::kTicksPerSecond / 120));
  const FBTime after = clock.TimeOf(2, 120.0, FBTime::OneSecond);
  EXPECT_EQ(after, restarted + Ticks(FBTime::kTicksPerSecond / 120));
  // At 60 Hz from here.
  const FBTime slower = clock.TimeOf(3, 60.0, FBTime::OneSecond);
  EXPECT_EQ(slower, after + Ticks(FBTime::kTicksPerSecond / 60));
  EXPECT_EQ(clock.TimeOf(4, 60.0, FBTime::OneSecond), slower + Ticks(FBTime::kTicksPerSecond / 60));
  // An unknown rate gives the arrival, still after the last.
  EXPECT_GT(clock.TimeOf(5, 0.0, FBTime::OneSecond), slower);
  EXPECT_EQ(clock.GetFramesMissing(), 0u) << "each frame came a period after the last";
}

// A server killed mid-take and started 3 s later numbers its frames from 0
// again: the frames it did not send meanwhile are missing, as many as the
// take's keys show.
TEST(CaptureClock, FramesMissingAcrossARenumberingAreThoseOfTheTimeThatPassed) {
  constexpr kLongLong kPeriod120 = FBTime::kTicksPerSecond / 120;
  RavloCaptureClock clock;
  const FBTime start = FBTime::OneSecond;
  for (std::uint64_t n = 0; n < 240; ++n)
    clock.TimeOf(5000 + n, 120.0, start + Ticks(static_cast<kLongLong>(n) * kPeriod120));
  // Frame 0 of the new server arrives 3 s and 2 ms after the last one.
  const FBTime last = start + Ticks(239 * kPeriod120);
  const FBTime restarted =
      clock.TimeOf(0, 120.0, last + FBTime::OneSecond * 3 + Ticks(2 * FBTime::kTicksPerMillisecond));
  EXPECT_EQ(clock.GetFramesMissing(), 359u);
  EXPECT_EQ(clock.TimeOf(1, 120.0, restarted + Ticks(kPeriod120)), restarted + Ticks(kPeriod120));
  EXPECT_EQ(clock.GetFramesMissing(), 359u);
  EXPECT_EQ(clock.GetFrameCount(), 242u);
}

// The server's clock runs 0.1% slow against the host's for a minute at
// 240 Hz: the keys follow the host within a few milliseconds, every step
// stays within half a percent of the period, and none goes back.
TEST(CaptureClock, FollowsADriftingServerSlowlyAndNeverBackwards) {
  for (const double drift : {0.001, -0.001}) {
    SCOPED_TRACE(drift);
    RavloCaptureClock clock;
    FBTime last;
    kLongLong worstLag = 0;
    for (std::uint64_t n = 0; n < 240 * 60; ++n) {
      const double hostSeconds = static_cast<double>(n) / 240.0 * (1.0 + drift);
      const FBTime arrival = Ticks(static_cast<kLongLong>(hostSeconds * FBTime::kTicksPerSecond) + 1'000'000);
      const FBTime time = clock.TimeOf(n, 240.0, arrival);
      if (n > 0) {
        const kLongLong step = (time - last).Get();
        EXPECT_GE(step, kPeriod240 * 995 / 1000) << n;
        EXPECT_LE(step, kPeriod240 * 1005 / 1000) << n;
      }
      if (n > 240 * 10) worstLag = std::max(worstLag, std::llabs((arrival - time).Get()));
      last = time;
    }
    EXPECT_LT(worstLag, FBTime::kTicksPerSecond / 200) << "within 5 ms of the host once it has caught up";
  }
}

}  // namespace
