#pragma once
// The frames of an export: at the take's capture rate a frame for every
// captured frame, at another rate a grid over the keys; and a curve's key at
// each frame (see animhost/take_export.h).
#include <cstddef>
#include <vector>

#include "animhost/take_timing.h"
#include "fbsdk/fbtime.h"
#include "take_export_scene.h"

namespace animhost {

class FrameGrid {
 public:
  FrameGrid() = default;
  // Over the keys of the curves. Rate 0: the capture rate, a frame at every
  // key time and one for each frame missing between them. Another rate
  // (> 0): frame i at the earliest key + i / rate, to the latest key. Empty
  // when no curve has a key.
  FrameGrid(const std::vector<const ExportCurve*>& curves, double rate);

  long long GetCount() const { return mCount; }
  ORSDK2015::FBTime GetStart() const { return mStart; }
  // Frames a second of the file.
  double GetRate() const { return mRate; }
  const TakeTiming& GetCapture() const { return mCapture; }
  ORSDK2015::FBTime TimeOf(long long frame) const;
  // A key this near a frame's time is that frame's sample: half a capture
  // period.
  ORSDK2015::kLongLong GetTolerance() const { return mTolerance; }

 private:
  double mRate = 0.0;
  ORSDK2015::FBTime mStart;
  long long mCount = 0;
  TakeTiming mCapture;
  ORSDK2015::kLongLong mTolerance = 0;
  std::vector<ORSDK2015::kLongLong> mTimes;  // at the capture rate only
};

// The keys of a curve at frame times that never go back. Amortised constant
// time per call.
class NearestKeyCursor {
 public:
  explicit NearestKeyCursor(const ExportCurve& curve) : mCurve(&curve) {}
  // The nearest key's value, the earlier of two equally near; the held
  // value when there is no key.
  double ValueAt(ORSDK2015::FBTime time);
  // The value of the key within tolerance of the time, if there is one.
  bool KeyAt(ORSDK2015::FBTime time, ORSDK2015::kLongLong tolerance, double& value);

 private:
  const ORSDK2015::FBFCurveKey* Nearest(ORSDK2015::FBTime time);

  const ExportCurve* mCurve;
  std::size_t mNext = 0;  // the first key after the time last asked for
};

}  // namespace animhost
