#pragma once
// The frames of an export: a grid at the frame rate over the keys, and the
// nearest key of a curve at each frame (see animhost/take_export.h).
#include <cstddef>
#include <vector>

#include "fbsdk/fbtime.h"
#include "take_export_scene.h"

namespace animhost {

class FrameGrid {
 public:
  FrameGrid() = default;
  // Over the keys of the curves, at rate frames a second (> 0). Empty when
  // no curve has a key.
  FrameGrid(const std::vector<const ExportCurve*>& curves, double rate);

  long long GetCount() const { return mCount; }
  ORSDK2015::FBTime GetStart() const { return mStart; }
  double GetRate() const { return mRate; }
  // Frame i lies at start + i / rate, rounded to the tick.
  ORSDK2015::FBTime TimeOf(long long frame) const;

 private:
  double mRate = 0.0;
  ORSDK2015::FBTime mStart;
  long long mCount = 0;
};

// The value of a curve at frame times that never go back: the nearest key,
// the earlier of two equally near; the held value when there is no key.
// Amortised constant time per call.
class NearestKeyCursor {
 public:
  explicit NearestKeyCursor(const ExportCurve& curve) : mCurve(&curve) {}
  double ValueAt(ORSDK2015::FBTime time);

 private:
  const ExportCurve* mCurve;
  std::size_t mNext = 0;  // the first key after the time last asked for
};

}  // namespace animhost
