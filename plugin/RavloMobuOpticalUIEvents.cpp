// The settings panel's events: the user's edits, clicks and choices, the
// host's idle ticks and the device's status changes.
#include <string>

#include "RavloMobuOpticalDeviceNumbers.h"
#include "RavloMobuOpticalUI.h"
#include "RavloMobuOpticalUITexts.h"

using namespace ORSDK2015;

namespace {

bool IsOn(const FBButton& button) { return button.State != 0; }

}  // namespace

void RavloDeviceOpticalLayout::EventUIIdle(HISender /*sender*/, HKEvent /*event*/) {
  // No changes to what a recording depends on while the host records the device.
  const bool unlocked = !mDevice->Recording;
  mButtonEnableUnlabeledMarkers.Enabled = unlocked;
  mLabelUnlabeledMarkerCount.Enabled = unlocked;
  mEditUnlabeledMarkerCount.Enabled = unlocked;
  mButtonEnableStripCharName.Enabled = unlocked;
  mButtonEnableTimecode.Enabled = unlocked;

  const bool live = mDevice->Online;
  mButtonPause.Enabled = live;
  mButtonReset.Enabled = live;

  // Object names are fixed once the device has streamed.
  if (mDevice->mStreamStarted) mButtonEnableStripCharName.Enabled = false;
}

void RavloDeviceOpticalLayout::EventDeviceStatusChange(HISender /*sender*/, HKEvent /*event*/) {
  // A device that stops streaming never stays paused.
  if (mDevice->Online || !mLiveStreamingPaused) return;
  mLiveStreamingPaused = false;
  ShowPauseCaption();
  mDevice->PauseDevice(false);
}

void RavloDeviceOpticalLayout::EventTabPanelChange(HISender /*sender*/, HKEvent /*event*/) {
  if (mTabPanel.ItemIndex == 0) SetControl(REGION_MAIN_LAYOUT, mLayoutDataStream);
}

// The address and port edits show what the device took, so a refused edit reverts.
void RavloDeviceOpticalLayout::EventEditNetworkAddressChange(HISender /*sender*/, HKEvent /*event*/) {
  const std::string address = mEditNetworkAddress.Text.AsString(0);
  mDevice->SetNetworkAddress(address.c_str());
  mEditNetworkAddress.Text = mDevice->GetNetworkAddress();
}

void RavloDeviceOpticalLayout::EventEditNetworkPortChange(HISender /*sender*/, HKEvent /*event*/) {
  const std::string port = mEditNetworkPort.Text.AsString(0);
  mDevice->SetNetworkPort(port.c_str());
  mEditNetworkPort.Text = mDevice->GetNetworkPort();
}

void RavloDeviceOpticalLayout::EventUnlabeledMarkerCountChange(HISender /*sender*/, HKEvent /*event*/) {
  mDevice->SetUnlabeledMarkerCount(ravlo::device::DecimalInt(mEditUnlabeledMarkerCount.Text.AsString(0)));
  mEditUnlabeledMarkerCount.Text = mDevice->GetUnlabelledMarkerCount();
  UIReset();
}

void RavloDeviceOpticalLayout::EventListAxisMappingChange(HISender /*sender*/, HKEvent /*event*/) {
  mAxisMappingIndex = mListAxisMapping.ItemIndex;
  const int selected = mListAxisMapping.ItemIndex;
  mDevice->SetAxisMapping(static_cast<AxisMapping>(mListAxisMapping.Items.GetReferenceAt(selected)));
  UIReset();
}

void RavloDeviceOpticalLayout::EventBoneStreamingChange(HISender /*sender*/, HKEvent /*event*/) {
  mBonesEnabled = IsOn(mButtonEnableBones);
  mDevice->EnableBoneStreaming(mBonesEnabled);
  UIReset();
}

void RavloDeviceOpticalLayout::EventMarkerStreamingChange(HISender /*sender*/, HKEvent /*event*/) {
  mMarkersEnabled = IsOn(mButtonEnableMarkers);
  mDevice->EnableMarkerStreaming(mMarkersEnabled);
  UIReset();
}

void RavloDeviceOpticalLayout::EventUnlabeledMarkerStreamingChange(HISender /*sender*/, HKEvent /*event*/) {
  mUnlabeledMarkersEnabled = IsOn(mButtonEnableUnlabeledMarkers);
  mDevice->EnableUnlabeledMarkerStreaming(mUnlabeledMarkersEnabled);
  UIReset();
}

void RavloDeviceOpticalLayout::EventUsingTimecodeChange(HISender /*sender*/, HKEvent /*event*/) {
  mDevice->EnableUseTimecode(IsOn(mButtonEnableTimecode));
  UIReset();
}

void RavloDeviceOpticalLayout::EventStripCharFromObject(HISender /*sender*/, HKEvent /*event*/) {
  mDevice->EnableStrippingCharFromObject(IsOn(mButtonEnableStripCharName));
  UIReset();
}

// The caption names what the next click does.
void RavloDeviceOpticalLayout::EventOnPauseClick(HISender /*sender*/, HKEvent /*event*/) {
  mLiveStreamingPaused = !mLiveStreamingPaused;
  ShowPauseCaption();
  mDevice->PauseDevice(mLiveStreamingPaused);
}

void RavloDeviceOpticalLayout::EventOnResetClick(HISender /*sender*/, HKEvent /*event*/) {
  mDevice->RemoveUnusedCharacters();
}
