#pragma once
// The device's settings panel RavloDeviceOpticalLayout: server address and
// port, coordinate frame, which kinds to stream, the unlabelled marker count,
// timecode and name stripping, pausing live streaming, removing the subjects
// that left the stream, and the version line.
//
// Threads: the host creates, drives and destroys a panel on the
// user-interface thread, one event at a time, with its scene and I/O locks
// held (animhost/host.h), so the panel takes no lock of its own. The device's
// status-change event reaches it where the device changes its state, which is
// the user-interface thread too. It edits the device only through the
// device's setters.
#include <fbsdk/fbsdk.h>

#include "RavloMobuOpticalDevice.h"

class RavloDeviceOpticalLayout : public ORSDK2015::FBDeviceLayout {
 public:
  static inline int TypeInfo = 0;  // drawn when the plug-in loads
  const char* ClassName() const override { return "RavloDeviceOpticalLayout"; }
  int GetTypeId() const override { return TypeInfo; }
  bool Is(int typeId) const override {
    if (typeId == TypeInfo) return true;
    if (typeId == ORSDK2015::FBDeviceLayout::TypeInfo) return true;
    if (typeId == ORSDK2015::FBLayout::TypeInfo) return true;
    if (typeId == ORSDK2015::FBVisualComponent::TypeInfo) return true;
    return ORSDK2015::FBComponent::Is(typeId);
  }

  explicit RavloDeviceOpticalLayout(ORSDK2015::FBDevice* device);
  ~RavloDeviceOpticalLayout() override;
  RavloDeviceOpticalLayout(const RavloDeviceOpticalLayout&) = delete;
  RavloDeviceOpticalLayout& operator=(const RavloDeviceOpticalLayout&) = delete;

  void FBDelete() override;
  // Builds and fills the panel for its device and hooks the idle and
  // status-change notifications. False without an optical device.
  bool FBCreate() override;
  // Unhooks the two notifications.
  bool FBDestroy() override;

  // Writes the layout's copies of the streaming switches and the coordinate
  // frame back into the controls and applies the selected frame to the device.
  void UIReset();

  // Handlers (host callback signature; both arguments are ignored).
  void EventUIIdle(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventDeviceStatusChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventTabPanelChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventEditNetworkAddressChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventEditNetworkPortChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventUnlabeledMarkerCountChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventListAxisMappingChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventBoneStreamingChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventMarkerStreamingChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventUnlabeledMarkerStreamingChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventUsingTimecodeChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventStripCharFromObject(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventOnPauseClick(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void EventOnResetClick(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);

 private:
  void UICreate();
  void UICreateLayoutDataStream();
  void UIConfigure();
  void UIConfigureLayoutDataStream();
  // Style 3, the state, the click handler, then the caption.
  void ConfigureToggle(ORSDK2015::FBButton& button, bool state, ORSDK2015::FBCallback handler, const char* caption);
  void ShowPauseCaption();

  ORSDK2015::FBTabPanel mTabPanel;
  ORSDK2015::FBLabel mLabelNetworkAddress;
  ORSDK2015::FBEdit mEditNetworkAddress{nullptr};
  ORSDK2015::FBLabel mLabelNetworkPort;
  ORSDK2015::FBEdit mEditNetworkPort{nullptr};
  ORSDK2015::FBLayout mLayoutDataStream{nullptr};
  ORSDK2015::FBLabel mLabelAxisMapping;
  ORSDK2015::FBList mListAxisMapping;
  int mAxisMappingIndex = 0;  // the item the layout selects in mListAxisMapping
  ORSDK2015::FBButton mButtonEnableBones;
  bool mBonesEnabled = false;
  ORSDK2015::FBButton mButtonEnableMarkers;
  bool mMarkersEnabled = false;
  ORSDK2015::FBButton mButtonEnableUnlabeledMarkers;
  bool mUnlabeledMarkersEnabled = false;
  ORSDK2015::FBLabel mLabelUnlabeledMarkerCount;
  ORSDK2015::FBEdit mEditUnlabeledMarkerCount{nullptr};
  ORSDK2015::FBButton mButtonEnableTimecode;
  ORSDK2015::FBButton mButtonEnableStripCharName;
  ORSDK2015::FBButton mButtonPause;
  bool mLiveStreamingPaused = false;  // decides the pause button's caption
  ORSDK2015::FBButton mButtonReset;
  ORSDK2015::FBLabel mLabelVersionInfo;
  ORSDK2015::FBSystem mSystem;
  RavloSimpleDeviceOptical* mDevice = nullptr;  // not owned
};
