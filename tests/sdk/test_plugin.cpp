// Loads the test plug-in with dlopen into a fresh runtime and drives it the
// way the host drives a real device plug-in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fbsdk/host/fbx_record.h"
#include "fbsdk/host/plugins.h"
#include "fbsdk/host/registry.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using sdk_test::HostTest;

namespace {

// Loaded once per process; remembers the type counter from before the load.
struct Plugin {
  // Must be read before the load, because the plug-in's initialisers advance the counter.
  int counterBefore = 0;
  void* handle = nullptr;

  // A function-local static runs the loading once, on first use, whichever test comes first. Load
  // failures are therefore reported in that test.
  static const Plugin& Get() {
    static const Plugin plugin = [] {
      Plugin loaded;
      loaded.counterBefore = FBPlug::mGlobalTypeInfo;
      const host::Status status = host::LoadPlugin(SDK_TEST_PLUGIN_PATH);
      EXPECT_TRUE(status) << status.message();
      EXPECT_TRUE(host::OpenLibraries()) << "a hook failed";
      // RTLD_NOLOAD gives a handle only if the library is already in the process and null
      // otherwise. It proves that the host loaded it and cannot load it by itself.
      loaded.handle = dlopen(SDK_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
      return loaded;
    }();
    return plugin;
  }
  template <class Function>
  Function* Symbol(const char* name) const {
    // The type is supplied by the caller and must match the extern "C" definition in the plug-in,
    // as dlsym knows names only.
    return reinterpret_cast<Function*>(dlsym(handle, name));
  }
  int Call(const char* name) const { return Symbol<int()>(name)(); }
};

TEST(TestPlugin, RegistersItsClassesFromItsLoadTimeInitialisers) {
  const Plugin& plugin = Plugin::Get();
  ASSERT_NE(plugin.handle, nullptr);
  // The layout draws its type id first, then the device.
  EXPECT_EQ(plugin.Call("SdkTestPluginLayoutTypeId"), plugin.counterBefore);
  // If the counter stood at 40 before the load, the layout has 40, the device 41, and the next
  // free id is 42.
  EXPECT_EQ(plugin.Call("SdkTestPluginDeviceTypeId"), plugin.counterBefore + 1);
  EXPECT_EQ(FBPlug::mGlobalTypeInfo, plugin.counterBefore + 2);
  // Has to be checked before the libraries are closed below, as closing adds the bits 8 and 16.
  EXPECT_EQ(plugin.Call("SdkTestPluginHookCalls"), 1 | 2 | 4) << "LibInit, LibOpen and LibReady ran";

  host::RegistryEntry entry;
  ASSERT_TRUE(host::FindRegistryEntry(host::kGroupDevices, "SDK Test Device", entry));
  EXPECT_EQ(entry.description, "SDK test device");
  EXPECT_TRUE(entry.iconFlag);
  EXPECT_EQ(entry.iconFile, "SdkTest.tif");
  EXPECT_TRUE(host::FindRegistryEntry(host::kGroupStorableDevices, "SdkTestDevice", entry));
  EXPECT_TRUE(host::FindRegistryEntry(host::kGroupLayouts, "SdkTestDevice", entry));

  // Registering again, or loading again, makes no second entry.
  const std::size_t entries = host::GetRegistryEntries().size();
  // This goes through the plug-in's own once-only guards, while the second load tests the host's
  // handling of a library it already has.
  plugin.Symbol<void()>("SdkTestPluginRegisterAgain")();
  EXPECT_TRUE(host::LoadPlugin(SDK_TEST_PLUGIN_PATH));
  EXPECT_EQ(host::GetRegistryEntries().size(), entries);
  // Bypasses the plug-in's guards, so here the registry itself must turn down a name that is
  // taken.
  EXPECT_FALSE(FBObject_Register(host::kGroupDevices, "SDK Test Device", "again", entry.creator, false, ""));

  EXPECT_TRUE(host::CloseLibraries());
  EXPECT_EQ(plugin.Call("SdkTestPluginHookCalls"), 31) << "LibClose and LibRelease ran";

  const host::Status missing = host::LoadPlugin("/nonexistent/libNothing.so");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message().find("/nonexistent/libNothing.so"), std::string::npos) << missing.message();
}

using TestPluginHost = HostTest;

// Follows one device and its panel from creation to deletion. The steps build on each other: Init
// creates the node that is read later, Start puts the device online so that it accepts samples,
// and the panel goes before the device.
TEST_F(TestPluginHost, CreatesDevicesAndPanelsThroughTheCreators) {
  const Plugin& plugin = Plugin::Get();
  const int deviceType = plugin.Call("SdkTestPluginDeviceTypeId");
  const int layoutType = plugin.Call("SdkTestPluginLayoutTypeId");

  FBDevice* device = nullptr;
  ASSERT_TRUE(runtime->CreateDevice("SDK Test Device", "Test Device 1", device));
  EXPECT_STREQ(device->ClassName(), "SdkTestDevice");
  EXPECT_EQ(device->GetTypeId(), deviceType);
  // The device must answer to its own id and to those of its bases, while the two checks after the
  // loop make sure that it does not answer to just anything.
  for (int id : {deviceType, FBDevice::TypeInfo, FBBox::TypeInfo, FBComponent::TypeInfo})
    EXPECT_TRUE(device->Is(id)) << id;
  EXPECT_FALSE(device->Is(FBDeviceLayout::TypeInfo));
  EXPECT_FALSE(device->Is(layoutType));
  EXPECT_EQ(device->mRegisteredClassName, "SdkTestDevice");
  EXPECT_TRUE(device->mAllocated);
  EXPECT_EQ(device->Name.Get(), "Test Device 1");
  EXPECT_EQ(device->Status.Get(), "Created") << "the creator ran FBCreate";
  EXPECT_EQ(runtime->GetDevices(), std::vector<FBDevice*>{device});

  FBDevice* restored = nullptr;
  // A scene stores the class name and not the displayed one, so this lookup uses the other entry
  // that the plug-in registers for the same creator.
  ASSERT_TRUE(runtime->CreateDevice(device->mRegisteredClassName.Buffer(), "From scene", restored, true));
  EXPECT_TRUE(restored->Is(deviceType));

  FBDeviceLayout* layout = nullptr;
  // The panel is found through the device's registered class name, under which the plug-in also
  // registers its layout.
  ASSERT_TRUE(runtime->CreateDeviceLayout(*device, layout));
  for (int id : {layoutType, FBDeviceLayout::TypeInfo, FBLayout::TypeInfo, FBVisualComponent::TypeInfo}) {
    EXPECT_TRUE(layout->Is(id)) << id;
  }
  EXPECT_FALSE(layout->Is(FBDevice::TypeInfo));
  EXPECT_EQ(layout->Device, device);

  // The panel follows the host's idle event and the device's state.
  FBProperty* idleCount = layout->PropertyFind("IdleCount");
  FBProperty* statusChanges = layout->PropertyFind("StatusChanges");
  ASSERT_NE(idleCount, nullptr);
  ASSERT_NE(statusChanges, nullptr);
  runtime->NotifyUIIdle();
  runtime->NotifyUIIdle();
  EXPECT_STREQ(idleCount->AsString(), "2");

  // Device operations, I/O, evaluation and storage through the base class.
  ASSERT_TRUE(device->DeviceOperation(kOpInit));
  ASSERT_EQ(device->ModelTemplate.GetCount(), 1);
  FBModelTemplate* root = device->ModelTemplate[0];
  ASSERT_EQ(root->Bindings.GetCount(), 1);
  FBAnimationNode* node = root->Bindings[0];
  EXPECT_EQ(host::Access::OwnerDevice(*node), device);
  // The plug-in turns this flag off when it creates the node, so the change must have reached the
  // node.
  EXPECT_FALSE(node->GetBufferType());
  ASSERT_TRUE(device->DeviceOperation(kOpStart));
  EXPECT_TRUE(device->Online);
  // Init changed Status and Start changed Online. The earlier "Created" does not count, since the
  // panel was not listening yet.
  EXPECT_STREQ(statusChanges->AsString(), "2") << "Status and Online changed";

  FBDeviceNotifyInfo info(FBTime(1), FBTime(2));
  device->DeviceIONotify(kIOStopModeRead, info);
  // The device ignores write actions, so both counts below stay at 1.
  device->DeviceIONotify(kIOStopModeWrite, info);
  EXPECT_EQ(host::Access::SamplesReceived(*device), 1);
  EXPECT_STREQ(device->PropertyFind("SamplesSeen")->AsString(), "1");

  clock->Set(FBTime::OneSecond * 3);
  FBEvaluateInfo evaluation;
  EXPECT_TRUE(device->AnimationNodeNotify(nullptr, &evaluation));
  double value[3] = {};
  node->ReadData(value);
  // The plug-in writes the system time in seconds into the first component, so a clock at three
  // seconds must arrive here as 3.
  EXPECT_EQ(value[0], 3.0) << "the device's FBSystem sees the runtime's clock";

  FBFbxObject record;
  // The device writes its field only in the data phase, so after both calls the record holds a
  // single field.
  device->FbxStore(&record, kFbxObjectStoreBegin);
  device->FbxStore(&record, kFbxObjectStoreData);
  EXPECT_STREQ(record.FieldReadC("Status"), "Initialized");
  EXPECT_EQ(host::Access::Record(record).fields.size(), 1u);

  const auto log = runtime->GetProgressLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[1].text, "SDK test device");

  layout->FBDelete();  // its FBDestroy removes its handlers
  // The idle event and the change of Online are both things the panel listened to. Raising them
  // after its deletion would call into freed memory if a handler were still attached.
  runtime->NotifyUIIdle();
  device->Online = false;
  ASSERT_TRUE(device->DeviceOperation(kOpDone));
  EXPECT_EQ(device->ModelTemplate.GetCount(), 0);
  EXPECT_EQ(host::Access::OutputNodeCount(*device), 0);
  runtime.reset();  // deletes both devices; ASan reports a leak otherwise
}

TEST_F(TestPluginHost, ReportsWhatCannotBeCreated) {
  // Only makes sure that the plug-in is loaded, so that the lookup fails for the name and not for
  // want of any plug-in.
  Plugin::Get();
  FBDevice* device = nullptr;
  const host::Status missing = runtime->CreateDevice("No Such Device", "x", device);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.message(), "no registry entry Boxes/Devices/No Such Device");
  EXPECT_EQ(device, nullptr);

  // A device built directly, not by a registered creator, never had its registered class name set,
  // so there is nothing to look a panel up by.
  FBDevice plain("plain");
  FBDeviceLayout* layout = nullptr;
  const host::Status noClass = runtime->CreateDeviceLayout(plain, layout);
  EXPECT_FALSE(noClass);
  EXPECT_NE(noClass.message().find("no registered class name"), std::string::npos);
}

}  // namespace
