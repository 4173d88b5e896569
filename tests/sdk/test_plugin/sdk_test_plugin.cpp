// A small plug-in that registers a device class and its panel from its
// load-time initialisers, the way real device plug-ins do, so that tests can
// load it into a host runtime and drive it.
#include <fbsdk/fbsdk.h>

#include <mutex>

using namespace ORSDK2015;

namespace {

// Keys both the storable device and its panel, and is what the creator stores in the device. The
// entry name below is the one a device is chosen by.
constexpr const char* kDeviceClass = "SdkTestDevice";
constexpr const char* kDeviceEntry = "SDK Test Device";

// Which library hooks ran, one bit each in declaration order.
int gHookCalls = 0;

// Each hook sets a bit of its own and reports success. After loading and opening the sum is 1 + 2
// + 4 = 7, and after closing it is 31. A hook that runs twice leaves no trace, as the bits are
// combined by OR.
class SdkTestLibrary : public FBLibrary {
 public:
  bool LibInit() override { return Mark(1); }
  bool LibOpen() override { return Mark(2); }
  bool LibReady() override { return Mark(4); }
  bool LibClose() override { return Mark(8); }
  bool LibRelease() override { return Mark(16); }

 private:
  static bool Mark(int bit) {
    gHookCalls |= bit;
    return true;
  }
};

}  // namespace

// The smallest device that still uses each service the tests look at. Init builds one template
// with one output node, Start puts the device online, and Done takes both down again. Samples and
// evaluation have an effect only between those steps.
class SdkTestDevice : public FBDevice {
 public:
  static int TypeInfo;
  const char* ClassName() const override { return "SdkTestDevice"; }
  int GetTypeId() const override { return TypeInfo; }
  // The chain of bases is spelled out by hand, so it must be extended if a class is put between
  // these.
  bool Is(int typeId) const override {
    return typeId == TypeInfo || typeId == FBDevice::TypeInfo || typeId == FBBox::TypeInfo || FBComponent::Is(typeId);
  }

  explicit SdkTestDevice(const char* name) : FBDevice(name, nullptr), SamplesSeen(this, "SamplesSeen") {}

  bool FBCreate() override {
    Status = "Created";
    return FBDevice::FBCreate();
  }

  bool DeviceOperation(kDeviceOperations operation) override {
    FBProgress progress;
    progress.Caption = "SDK test device";
    switch (operation) {
      case kOpInit:
        progress.Text = "Initializing";
        // A repeated Init keeps the existing template and node and does not build a second pair.
        if (!mRoot) {
          mRoot = new FBModelTemplate("Test", "Root", kFBModelTemplateRoot);
          // The index is kept because Done removes the template by position.
          mRootIndex = ModelTemplate.Add(mRoot);
          mNode = AnimationNodeOutCreate(0, "Test:Hips_Translation", "Lcl Translation");
          mNode->SetBufferType(false);
          mRoot->Bindings.Add(mNode);
        }
        Status = "Initialized";
        return true;
      case kOpStart:
        progress.Text = "Starting";
        Online = true;
        return true;
      case kOpDone:
        Online = false;
        if (mRoot) {
          // The template leaves the list before it is deleted, so the list does not hold a dead
          // pointer. The node it was bound to goes last. Clearing both pointers lets a later Init
          // build them anew and makes a second Done do nothing more than go offline.
          ModelTemplate.RemoveAt(mRootIndex);
          mRoot->FBDelete();
          mRoot = nullptr;
          AnimationNodeDestroy(mNode);
          mNode = nullptr;
        }
        return true;
      default:
        return FBDevice::DeviceOperation(operation);
    }
  }

  void DeviceIONotify(kDeviceIOs action, FBDeviceNotifyInfo& info) override {
    // Relies on the order of the enumeration: actions after kIOPlayModeRead, such as the stop-mode
    // write, are left out. Samples that arrive while the device is offline are not counted either.
    if (action > kIOPlayModeRead || !Online) return;
    mLastIOTime = info.GetLocalTime();
    AckOneSampleReceived();
    SamplesSeen = SamplesSeen + 1;
  }

  bool AnimationNodeNotify(FBAnimationNode* /*node*/, FBEvaluateInfo* info) override {
    // There is no node before Init or after Done, so there is nothing to write to.
    if (!mNode) return false;
    FBVector3d value(mSystem.SystemTime.Get().GetSecondDouble(), 0.0, 0.0);
    mNode->WriteData(value, info);
    return true;
  }

  bool FbxStore(FBFbxObject* record, kFbxObjectStore phase) override {
    // The phase is tested as a bit. The string object is a temporary that lives until the end of
    // the full expression, so the buffer is valid during the call.
    if (phase & kFbxObjectStoreData) record->FieldWriteC("Status", FBString(Status).Buffer());
    return FBDevice::FbxStore(record, phase);
  }

  FBPropertyInt SamplesSeen;

 private:
  FBSystem mSystem;
  FBModelTemplate* mRoot = nullptr;
  int mRootIndex = -1;
  FBAnimationNode* mNode = nullptr;
  FBTime mLastIOTime;
};

// A panel that counts the events it receives and publishes the counts as properties, so that a
// test can read them by name without knowing this class.
class SdkTestLayout : public FBDeviceLayout {
 public:
  static int TypeInfo;
  const char* ClassName() const override { return "SdkTestLayout"; }
  int GetTypeId() const override { return TypeInfo; }
  bool Is(int typeId) const override {
    return typeId == TypeInfo || typeId == FBDeviceLayout::TypeInfo || typeId == FBLayout::TypeInfo ||
           typeId == FBVisualComponent::TypeInfo || FBComponent::Is(typeId);
  }

  explicit SdkTestLayout(FBDevice* device)
      : FBDeviceLayout(device), IdleCount(this, "IdleCount"), StatusChanges(this, "StatusChanges") {}

  bool FBCreate() override {
    if (!FBComponent::FBCreate()) return false;
    // Kept so that FBDestroy detaches from the same device that the handler was attached to here.
    mDevice = Device;
    mSystem.OnUIIdle.Add(this, static_cast<FBCallback>(&SdkTestLayout::EventUIIdle));
    if (mDevice) mDevice->OnStatusChange.Add(this, static_cast<FBCallback>(&SdkTestLayout::EventDeviceStatusChange));
    return true;
  }

  bool FBDestroy() override {
    // Remove takes the same object and callback as Add did. Both handlers must be gone before the
    // panel is, or the next event would call a deleted object.
    mSystem.OnUIIdle.Remove(this, static_cast<FBCallback>(&SdkTestLayout::EventUIIdle));
    if (mDevice) mDevice->OnStatusChange.Remove(this, static_cast<FBCallback>(&SdkTestLayout::EventDeviceStatusChange));
    return FBDeviceLayout::FBDestroy();
  }

  void EventUIIdle(HISender /*sender*/, HKEvent /*event*/) { IdleCount = IdleCount + 1; }
  void EventDeviceStatusChange(HISender /*sender*/, HKEvent /*event*/) { StatusChanges = StatusChanges + 1; }

  FBPropertyInt IdleCount;
  FBPropertyInt StatusChanges;

 private:
  FBSystem mSystem;
  FBDevice* mDevice = nullptr;
};

// A constant start value is in place before any initialiser of this library runs, so it cannot
// overwrite the ids drawn further down.
int SdkTestDevice::TypeInfo = 0;
int SdkTestLayout::TypeInfo = 0;

namespace {

// The creator the host calls for both device entries. The class name has to be set here, since the
// host needs it to find the panel. If FBCreate fails the device is deleted and the caller gets
// null, so ownership passes on only with a complete device.
HIObject CreateDevice(HIObject /*owner*/, const char* name, void* /*data*/) {
  auto* device = new SdkTestDevice(name);
  device->mAllocated = true;
  device->mRegisteredClassName = kDeviceClass;
  if (device->FBCreate()) return device->GetHIObject();
  delete device;
  return nullptr;
}

HIObject CreateLayout(HIObject /*owner*/, const char* /*name*/, void* data) {
  // The data pointer carries the handle of the device the panel is for, which is turned back into
  // an object first.
  auto* device = static_cast<FBDevice*>(FBGetFBObject(static_cast<HIObject>(data), false));
  auto* layout = new SdkTestLayout(device);
  layout->mAllocated = true;
  if (layout->FBCreate()) return layout->GetHIObject();
  delete layout;
  return nullptr;
}

void RegisterClasses() {
  // Once flags are initialised at compile time, so they are ready when this runs during loading.
  // Later calls find them set and register nothing.
  static std::once_flag deviceOnce, layoutOnce;
  std::call_once(deviceOnce, [] {
    FBObject_Register("Boxes/Devices", kDeviceEntry, "SDK test device", CreateDevice, true, "SdkTest.tif");
    FBObject_Register("FbxStorable/Device", kDeviceClass, "SDK test device", CreateDevice, true, "SdkTest.tif");
  });
  std::call_once(layoutOnce, [] {
    FBObject_Register("UI_Associated_ClassName", kDeviceClass, "SDK test device layout", CreateLayout, true,
                      "SdkTest.tif");
  });
}

// Load-time initialisers, in this order: registration, library object, type
// ids (the layout's first).
struct Initialise {
  // Only the creator functions are handed over here, so registration can come before the type ids
  // are drawn.
  Initialise() { RegisterClasses(); }
} gInitialise;
// Objects of one source file are constructed in the order of their definition, so moving this or
// its neighbours changes the load sequence.
SdkTestLibrary gLibrary;
struct DrawTypeIds {
  DrawTypeIds() {
    // Takes the current value and then advances the counter, which gives the layout the lower of
    // two consecutive ids. The tests rely on that order.
    SdkTestLayout::TypeInfo = FBPlug::mGlobalTypeInfo++;
    SdkTestDevice::TypeInfo = FBPlug::mGlobalTypeInfo++;
  }
} gDrawTypeIds;

}  // namespace

// What the tests ask the plug-in directly.
extern "C" __attribute__((visibility("default"))) int SdkTestPluginHookCalls() { return gHookCalls; }
// C linkage keeps the name unmangled, and default visibility exports it even if the library hides
// its symbols, so dlsym can find it.
extern "C" __attribute__((visibility("default"))) int SdkTestPluginDeviceTypeId() { return SdkTestDevice::TypeInfo; }
extern "C" __attribute__((visibility("default"))) int SdkTestPluginLayoutTypeId() { return SdkTestLayout::TypeInfo; }
extern "C" __attribute__((visibility("default"))) void SdkTestPluginRegisterAgain() { RegisterClasses(); }
