#include "fbsdk/fbtake.h"

namespace ORSDK2015 {

FBTake::FBTake(const char* name)
    : Name(nullptr, "Name", FBString(name)),
      LocalTimeSpan(nullptr, "LocalTimeSpan"),
      ReferenceTimeSpan(nullptr, "ReferenceTimeSpan") {}

FBTake::~FBTake() = default;

bool FBTake::SetCurrentLayer(int index) {
  if (index < 0 || index >= GetLayerCount()) return false;
  mCurrentLayer.store(index, std::memory_order_release);
  return true;
}

int FBTake::CreateNewLayer() { return mLayerCount.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace ORSDK2015
