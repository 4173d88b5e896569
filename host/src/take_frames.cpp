/*
 * Turns keys at arbitrary times into evenly spaced frames. FrameGrid spans the earliest to the
 * latest key of all curves and gives each frame its time. A NearestKeyCursor then picks a curve's
 * value for that time, moving forward only, so frames must be asked for in rising order.
 */
#include "take_frames.h"

#include <algorithm>
#include <cmath>

using namespace ORSDK2015;

namespace animhost {

FrameGrid::FrameGrid(const std::vector<const ExportCurve*>& curves, double rate) : mRate(rate) {
  bool any = false;
  FBTime first = FBTime::Infinity;
  FBTime last = FBTime::MinusInfinity;
  for (const ExportCurve* curve : curves) {
    if (curve->keys.empty()) continue;
    any = true;
    first = std::min(first, curve->keys.front().time);
    last = std::max(last, curve->keys.back().time);
  }
  if (!any) return;
  mStart = first;
  // In seconds: keys 1 s apart at 30 frames a second give 30 steps and so 31 frames.
  const double span = static_cast<double>((last - first).Get()) / static_cast<double>(FBTime::kTicksPerSecond);
  // A key that lies a rounding error short of a frame still closes it.
  mCount = static_cast<long long>(std::floor(span * rate + 1e-9)) + 1;
}

FBTime FrameGrid::TimeOf(long long frame) const {
  // Worked out from the frame number rather than by adding steps, so rounding errors do not build
  // up.
  const double ticks = static_cast<double>(frame) * static_cast<double>(FBTime::kTicksPerSecond) / mRate;
  return mStart + FBTime(std::llround(ticks));
}

double NearestKeyCursor::ValueAt(FBTime time) {
  const std::vector<FBFCurveKey>& keys = mCurve->keys;
  if (keys.empty()) return mCurve->held;
  while (mNext < keys.size() && keys[mNext].time <= time) ++mNext;
  if (mNext == 0) return keys.front().value;
  if (mNext == keys.size()) return keys.back().value;
  const FBFCurveKey& before = keys[mNext - 1];
  const FBFCurveKey& after = keys[mNext];
  return (after.time - time) < (time - before.time) ? after.value : before.value;
}

}  // namespace animhost
