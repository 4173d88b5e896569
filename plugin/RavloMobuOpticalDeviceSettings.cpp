// Settings: the setters that reach the reader and the configuration file, and
// loading the configuration file through them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceNumbers.h"
#include "RavloMobuOpticalDeviceTexts.h"

using namespace ORSDK2015;

// Applies settings to the data reader, the device's own fields and the configuration file, and
// loads the file through the same setters. Without a reader, the setters that need it return
// before they change or store anything; without a configuration file, a value can take effect but
// is not stored. Loading therefore writes values back in the form that was used, defaults
// included. Pausing and the simulated frame rate are not stored.
void RavloSimpleDeviceOptical::WriteSetting(const char* key, const char* value) {
  if (mConfigFile) mConfigFile->Set(CONFIG_SECTION, key, value, nullptr);
}

void RavloSimpleDeviceOptical::WriteSetting(const char* key, int value) {
  WriteSetting(key, std::to_string(value).c_str());
}

void RavloSimpleDeviceOptical::SetNetworkAddress(const char* address) {
  if (!mDataReader) return;
  mDataReader->SetHostAddress(address);
  // The value is read back from the reader, so the file holds what the reader kept rather than
  // what was passed in.
  WriteSetting(CONFIG_HOST_ADDRESS, mDataReader->GetHostAddress().c_str());
}

void RavloSimpleDeviceOptical::SetNetworkPort(const char* port) {
  if (!mDataReader) return;
  mDataReader->SetHostPort(port);
  WriteSetting(CONFIG_HOST_PORT, mDataReader->GetHostPort().c_str());
}

const char* RavloSimpleDeviceOptical::GetNetworkAddress() const {
  return mDataReader ? mDataReader->GetHostAddress().c_str() : "";
}

const char* RavloSimpleDeviceOptical::GetNetworkPort() const {
  return mDataReader ? mDataReader->GetHostPort().c_str() : "";
}

void RavloSimpleDeviceOptical::SetAxisMapping(AxisMapping mapping) {
  if (!mDataReader) return;
  // A value from outside that names no mapping is used, shown and stored as
  // what it means everywhere: Y-Up.
  if (mapping != AXIS_MAPPING_Y_UP && mapping != AXIS_MAPPING_Z_UP) {
    // The note is made before mapping is replaced, because it names the refused value. For 7 in
    // the file it speaks of 7, and the reader, the field and the file then get Y-Up.
    Information = AxisMappingNote(static_cast<int>(mapping)).c_str();
    mapping = AXIS_MAPPING_Y_UP;
  }
  mDataReader->SetAxisMapping(mapping);
  mAxisMapping = mapping;
  WriteSetting(CONFIG_AXIS_MAPPING, static_cast<int>(mapping));
}

void RavloSimpleDeviceOptical::SetUnlabeledMarkerCount(int count) {
  if (!mDataReader) return;
  // The reader makes no more slots than its cap: the count shown and stored
  // is the one used.
  count = std::min(count, RavloDataReader::MAX_UNLABELED_MARKER_SLOTS);
  mDataReader->mUnlabeledMarkerCount = count;
  WriteSetting(CONFIG_UNLABELED_MARKER_COUNT, count);
}

const char* RavloSimpleDeviceOptical::GetUnlabelledMarkerCount() {
  if (!mDataReader) return "";
  // The text lives in a member so that the pointer outlasts the call; the next call overwrites it.
  std::snprintf(mUnlabeledMarkerCountText, sizeof mUnlabeledMarkerCountText, "%d",
                mDataReader->mUnlabeledMarkerCount.load());
  return mUnlabeledMarkerCountText;
}

void RavloSimpleDeviceOptical::EnableUseTimecode(bool on) {
  if (!mDataReader) return;
  mDataReader->EnableUsingTimecode(on);
  WriteSetting(CONFIG_USE_TIMECODE, on ? 1 : 0);
  mUseTimecode = on;
}

// Needs no reader: the field is read when CreateOpticalModelTemplates next has the reader rebuild
// its records, so a change here does not touch templates that exist.
void RavloSimpleDeviceOptical::EnableStrippingCharFromObject(bool on) {
  WriteSetting(CONFIG_STRIP_CHARACTER_NAME, on ? 1 : 0);
  mStripCharacterName = on;
}

void RavloSimpleDeviceOptical::EnableBoneStreaming(bool on) {
  if (!mDataReader) return;
  mDataReader->EnableBoneStreaming(on);
  WriteSetting(CONFIG_STREAM_BONES, on ? 1 : 0);
  mStreamBones = on;
  // The reader, the file and the field already have the new state when the models are updated and
  // shown or hidden.
  if (!on) UpdateOpticalBoneModels(nullptr, true);
  ShowBones(on);
}

void RavloSimpleDeviceOptical::EnableMarkerStreaming(bool on) {
  if (!mDataReader) return;
  mDataReader->EnableMarkerDataStreaming(on);
  WriteSetting(CONFIG_STREAM_MARKERS, on ? 1 : 0);
  mStreamMarkers = on;
  if (!on) UpdateOpticalMarkerModels(nullptr, true);
  ShowMarkers(on);
}

void RavloSimpleDeviceOptical::EnableUnlabeledMarkerStreaming(bool on) {
  if (!mDataReader) return;
  mDataReader->EnableUnlabeledMarkerDataStreaming(on);
  WriteSetting(CONFIG_STREAM_UNLABELED_MARKERS, on ? 1 : 0);
  mStreamUnlabeledMarkers = on;
  if (!on) UpdateOpticalUnlabeledMarkerModels(nullptr, true);
  ShowUnlabeledMarkers(on);
}

void RavloSimpleDeviceOptical::PauseDevice(bool paused) {
  if (!mDataReader) return;
  mStreamPaused = paused;
  mDataReader->PauseDevice(paused);
}

void RavloSimpleDeviceOptical::EnableAutoReconnect(bool on) {
  mAutoReconnect = on;
  WriteSetting(CONFIG_AUTO_RECONNECT, on ? 1 : 0);
}

void RavloSimpleDeviceOptical::SetDeviceFPSOption(SimulateFPS option) {
  // The option indexes SIMULATE_FPS, so one outside the range is dropped and the rate stays as it
  // was.
  if (!mDataReader || option < SIMULATE_FPS_30 || option > SIMULATE_FPS_120) return;
  mDataReader->SetSimulateFPS(SIMULATE_FPS[option]);
}

SimulateFPS RavloSimpleDeviceOptical::GetDeviceFPSOption() const {
  if (!mDataReader) return SIMULATE_FPS_60;
  // The cast drops any fraction, so 120.5 would count as 120. Rates with no option of their own
  // are reported as 60.
  switch (static_cast<int>(mDataReader->GetSimulateFPS())) {
    case 30:
      return SIMULATE_FPS_30;
    case 120:
      return SIMULATE_FPS_120;
    default:
      return SIMULATE_FPS_60;
  }
}

void RavloSimpleDeviceOptical::LoadConfiguration(bool withNetwork) {
  // Get's text lives only until its key is set again, which the setters do:
  // each value is copied before it is applied.
  const auto text = [this](const char* key, const char* defaultValue) {
    // The default serves both for a missing file and for a null answer.
    const char* value = mConfigFile ? mConfigFile->Get(CONFIG_SECTION, key, defaultValue) : defaultValue;
    return std::string(value != nullptr ? value : defaultValue);
  };
  const auto number = [&text](const char* key, const char* defaultValue) {
    return ravlo::device::DecimalInt(text(key, defaultValue).c_str());
  };
  // With withNetwork false, the reader keeps the address and port it has.
  if (withNetwork) {
    SetNetworkAddress(text(CONFIG_HOST_ADDRESS, RavloDataReader::DEFAULT_HOST_NAME.c_str()).c_str());
    SetNetworkPort(text(CONFIG_HOST_PORT, RavloDataReader::DEFAULT_PORT_NUM.c_str()).c_str());
  }
  SetAxisMapping(static_cast<AxisMapping>(number(CONFIG_AXIS_MAPPING, "0")));
  // Any number but 0 switches on, and the setter stores it as 1: a 5 in the file becomes 1.
  EnableMarkerStreaming(number(CONFIG_STREAM_MARKERS, "0") != 0);
  EnableUnlabeledMarkerStreaming(number(CONFIG_STREAM_UNLABELED_MARKERS, "0") != 0);
  SetUnlabeledMarkerCount(number(CONFIG_UNLABELED_MARKER_COUNT, "100"));
  EnableBoneStreaming(number(CONFIG_STREAM_BONES, "0") != 0);
  EnableUseTimecode(number(CONFIG_USE_TIMECODE, "0") != 0);
  EnableStrippingCharFromObject(number(CONFIG_STRIP_CHARACTER_NAME, "0") != 0);
  // Reconnecting is the one switch that is on when its key is missing; the others default to 0.
  EnableAutoReconnect(number(CONFIG_AUTO_RECONNECT, "1") != 0);
}
