#pragma once
// How the keys of a take lie in time. A device that keys every frame of a
// capture at its capture time leaves keys one capture period apart, and a
// frame it never received as a gap of two periods or more: from the key
// times alone, the capture rate and the frames missing can be read back, by
// animhost inspect, by an export and by anything else that shows a take.
#include <vector>

#include "fbsdk/fbtime.h"

namespace animhost {

struct TakeTiming {
  // The capture rate, from the most common spacing of the key times
  // (their median); 0 with fewer than two key times.
  double rateHz = 0.0;
  ORSDK2015::kLongLong periodTicks = 0;
  long long keyedFrames = 0;    // times at which some curve has a key
  long long missingFrames = 0;  // frames between them, a period apart, that no curve keys
};

// From the times of all keys of a take, sorted, each time once.
TakeTiming MeasureTakeTiming(const std::vector<ORSDK2015::kLongLong>& times);

// Sorts the times and keeps each once.
void SortUniqueTimes(std::vector<ORSDK2015::kLongLong>& times);
// Adds a curve's key times (sorted) to sorted unique times. Curves keyed
// together share their times, so the union stays the size of one curve.
void MergeKeyTimes(std::vector<ORSDK2015::kLongLong>& times, const std::vector<ORSDK2015::kLongLong>& curveTimes);

// The frames of the capture: every key time, and in each gap the missing
// frames spread evenly over it. Sorted.
std::vector<ORSDK2015::kLongLong> CaptureFrameTimes(const std::vector<ORSDK2015::kLongLong>& times,
                                                    const TakeTiming& timing);

}  // namespace animhost
