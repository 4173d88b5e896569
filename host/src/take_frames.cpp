/*
 * Turns the key times of an export's curves into frame times and reads the curves at them.
 * FrameGrid merges the key times, measures their spacing, then either lists a time for every frame
 * or works the times out from the start and the rate. NearestKeyCursor walks one curve's sorted
 * keys alongside, so its times must be asked for in ascending order.
 */
#include "take_frames.h"

#include <algorithm>
#include <cmath>

using namespace ORSDK2015;

namespace animhost {
namespace {

// The rate written for a take of one frame, which has none of its own.
constexpr double kSingleFrameRate = 60.0;

// Every key time of the curves, each once, in order.
std::vector<kLongLong> KeyTimes(const std::vector<const ExportCurve*>& curves) {
  std::vector<kLongLong> times;
  std::vector<kLongLong> curveTimes;
  for (const ExportCurve* curve : curves) {
    curveTimes.clear();
    for (const FBFCurveKey& key : curve->keys) curveTimes.push_back(key.time.Get());
    SortUniqueTimes(curveTimes);
    MergeKeyTimes(times, curveTimes);
  }
  return times;
}

}  // namespace

FrameGrid::FrameGrid(const std::vector<const ExportCurve*>& curves, double rate) {
  const std::vector<kLongLong> times = KeyTimes(curves);
  if (times.empty()) return;
  mCapture = MeasureTakeTiming(times);
  mTolerance = mCapture.periodTicks / 2;
  mStart = FBTime(times.front());
  if (rate == 0.0) {
    mRate = mCapture.rateHz > 0.0 ? mCapture.rateHz : kSingleFrameRate;
    mCount = mCapture.keyedFrames + mCapture.missingFrames;
    // The count stays above the limit while no times are listed, so GetCount has to be checked
    // before TimeOf is used.
    if (mCount > kMaxExportFrames) return;  // refused by the caller, never made
    mTimes = CaptureFrameTimes(times, mCapture);
    mCount = static_cast<long long>(mTimes.size());
    return;
  }
  mRate = rate;
  // Both ends count as frames: a span of 1 s at rate 30 gives floor(30) + 1 = 31, and 0.99 s gives
  // floor(29.7) + 1 = 30.
  const double span = static_cast<double>(times.back() - times.front()) / static_cast<double>(FBTime::kTicksPerSecond);
  // A key that lies a rounding error short of a frame still closes it.
  mCount = static_cast<long long>(std::floor(span * rate + 1e-9)) + 1;
}

FBTime FrameGrid::TimeOf(long long frame) const {
  if (!mTimes.empty()) return FBTime(mTimes[static_cast<std::size_t>(frame)]);
  // Working from the frame number, not from the previous frame's time, keeps rounding from adding
  // up over a long take.
  const double ticks = static_cast<double>(frame) * static_cast<double>(FBTime::kTicksPerSecond) / mRate;
  return mStart + FBTime(std::llround(ticks));
}

const FBFCurveKey* NearestKeyCursor::Nearest(FBTime time) {
  const std::vector<FBFCurveKey>& keys = mCurve->keys;
  if (keys.empty()) return nullptr;
  while (mNext < keys.size() && keys[mNext].time <= time) ++mNext;
  // Keys before mNext lie at or before the time, the rest after it. With keys at 10 and 20, time
  // 15 is equally near to both and gets the key at 10.
  if (mNext == 0) return &keys.front();
  if (mNext == keys.size()) return &keys.back();
  const FBFCurveKey& before = keys[mNext - 1];
  const FBFCurveKey& after = keys[mNext];
  return (after.time - time) < (time - before.time) ? &after : &before;
}

double NearestKeyCursor::ValueAt(FBTime time) {
  const FBFCurveKey* key = Nearest(time);
  return key ? key->value : mCurve->held;
}

// A key exactly at the tolerance still counts; value is left as it was when the answer is false.
bool NearestKeyCursor::KeyAt(FBTime time, kLongLong tolerance, double& value) {
  const FBFCurveKey* key = Nearest(time);
  if (!key || std::llabs((key->time - time).Get()) > tolerance) return false;
  value = key->value;
  return true;
}

}  // namespace animhost
