// The device object: identity, creation and destruction.
#include "RavloMobuOpticalDevice.h"

#include <algorithm>
#include <limits>

#include "RavloMobuOpticalDeviceTexts.h"

using namespace ORSDK2015;

int RavloSimpleDeviceOptical::TypeInfo = 0;

// Kept in the enum's order: SIMULATE_FPS_60 is 1 and picks 60.0.
const double RavloSimpleDeviceOptical::SIMULATE_FPS[3] = {30.0, 60.0, 120.0};

const char* RavloSimpleDeviceOptical::ClassName() const { return "RavloSimpleDeviceOptical"; }

int RavloSimpleDeviceOptical::GetTypeId() const { return TypeInfo; }

bool RavloSimpleDeviceOptical::Is(int typeId) const {
  if (typeId == TypeInfo) return true;
  if (typeId == FBDevice::TypeInfo) return true;
  if (typeId == FBBox::TypeInfo) return true;
  return FBComponent::Is(typeId);
}

RavloSimpleDeviceOptical::RavloSimpleDeviceOptical(const char* name)
    : FBDevice(name, nullptr),
      FramesMissing(
          this, PROPERTY_FRAMES_MISSING,
          [this] {
            // Clamped while still 64 bits wide: 3000000000 reads as 2147483647, where a bare cast
            // could turn negative.
            return static_cast<int>(std::min<std::uint64_t>(GetTakeFramesMissing(), std::numeric_limits<int>::max()));
          }),
      StreamTimecode(this, PROPERTY_STREAM_TIMECODE,
                     [this] {
                       // The reader is tested first because the last line dereferences it;
                       // FBDestroy leaves it null.
                       if (!mDataReader || !mUseTimecode.load() || !Online.Get() || mStreamLost.load())
                         return FBString();
                       return mDataReader->CopyTimecode().AsString();
                     }),
      UpAxis(this, PROPERTY_UP_AXIS, [this] { return FBString(mAxisMapping == AXIS_MAPPING_Z_UP ? "Z-Up" : "Y-Up"); }) {
}

// Members go in reverse order of declaration, so mStreamLink joins its thread before mDataReader
// is freed.
RavloSimpleDeviceOptical::~RavloSimpleDeviceOptical() = default;

void RavloSimpleDeviceOptical::FBDelete() { FBComponent::FBDelete(); }

bool RavloSimpleDeviceOptical::FBCreate() {
  FBDevice::FBCreate();
  mRestoredFromScene = false;
  // Emptied so that ComponentInit, which makes only what is missing, builds both anew.
  mDataReader.reset();
  mConfigFile.reset();
  mFirstBindPending = true;
  ComponentInit();
  return true;
}

// A repeated call keeps the reader and configuration file already held and resets just the flags
// and the root.
void RavloSimpleDeviceOptical::ComponentInit() {
  if (!mDataReader) mDataReader = std::make_unique<RavloDataReader>();
  if (!mConfigFile) mConfigFile = std::make_unique<FBConfigFile>(CONFIG_FILE_NAME, false, false);
  mRecordingActive = false;
  mStreamPaused = false;
  mStreamStarted = false;
  // A root held before is not deleted here: Done deletes the tree.
  mRootTemplate = nullptr;
  mRootTemplateIndex = -1;
}

bool RavloSimpleDeviceOptical::FBDestroy() {
  // The watch's thread calls the reader through a plain pointer, so it is joined before the reader
  // is freed.
  mStreamLink.End();
  mConfigFile.reset();
  mDataReader.reset();
  return FBDevice::FBDestroy();
}
