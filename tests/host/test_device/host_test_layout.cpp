// The test device's panel: every kind of control, placed with every kind of
// attachment, editing the device through its properties. A tab panel
// switches the page between the settings and the counters. It registers as
// the panel of "HostTestDevice" from its own load-time initialiser, and
// keeps a log of what happened to it that the tests read.
#include <fbsdk/fbsdk.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>

using namespace ORSDK2015;

namespace {

// Builds and runs the panel of a device: two pages of controls, one that edits the device's
// settings and one that shows its counters. CreateLayout turns the handle it is given into the
// device. FBCreate then places the controls, fills them from the device and hooks the callbacks,
// which FBDestroy unhooks again. The control callbacks write the user's changes to the device,
// while the idle and status callbacks carry the device's state back to the controls. Most device
// properties are reached by name, so this code needs no definition of the device's own class.
// Panels append what happens to them to one log under a mutex, and HostTestPanelLog copies it out.
constexpr const char* kDeviceClass = "HostTestDevice";

// Sample rates of the rate list, in samples a second (the items' references).
constexpr unsigned long kRates[] = {30, 60, 120};

// Shared by the panels of this library. Nothing here clears it, so the entries of successive
// panels follow one another.
struct PanelLog {
  std::mutex mutex;
  std::string text;  // guarded by mutex
};
// A function-local static is built on first use, so the log does not depend on the order of the
// load-time initialisers.
PanelLog& Log() {
  static PanelLog log;
  return log;
}
void AddToLog(const std::string& entry) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().text += entry + ";";
}

// One attachment cell of a region.
struct Cell {
  int offset;
  FBAttachType type;
  const char* relative;
  // Scales the measure taken from the relative region: ListRate's width cell has offset 0 and
  // multiplier 0.5, which makes it half as wide as EditLabel.
  float multiplier = 1.0f;
};

void Add(FBLayout& layout, const char* name, const Cell& x, const Cell& y, const Cell& w, const Cell& h,
         const char* title = nullptr) {
  layout.AddRegion(name, title ? title : name, x.offset, x.type, x.relative, x.multiplier, y.offset, y.type, y.relative,
                   y.multiplier, w.offset, w.type, w.relative, w.multiplier, h.offset, h.type, h.relative,
                   h.multiplier);
}

// Reads a property as text, whatever its type. A name the device lacks gives an empty string
// instead of a null dereference.
std::string Text(FBDevice& device, const char* property) {
  FBProperty* found = device.PropertyFind(property);
  return found ? found->AsString() : "";
}

}  // namespace

class HostTestLayout : public FBDeviceLayout {
 public:
  static int TypeInfo;
  const char* ClassName() const override { return "HostTestLayout"; }
  int GetTypeId() const override { return TypeInfo; }
  bool Is(int typeId) const override {
    return typeId == TypeInfo || typeId == FBDeviceLayout::TypeInfo || typeId == FBLayout::TypeInfo ||
           typeId == FBVisualComponent::TypeInfo || FBComponent::Is(typeId);
  }

  explicit HostTestLayout(FBDevice* device) : FBDeviceLayout(device), mSettings(nullptr), mCounters(nullptr) {}

  bool FBCreate() override {
    if (!FBComponent::FBCreate()) return false;
    mDevice = Device;
    // Without a device creation stops before any callback is hooked, and CreateLayout deletes the
    // layout. The methods below rely on this and use mDevice unchecked.
    if (!mDevice) return false;
    UICreate();
    UIConfigure();
    mSystem.OnUIIdle.Add(this, static_cast<FBCallback>(&HostTestLayout::EventUIIdle));
    mDevice->OnStatusChange.Add(this, static_cast<FBCallback>(&HostTestLayout::EventDeviceStatusChange));
    AddToLog("create");
    return true;
  }

  bool FBDestroy() override {
    mSystem.OnUIIdle.Remove(this, static_cast<FBCallback>(&HostTestLayout::EventUIIdle));
    // Asks the Device property again instead of using the raw mDevice, which is not reset when the
    // device goes. If it answers null there is no status event to unhook, and the log entry says
    // so.
    FBDevice* device = Device;
    if (device) device->OnStatusChange.Remove(this, static_cast<FBCallback>(&HostTestLayout::EventDeviceStatusChange));
    AddToLog(device ? "destroy with device" : "destroy without device");
    return FBDeviceLayout::FBDestroy();
  }

 private:
  // Each region is added after the regions it is placed against, and the controls are then
  // attached to the regions by name.
  void UICreate() {
    const Cell parentLeft{8, kFBAttachLeft, ""};
    const Cell toParentRight{-8, kFBAttachRight, ""};
    const Cell height20{20, kFBAttachNone, nullptr};
    Add(*this, "Tabs", {5, kFBAttachLeft, ""}, {5, kFBAttachTop, ""}, {-5, kFBAttachRight, ""},
        {22, kFBAttachNone, nullptr});
    // The width cell attaches to the right edge of Tabs, so the page follows the tabs when the
    // panel is resized. Tabs ends at 5 + 22 = 27 and the page starts 6 below, at 33.
    Add(*this, "Page", {0, kFBAttachLeft, "Tabs"}, {6, kFBAttachBottom, "Tabs"}, {0, kFBAttachRight, "Tabs"},
        {-5, kFBAttachBottom, ""}, "Device");
    SetControl("Tabs", mTabs);
    // The settings page shows first. The counters page is laid out below but stays unattached
    // until EventTabChange puts it in this region.
    SetControl("Page", mSettings);

    Add(mSettings, "LabelName", parentLeft, {12, kFBAttachTop, ""}, {90, kFBAttachNone, nullptr}, height20);
    Add(mSettings, "EditLabel", {6, kFBAttachRight, "LabelName"}, {0, kFBAttachTop, "LabelName"}, toParentRight,
        {0, kFBAttachHeight, "LabelName"});
    Add(mSettings, "LabelRate", {0, kFBAttachLeft, "LabelName"}, {6, kFBAttachBottom, "LabelName"},
        {0, kFBAttachWidth, "LabelName"}, {0, kFBAttachHeight, "LabelName"});
    Add(mSettings, "ListRate", {0, kFBAttachLeft, "EditLabel"}, {0, kFBAttachTop, "LabelRate"},
        {0, kFBAttachWidth, "EditLabel", 0.5f}, {0, kFBAttachHeight, "LabelRate"});
    Add(mSettings, "ButtonBaseLayer", parentLeft, {12, kFBAttachBottom, "LabelRate"}, {220, kFBAttachNone, nullptr},
        height20);
    // Starts 128 left of the right edge and is 120 wide, which leaves the same margin of 8 as the
    // other controls have.
    Add(mSettings, "ButtonOnline", {-128, kFBAttachRight, ""}, {0, kFBAttachTop, "ButtonBaseLayer"},
        {120, kFBAttachNone, nullptr}, {0, kFBAttachHeight, "ButtonBaseLayer"});
    Add(mSettings, "LabelHint", {0, kFBAttachCenter, ""}, {18, kFBAttachBottom, "ButtonBaseLayer"},
        {260, kFBAttachNone, nullptr}, height20);
    Add(mSettings, "LabelStatus", parentLeft, {-30, kFBAttachBottom, ""}, toParentRight, height20);
    mSettings.SetControl("LabelName", mLabelName);
    mSettings.SetControl("EditLabel", mEditLabel);
    mSettings.SetControl("LabelRate", mLabelRate);
    mSettings.SetControl("ListRate", mListRate);
    mSettings.SetControl("ButtonBaseLayer", mButtonBaseLayer);
    mSettings.SetControl("ButtonOnline", mButtonOnline);
    mSettings.SetControl("LabelHint", mLabelHint);
    mSettings.SetControl("LabelStatus", mLabelStatus);

    // With a height of 20 and gaps of 4, the three labels start at 12, 36 and 60.
    Add(mCounters, "LabelSamples", parentLeft, {12, kFBAttachTop, ""}, toParentRight, height20);
    Add(mCounters, "LabelKeys", parentLeft, {4, kFBAttachBottom, "LabelSamples"}, toParentRight, height20);
    Add(mCounters, "LabelNotifications", parentLeft, {4, kFBAttachBottom, "LabelKeys"}, toParentRight, height20);
    mCounters.SetControl("LabelSamples", mLabelSamples);
    mCounters.SetControl("LabelKeys", mLabelKeys);
    mCounters.SetControl("LabelNotifications", mLabelNotifications);
  }

  // The edit, the rate list and the check box get their first values before their callbacks are
  // hooked, so filling them neither writes to the device nor adds to the log.
  void UIConfigure() {
    SetBorder("Page", kFBStandardBorder, true, true, 1, 0, 90.0f, 3);
    mTabs.Items.Add("Settings", 0);
    mTabs.Items.Add("Counters", 1);
    mTabs.OnChange.Add(this, static_cast<FBCallback>(&HostTestLayout::EventTabChange));

    mLabelName.Caption = "Label:";
    mEditLabel.Text = Text(*mDevice, "Label").c_str();
    mEditLabel.OnChange.Add(this, static_cast<FBCallback>(&HostTestLayout::EventEditLabelChange));

    mLabelRate.Caption = "Sample rate:";
    // Stays 0 when the property is missing. That equals none of the periods below, so no rate is
    // selected.
    kLongLong period = 0;
    if (FBProperty* samplePeriod = mDevice->PropertyFind("SamplePeriod"))
      samplePeriod->GetData(&period, sizeof(period));
    for (unsigned long rate : kRates) {
      const int index = mListRate.Items.Add((std::to_string(rate) + " Hz").c_str(), rate);
      // Compares whole ticks, with the same division as EventListRateChange. A device whose period
      // is kTicksPerSecond / 120 gets "120 Hz" selected; a period of 0 matches no item.
      if (period == FBTime::kTicksPerSecond / static_cast<kLongLong>(rate)) mListRate.Selected(index, true);
    }
    mListRate.OnChange.Add(this, static_cast<FBCallback>(&HostTestLayout::EventListRateChange));

    mButtonBaseLayer.Style = kFBCheckbox;
    mButtonBaseLayer.State = Text(*mDevice, "RecordToBaseLayer") == "true" ? 1 : 0;
    mButtonBaseLayer.OnClick.Add(this, static_cast<FBCallback>(&HostTestLayout::EventBaseLayerClick));
    mButtonBaseLayer.Caption = "Record to base layer";

    mButtonOnline.OnClick.Add(this, static_cast<FBCallback>(&HostTestLayout::EventOnlineClick));
    mButtonOnline.Caption = mDevice->Online ? "Go Offline" : "Go Online";

    mLabelHint.Caption = "Changes reach the device at once.";
    ShowStatus();
    ShowCounters();
  }

  void ShowStatus() { mLabelStatus.Caption = ("Status: " + mDevice->Status.Get().AsStdString()).c_str(); }

  void ShowCounters() {
    mLabelSamples.Caption = ("Samples: " + Text(*mDevice, "SampleCount")).c_str();
    mLabelKeys.Caption = ("Keys: " + Text(*mDevice, "KeyCount")).c_str();
    mLabelNotifications.Caption = ("I/O notifications: " + Text(*mDevice, "IONotifyCount")).c_str();
  }

  // Polls the device, because recording, going online and the counters can change without a click
  // in this panel.
  void EventUIIdle(HISender /*sender*/, HKEvent /*event*/) {
    // No layer changes while the device records, and no new label while it is live.
    mButtonBaseLayer.Enabled = !mDevice->Recording;
    mEditLabel.Enabled = !mDevice->Online;
    mButtonOnline.Caption = mDevice->Online ? "Go Offline" : "Go Online";
    ShowCounters();
  }

  void EventDeviceStatusChange(HISender /*sender*/, HKEvent /*event*/) { ShowStatus(); }

  void EventTabChange(HISender /*sender*/, HKEvent /*event*/) {
    if (mTabs.ItemIndex == 0) {
      // Attaching to the same region swaps the page; both layouts remain members and keep their
      // controls' contents.
      SetControl("Page", mSettings);
    } else {
      SetControl("Page", mCounters);
    }
    AddToLog("tab " + std::to_string(mTabs.ItemIndex.Get()));
  }

  // An empty label is not taken: the edit goes back to the device's.
  void EventEditLabelChange(HISender /*sender*/, HKEvent /*event*/) {
    const std::string text = mEditLabel.Text.AsString(0);
    if (!text.empty()) mDevice->PropertyFind("Label")->SetString(text.c_str());
    // Shows what the device now holds, whether or not the text was taken.
    mEditLabel.Text = Text(*mDevice, "Label").c_str();
    // Logs what was typed, so a rejected empty edit still leaves an entry, "label ;".
    AddToLog("label " + text);
  }

  void EventListRateChange(HISender /*sender*/, HKEvent /*event*/) {
    // The item's reference is the rate itself, so the caption need not be parsed.
    const auto rate = static_cast<kLongLong>(mListRate.Items.GetReferenceAt(mListRate.ItemIndex));
    // Keeps a zero reference out of the division below.
    if (rate <= 0) return;
    const kLongLong period = FBTime::kTicksPerSecond / rate;
    mDevice->PropertyFind("SamplePeriod")->SetData(&period);
    AddToLog("rate " + std::to_string(rate));
  }

  void EventBaseLayerClick(HISender /*sender*/, HKEvent /*event*/) {
    const bool on = mButtonBaseLayer.State != 0;
    // SetData reads through the pointer, so the variable must have the property's own type: bool
    // here, kLongLong for the period.
    mDevice->PropertyFind("RecordToBaseLayer")->SetData(&on);
    AddToLog(std::string("base layer ") + (on ? "on" : "off"));
  }

  void EventOnlineClick(HISender /*sender*/, HKEvent /*event*/) {
    mDevice->Online = !mDevice->Online;
    // The caption and the log entry use the value read back from the device, not the one asked
    // for.
    mButtonOnline.Caption = mDevice->Online ? "Go Offline" : "Go Online";
    AddToLog(mDevice->Online ? "online" : "offline");
  }

  FBTabPanel mTabs;
  FBLayout mSettings;
  FBLabel mLabelName;
  FBEdit mEditLabel;
  FBLabel mLabelRate;
  FBList mListRate;
  FBButton mButtonBaseLayer;
  FBButton mButtonOnline;
  FBLabel mLabelHint;
  FBLabel mLabelStatus;
  FBLayout mCounters;
  FBLabel mLabelSamples;
  FBLabel mLabelKeys;
  FBLabel mLabelNotifications;
  FBSystem mSystem;
  // Not owned. Set once in FBCreate.
  FBDevice* mDevice = nullptr;
};

// Holds 0 only until gRegisterLayout draws the real id while the library loads.
int HostTestLayout::TypeInfo = 0;

namespace {

// Answers the new layout's handle, or null after deleting a layout whose FBCreate failed.
HIObject CreateLayout(HIObject /*owner*/, const char* /*name*/, void* data) {
  auto* device = static_cast<FBDevice*>(FBGetFBObject(static_cast<HIObject>(data), false));
  auto* layout = new HostTestLayout(device);
  layout->mAllocated = true;
  if (layout->FBCreate()) return layout->GetHIObject();
  delete layout;
  return nullptr;
}

struct RegisterLayout {
  RegisterLayout() {
    static std::once_flag once;
    std::call_once(once, [] {
      FBObject_Register("UI_Associated_ClassName", kDeviceClass, "Host test device panel", CreateLayout, true,
                        "HostTest.tif");
    });
    // Takes the next id from the counter that the library's other types draw from too, so no two
    // share one.
    HostTestLayout::TypeInfo = FBPlug::mGlobalTypeInfo++;
  }
} gRegisterLayout;

}  // namespace

// What happened to the panels so far ("create;tab 1;destroy with device;"),
// as much as fits in text (capacity bytes with the closing NUL); answers the
// whole length. No thread_local: LeakSanitizer's exit check of GCC 12 can
// read past a dlopen'ed library's dynamic TLS block and crash.
extern "C" __attribute__((visibility("default"))) std::size_t HostTestPanelLog(char* text, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  const std::string& log = Log().text;
  // With capacity 0 nothing is written, so a caller can ask for the length first.
  if (capacity > 0) {
    // Leaves one byte for the NUL, which copy does not add. For the log "create;" and capacity 4,
    // text receives "cre" and a NUL, and the answer is 7.
    const std::size_t copied = std::min(log.size(), capacity - 1);
    log.copy(text, copied);
    text[copied] = '\0';
  }
  // An answer of capacity or more tells the caller that the text was cut.
  return log.size();
}
