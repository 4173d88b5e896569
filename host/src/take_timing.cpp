/*
 * Measures the frame period of a take from its key times and fills the gaps between them. The
 * times must be sorted and free of duplicates, which SortUniqueTimes sees to for one curve and
 * MergeKeyTimes preserves while joining curves. The timing that MeasureTakeTiming returns then
 * goes to CaptureFrameTimes together with the same times.
 */
#include "animhost/take_timing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace ORSDK2015;

namespace animhost {
namespace {

// Whole periods in a step between two key times.
long long PeriodsIn(kLongLong step, kLongLong period) {
  // With a period of 100, a step of 250 rounds to 3 periods; a step of 40 would round to 0 and is
  // raised to 1, so that two close keys do not count as -1 missing frames.
  return std::max<long long>(1, std::llround(static_cast<double>(step) / static_cast<double>(period)));
}

}  // namespace

void SortUniqueTimes(std::vector<kLongLong>& times) {
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
}

void MergeKeyTimes(std::vector<kLongLong>& times, const std::vector<kLongLong>& curveTimes) {
  // Both lists must be sorted for this test; it saves building a new list when the curve adds no
  // time.
  if (std::includes(times.begin(), times.end(), curveTimes.begin(), curveTimes.end())) return;
  std::vector<kLongLong> merged;
  merged.reserve(times.size() + curveTimes.size());
  std::set_union(times.begin(), times.end(), curveTimes.begin(), curveTimes.end(), std::back_inserter(merged));
  times.swap(merged);
}

TakeTiming MeasureTakeTiming(const std::vector<kLongLong>& times) {
  TakeTiming timing;
  timing.keyedFrames = static_cast<long long>(times.size());
  if (times.size() < 2) return timing;
  std::vector<kLongLong> steps;
  steps.reserve(times.size() - 1);
  for (std::size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
  // The middle step by size is the period, so a few long gaps do not stretch it: steps of 100,
  // 100, 300 and 100 give 100. nth_element reorders the steps, which is harmless as the gaps are
  // counted from times again below.
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  timing.periodTicks = std::max<kLongLong>(1, *middle);
  double rate = static_cast<double>(FBTime::kTicksPerSecond) / static_cast<double>(timing.periodTicks);
  // A rate a tick's rounding away from a whole number is that number.
  if (const double whole = std::round(rate); std::fabs(rate - whole) < 1e-6 * rate) rate = whole;
  timing.rateHz = rate;
  for (std::size_t i = 1; i < times.size(); ++i)
    timing.missingFrames += PeriodsIn(times[i] - times[i - 1], timing.periodTicks) - 1;
  return timing;
}

std::vector<kLongLong> CaptureFrameTimes(const std::vector<kLongLong>& times, const TakeTiming& timing) {
  std::vector<kLongLong> frames;
  frames.reserve(times.size() + static_cast<std::size_t>(timing.missingFrames));
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i > 0 && timing.periodTicks > 0) {
      const kLongLong step = times[i] - times[i - 1];
      const long long periods = PeriodsIn(step, timing.periodTicks);
      // Multiplying before dividing spreads the rounding over the gap: a step of 305 in 3 periods
      // puts frames at 101 and 203 after the earlier key.
      for (long long missing = 1; missing < periods; ++missing)
        frames.push_back(times[i - 1] + step * missing / periods);
    }
    frames.push_back(times[i]);
  }
  return frames;
}

}  // namespace animhost
