// The settings panel's construction: its regions, its controls with their
// captions, first values and handlers, and the refresh.
#include "RavloMobuOpticalUI.h"

#include "RavloMobuOpticalDeviceTexts.h"
#include "RavloMobuOpticalUITexts.h"

using namespace ORSDK2015;

namespace {

// One attachment cell of a region: offset, type, relative region, multiplier.
struct Cell {
  int offset;
  FBAttachType type;
  // Null goes with kFBAttachNone, where the offset is itself the size and no other region is
  // consulted.
  const char* relative;
  // The default lets most cells give three values; a cell that needs another factor adds a fourth,
  // as two of the widths below do.
  float multiplier = 1.0f;
};

// A region titled with its own name.
void AddCells(FBLayout& layout, const char* name, const Cell& x, const Cell& y, const Cell& w, const Cell& h) {
  // The name is passed twice, first as the identifier that SetControl and other cells refer to,
  // then as the title.
  layout.AddRegion(name, name, x.offset, x.type, x.relative, x.multiplier, y.offset, y.type, y.relative, y.multiplier,
                   w.offset, w.type, w.relative, w.multiplier, h.offset, h.type, h.relative, h.multiplier);
}

template <class Handler>
FBCallback Callback(Handler handler) {
  // Converting a member pointer of the derived layout to the host's callback type needs an
  // explicit cast. The result may only be invoked on a RavloDeviceOpticalLayout, which holds here
  // because it is registered together with this.
  return static_cast<FBCallback>(handler);
}

}  // namespace

// Passes the device to the base only; mDevice stays null until FBCreate has checked the type, so
// nothing that uses mDevice may run earlier.
RavloDeviceOpticalLayout::RavloDeviceOpticalLayout(FBDevice* device) : FBDeviceLayout(device) {}

RavloDeviceOpticalLayout::~RavloDeviceOpticalLayout() = default;

void RavloDeviceOpticalLayout::FBDelete() { FBComponent::FBDelete(); }

bool RavloDeviceOpticalLayout::FBCreate() {
  if (!FBComponent::FBCreate()) return false;
  FBDevice* device = Device;
  // The static_cast below does no check of its own, so this type test must come first. It also
  // turns away a null device.
  if (!device || !device->Is(RavloSimpleDeviceOptical::TypeInfo)) return false;
  mDevice = static_cast<RavloSimpleDeviceOptical*>(device);

  // These copies must be taken before UIReset, which writes them to the controls and sends the
  // frame to the device. With the member defaults still in place, it would show the switches as
  // off and replace the device's axis mapping with the first list item.
  mAxisMappingIndex = mDevice->mAxisMapping;
  mBonesEnabled = mDevice->mStreamBones;
  mMarkersEnabled = mDevice->mStreamMarkers;
  mUnlabeledMarkersEnabled = mDevice->mStreamUnlabeledMarkers;
  mLiveStreamingPaused = mDevice->mStreamPaused;

  // The order matters: UICreate makes the regions and places the controls, UIConfigure fills them
  // and adds their handlers, and UIReset needs the filled axis list.
  UICreate();
  UIConfigure();
  UIReset();

  // Subscribed last, so neither notification can reach a panel that is only partly built, and the
  // early returns above leave nothing to unhook.
  mSystem.OnUIIdle.Add(this, Callback(&RavloDeviceOpticalLayout::EventUIIdle));
  mDevice->OnStatusChange.Add(this, Callback(&RavloDeviceOpticalLayout::EventDeviceStatusChange));
  return true;
}

bool RavloDeviceOpticalLayout::FBDestroy() {
  // The object and callback must be the same pair that FBCreate added, or the entry would not
  // match and the host could still call this panel.
  mSystem.OnUIIdle.Remove(this, Callback(&RavloDeviceOpticalLayout::EventUIIdle));
  // The device reference is null once the device is gone.
  if (FBDevice* device = Device) {
    // Goes through Device rather than mDevice, because mDevice is a plain pointer that is not
    // cleared when the device goes away.
    device->OnStatusChange.Remove(this, Callback(&RavloDeviceOpticalLayout::EventDeviceStatusChange));
  }
  // The base teardown comes last, after the panel has left both notification lists.
  return FBDeviceLayout::FBDestroy();
}

void RavloDeviceOpticalLayout::UICreate() {
  AddCells(*this, REGION_TAB_PANEL, {5, kFBAttachLeft, REGION_STANDARD_PARAMS},
           {0, kFBAttachTop, REGION_STANDARD_PARAMS}, {0, kFBAttachRight, ""}, {25, kFBAttachNone, nullptr});
  // Negative offsets pull the right and bottom edges 5 units inwards, so this region takes the
  // space left under the tab panel and follows the window's size.
  AddCells(*this, REGION_MAIN_LAYOUT, {5, kFBAttachLeft, REGION_TAB_PANEL}, {5, kFBAttachBottom, REGION_TAB_PANEL},
           {-5, kFBAttachRight, REGION_TAB_PANEL}, {-5, kFBAttachBottom, ""});
  SetControl(REGION_TAB_PANEL, mTabPanel);
  SetControl(REGION_MAIN_LAYOUT, mLayoutDataStream);
  UICreateLayoutDataStream();
}

// Each row hangs from the row above it, so moving or resizing one shifts those below. With 18-unit
// rows and 4-unit gaps the tops fall at 4, 26, 48, 70, 92, 114 and 136; the timecode row follows
// without a gap at 154, then pause at 181, reset at 208 and the version line at 244.
void RavloDeviceOpticalLayout::UICreateLayoutDataStream() {
  FBLayout& layout = mLayoutDataStream;
  const Cell parentLeft{4, kFBAttachLeft, ""};
  const Cell labelWidth{100, kFBAttachNone, nullptr};
  const Cell fieldWidth{150, kFBAttachNone, nullptr};
  const Cell rowHeight{18, kFBAttachNone, nullptr};
  // A 100-unit label starting at 4 ends at 104, so its field starts at 108.
  const auto rightOf = [](const char* region) { return Cell{4, kFBAttachRight, region}; };
  const auto alignedLeftWith = [](const char* region) { return Cell{0, kFBAttachLeft, region}; };
  const auto topOf = [](const char* region) { return Cell{0, kFBAttachTop, region}; };
  const auto below = [](int gap, const char* region) { return Cell{gap, kFBAttachBottom, region}; };
  // Copies another region's height with no extra. The chain leads back to the 18 units of
  // rowHeight, so changing that value resizes the rows together.
  const auto heightOf = [](const char* region) { return Cell{0, kFBAttachHeight, region}; };

  AddCells(layout, REGION_LABEL_NETWORK_ADDRESS, parentLeft, {4, kFBAttachTop, ""}, labelWidth, rowHeight);
  AddCells(layout, REGION_EDIT_NETWORK_ADDRESS, rightOf(REGION_LABEL_NETWORK_ADDRESS),
           topOf(REGION_LABEL_NETWORK_ADDRESS), fieldWidth, heightOf(REGION_LABEL_NETWORK_ADDRESS));
  AddCells(layout, REGION_LABEL_NETWORK_PORT, parentLeft, below(4, REGION_LABEL_NETWORK_ADDRESS), labelWidth,
           rowHeight);
  AddCells(layout, REGION_EDIT_NETWORK_PORT, rightOf(REGION_LABEL_NETWORK_PORT), topOf(REGION_LABEL_NETWORK_PORT),
           fieldWidth, heightOf(REGION_LABEL_NETWORK_PORT));
  AddCells(layout, REGION_LABEL_AXIS_MAPPING, parentLeft, below(4, REGION_LABEL_NETWORK_PORT), labelWidth,
           heightOf(REGION_LABEL_NETWORK_ADDRESS));
  AddCells(layout, REGION_LIST_AXIS_MAPPING, rightOf(REGION_LABEL_AXIS_MAPPING), topOf(REGION_LABEL_AXIS_MAPPING),
           fieldWidth, heightOf(REGION_LABEL_AXIS_MAPPING));
  AddCells(layout, REGION_BUTTON_ENABLE_BONES, parentLeft, below(4, REGION_LABEL_AXIS_MAPPING), labelWidth,
           heightOf(REGION_LIST_AXIS_MAPPING));
  // Aligned with the port field rather than with the bones toggle beside it, which keeps the
  // second column at 108.
  AddCells(layout, REGION_BUTTON_ENABLE_MARKERS, alignedLeftWith(REGION_EDIT_NETWORK_PORT),
           topOf(REGION_BUTTON_ENABLE_BONES), fieldWidth, heightOf(REGION_BUTTON_ENABLE_BONES));
  AddCells(layout, REGION_BUTTON_ENABLE_UNLABELED_MARKERS, parentLeft, below(4, REGION_BUTTON_ENABLE_BONES),
           {250, kFBAttachNone, nullptr, 2.0f}, heightOf(REGION_BUTTON_ENABLE_BONES));
  AddCells(layout, REGION_LABEL_UNLABELED_MARKER_COUNT, {25, kFBAttachLeft, ""},
           below(4, REGION_BUTTON_ENABLE_UNLABELED_MARKERS), labelWidth,
           heightOf(REGION_BUTTON_ENABLE_UNLABELED_MARKERS));
  // Aligned with the markers toggle at 108, because the label is indented to 25 and rightOf would
  // put this field at 129, out of the column.
  AddCells(layout, REGION_EDIT_UNLABELED_MARKER_COUNT, alignedLeftWith(REGION_BUTTON_ENABLE_MARKERS),
           topOf(REGION_LABEL_UNLABELED_MARKER_COUNT), fieldWidth, heightOf(REGION_LABEL_UNLABELED_MARKER_COUNT));
  AddCells(layout, REGION_BUTTON_ENABLE_STRIP_CHAR_NAME, parentLeft, below(4, REGION_LABEL_UNLABELED_MARKER_COUNT),
           {250, kFBAttachNone, nullptr}, heightOf(REGION_LABEL_UNLABELED_MARKER_COUNT));
  AddCells(layout, REGION_BUTTON_ENABLE_TIMECODE, parentLeft, below(0, REGION_BUTTON_ENABLE_STRIP_CHAR_NAME),
           fieldWidth, heightOf(REGION_BUTTON_ENABLE_STRIP_CHAR_NAME));
  AddCells(layout, REGION_BUTTON_PAUSE, parentLeft, below(9, REGION_BUTTON_ENABLE_TIMECODE),
           {253, kFBAttachNone, nullptr}, heightOf(REGION_BUTTON_ENABLE_TIMECODE));
  AddCells(layout, REGION_BUTTON_RESET, parentLeft, below(9, REGION_BUTTON_PAUSE), {253, kFBAttachNone, nullptr},
           heightOf(REGION_BUTTON_PAUSE));
  AddCells(layout, REGION_LABEL_VERSION_INFO, parentLeft, below(18, REGION_BUTTON_RESET),
           {250, kFBAttachNone, nullptr, 2.0f}, heightOf(REGION_BUTTON_RESET));

  // Controls are matched to regions by name, so the order of these calls does not affect the
  // layout, but a name must be one that was added above.
  layout.SetControl(REGION_LABEL_NETWORK_ADDRESS, mLabelNetworkAddress);
  layout.SetControl(REGION_EDIT_NETWORK_ADDRESS, mEditNetworkAddress);
  layout.SetControl(REGION_LABEL_NETWORK_PORT, mLabelNetworkPort);
  layout.SetControl(REGION_EDIT_NETWORK_PORT, mEditNetworkPort);
  layout.SetControl(REGION_LIST_AXIS_MAPPING, mListAxisMapping);
  layout.SetControl(REGION_LABEL_AXIS_MAPPING, mLabelAxisMapping);
  layout.SetControl(REGION_BUTTON_ENABLE_BONES, mButtonEnableBones);
  layout.SetControl(REGION_BUTTON_ENABLE_MARKERS, mButtonEnableMarkers);
  layout.SetControl(REGION_BUTTON_ENABLE_UNLABELED_MARKERS, mButtonEnableUnlabeledMarkers);
  layout.SetControl(REGION_LABEL_UNLABELED_MARKER_COUNT, mLabelUnlabeledMarkerCount);
  layout.SetControl(REGION_EDIT_UNLABELED_MARKER_COUNT, mEditUnlabeledMarkerCount);
  layout.SetControl(REGION_BUTTON_ENABLE_TIMECODE, mButtonEnableTimecode);
  layout.SetControl(REGION_BUTTON_ENABLE_STRIP_CHAR_NAME, mButtonEnableStripCharName);
  layout.SetControl(REGION_BUTTON_PAUSE, mButtonPause);
  // Placed, so that the removal of subjects that left the stream can be reached.
  layout.SetControl(REGION_BUTTON_RESET, mButtonReset);
  layout.SetControl(REGION_LABEL_VERSION_INFO, mLabelVersionInfo);
}

void RavloDeviceOpticalLayout::UIConfigure() {
  SetBorder(REGION_MAIN_LAYOUT, kFBStandardBorder, false, true, 1, 0, 90.0f, 0);
  mTabPanel.OnChange.Add(this, Callback(&RavloDeviceOpticalLayout::EventTabPanelChange));
  UIConfigureLayoutDataStream();
}

// The state is set before the handler is added, so giving a toggle its first value cannot run the
// handler and write back to the device.
void RavloDeviceOpticalLayout::ConfigureToggle(FBButton& button, bool state, FBCallback handler, const char* caption) {
  button.Style = BUTTON_STYLE_TWO_STATE;
  button.State = state ? 1 : 0;
  button.OnClick.Add(this, handler);
  button.Caption = caption;
}

void RavloDeviceOpticalLayout::ShowPauseCaption() {
  // The caption names what a click will do, not the present state: while paused it offers to
  // resume.
  mButtonPause.Caption = mLiveStreamingPaused ? CAPTION_RESUME : CAPTION_PAUSE;
}

void RavloDeviceOpticalLayout::UIConfigureLayoutDataStream() {
  mLabelNetworkAddress.Caption = CAPTION_NETWORK_ADDRESS;
  // Each field gets its text before its change handler is added, so filling the panel is not taken
  // for an edit by the user.
  mEditNetworkAddress.Text = mDevice->GetNetworkAddress();
  mEditNetworkAddress.OnChange.Add(this, Callback(&RavloDeviceOpticalLayout::EventEditNetworkAddressChange));

  mLabelNetworkPort.Caption = CAPTION_NETWORK_PORT;
  mEditNetworkPort.Text = mDevice->GetNetworkPort();
  mEditNetworkPort.OnChange.Add(this, Callback(&RavloDeviceOpticalLayout::EventEditNetworkPortChange));

  mLabelAxisMapping.Caption = CAPTION_AXIS_MAPPING;
  // The second argument is a reference value stored with the item; UIReset reads it back to learn
  // which frame the chosen item stands for.
  mListAxisMapping.Items.Add(ITEM_Y_UP, AXIS_MAPPING_Y_UP);
  mListAxisMapping.Items.Add(ITEM_Z_UP, AXIS_MAPPING_Z_UP);
  // The mapping's value serves as the item index here, so the items must be added in the order of
  // the AxisMapping values.
  mListAxisMapping.Selected(mDevice->mAxisMapping, true);
  mListAxisMapping.OnChange.Add(this, Callback(&RavloDeviceOpticalLayout::EventListAxisMappingChange));

  ConfigureToggle(mButtonEnableBones, mDevice->mStreamBones,
                  Callback(&RavloDeviceOpticalLayout::EventBoneStreamingChange), CAPTION_STREAM_BONES);
  ConfigureToggle(mButtonEnableMarkers, mDevice->mStreamMarkers,
                  Callback(&RavloDeviceOpticalLayout::EventMarkerStreamingChange), CAPTION_STREAM_MARKERS);
  ConfigureToggle(mButtonEnableUnlabeledMarkers, mDevice->mStreamUnlabeledMarkers,
                  Callback(&RavloDeviceOpticalLayout::EventUnlabeledMarkerStreamingChange),
                  CAPTION_STREAM_UNLABELED_MARKERS);

  mLabelUnlabeledMarkerCount.Caption = CAPTION_UNLABELED_MARKER_COUNT;
  mEditUnlabeledMarkerCount.Text = mDevice->GetUnlabelledMarkerCount();
  mEditUnlabeledMarkerCount.OnChange.Add(this, Callback(&RavloDeviceOpticalLayout::EventUnlabeledMarkerCountChange));

  // This toggle and the timecode one have no copy in the layout, so their state is set here and
  // UIReset leaves them alone.
  ConfigureToggle(mButtonEnableStripCharName, mDevice->mStripCharacterName,
                  Callback(&RavloDeviceOpticalLayout::EventStripCharFromObject), CAPTION_STRIP_CHARACTER_NAME);
  ConfigureToggle(mButtonEnableTimecode, mDevice->mUseTimecode,
                  Callback(&RavloDeviceOpticalLayout::EventUsingTimecodeChange), CAPTION_USE_TIMECODE);

  mButtonPause.OnClick.Add(this, Callback(&RavloDeviceOpticalLayout::EventOnPauseClick));
  // Relies on mLiveStreamingPaused, which FBCreate copied from the device before configuring the
  // controls.
  ShowPauseCaption();

  mButtonReset.OnClick.Add(this, Callback(&RavloDeviceOpticalLayout::EventOnResetClick));
  mButtonReset.Caption = CAPTION_REMOVE_UNUSED;

  // The temporary string lives until the end of this statement, so the pointer from c_str is valid
  // during the assignment.
  mLabelVersionInfo.Caption = VersionText().c_str();
}

// Not just a repaint: it also sets the device's axis mapping, so mAxisMappingIndex must be current
// before a call.
void RavloDeviceOpticalLayout::UIReset() {
  mButtonEnableBones.State = mBonesEnabled ? 1 : 0;
  mButtonEnableMarkers.State = mMarkersEnabled ? 1 : 0;
  mButtonEnableUnlabeledMarkers.State = mUnlabeledMarkersEnabled ? 1 : 0;
  mListAxisMapping.Selected(mAxisMappingIndex, true);
  const int selected = mListAxisMapping.ItemIndex;
  // Translates the index into the item's stored reference: index 1 is the second item added, which
  // yields AXIS_MAPPING_Z_UP.
  mDevice->SetAxisMapping(static_cast<AxisMapping>(mListAxisMapping.Items.GetReferenceAt(selected)));
}
