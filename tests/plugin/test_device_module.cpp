// The plug-in module itself, loaded with dlopen as the host loads it: what it
// registers, the type ids it draws, the device its creator makes, and that
// device driven by the host as a user drives it, against the real server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../sdk/sdk_test_support.h"
#include "../streamsdk/stream_fixture.h"
#include "animhost/host.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/plugins.h"
#include "fbsdk/host/registry.h"
#include "fbsdk/host/take_animation.h"
#include "ravlo/streamserver/server.h"

namespace {

using namespace ORSDK2015;
using namespace std::chrono_literals;
namespace server = ravlo::streamserver;

// Holds the type counter as it was before the module was loaded, or -1 until then. Loading draws
// two ids from it: with 40 before, the panel gets 40, the device 41, and the counter ends at 42.
int gTypeCounterBeforeLoad = -1;

// The module is loaded once and stays loaded for all tests, so they share its registrations and
// type ids. Each test has its own folder and clock, and those that need a host make one from
// Options.
class DeviceModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // When the tests are repeated in one process this runs again. The counter has moved on by
    // then, so reading it a second time would give the wrong base for the ids.
    if (gTypeCounterBeforeLoad >= 0) return;
    // Has to be read before loading, since loading already draws the ids.
    gTypeCounterBeforeLoad = FBPlug::mGlobalTypeInfo;
    const host::Status loaded = host::LoadPlugin(RAVLO_PLUGIN_PATH);
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_TRUE(host::OpenLibraries());
  }
  // Hosts made from these options read their configuration from the temporary folder and take
  // their time from the manual clock, which moves only when a test advances it.
  animhost::HostOptions Options() {
    animhost::HostOptions options;
    options.runtime.configFolder = folder.path();
    options.runtime.clock = clock;
    return options;
  }

  sdk_test::TemporaryFolder folder;
  std::shared_ptr<host::ManualClock> clock = std::make_shared<host::ManualClock>();
};

// Counts matches instead of looking one up, because a lookup would not show that an entry had been
// registered twice.
int CountEntries(const char* group, const char* entry) {
  int count = 0;
  for (const host::RegistryEntry& found : host::GetRegistryEntries())
    count += found.group == group && found.entry == entry;
  return count;
}

TEST_F(DeviceModule, LoadingRegistersTheDeviceTwiceAndItsPanelOnce) {
  struct Expected {
    const char* group;
    const char* entry;
    const char* description;
  };
  for (const Expected e :
       {Expected{"Boxes/Devices", "Ravlo Stream Device", "Ravlo Mocap Device"},
        Expected{"FbxStorable/Device", "RavloDeviceOptical", "Ravlo Mocap Device"},
        Expected{"UI_Associated_ClassName", "RavloDeviceOptical", "RavloDeviceOptical Device Layout"}}) {
    host::RegistryEntry found;
    ASSERT_TRUE(host::FindRegistryEntry(e.group, e.entry, found)) << e.group;
    EXPECT_EQ(found.description, e.description);
    EXPECT_TRUE(found.iconFlag);
    EXPECT_EQ(found.iconFile, "RavloOpticalDevice.tif");
    EXPECT_NE(found.creator, nullptr);
  }
  // The results need no check here: the loop above has already asserted that the same three
  // entries exist.
  host::RegistryEntry palette, storable, panel;
  host::FindRegistryEntry("Boxes/Devices", "Ravlo Stream Device", palette);
  host::FindRegistryEntry("FbxStorable/Device", "RavloDeviceOptical", storable);
  host::FindRegistryEntry("UI_Associated_ClassName", "RavloDeviceOptical", panel);
  // Both device entries lead to one creator, so a device from the palette and one read from a file
  // are made the same way.
  EXPECT_EQ(palette.creator, storable.creator);
  EXPECT_NE(panel.creator, palette.creator);
  // The panel first, then the device.
  EXPECT_EQ(FBPlug::mGlobalTypeInfo, gTypeCounterBeforeLoad + 2);
}

TEST_F(DeviceModule, LoadingAgainRegistersNothingMoreAndTheEntryPointsStayPrivate) {
  ASSERT_TRUE(host::LoadPlugin(RAVLO_PLUGIN_PATH));
  EXPECT_EQ(CountEntries("Boxes/Devices", "Ravlo Stream Device"), 1);
  EXPECT_EQ(CountEntries("FbxStorable/Device", "RavloDeviceOptical"), 1);
  EXPECT_EQ(CountEntries("UI_Associated_ClassName", "RavloDeviceOptical"), 1);
  EXPECT_EQ(FBPlug::mGlobalTypeInfo, gTypeCounterBeforeLoad + 2);
  // RTLD_NOLOAD gives a handle only if the module is already in the process and does not load it,
  // so a non-null result also shows that it is resident. The handle still counts as a reference,
  // which dlclose gives back.
  void* module = dlopen(RAVLO_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  // dlsym finds exported symbols only, so null means that the name is not visible outside the
  // module.
  for (const char* symbol : {"EntryPointRavloMobuOptical", "LIBRARY_INIT", "KdsoDoneRavloMobuOptical",
                             "RegisterDeviceFRAVLO_DEVICE_OPTICAL__CLASSCreate"}) {
    EXPECT_EQ(dlsym(module, symbol), nullptr) << symbol;
  }
  dlclose(module);
}

TEST_F(DeviceModule, TheCreatorMakesADeviceOfTheRegisteredClass) {
  animhost::Host host(Options());
  FBDevice* device = nullptr;
  ASSERT_TRUE(host.CreateDevice("Ravlo Stream Device", "Optical", device));
  EXPECT_STREQ(device->ClassName(), "RavloSimpleDeviceOptical");
  // The panel registers first and takes the lower id, so the device's id is the base plus one.
  EXPECT_EQ(device->GetTypeId(), gTypeCounterBeforeLoad + 1);
  EXPECT_EQ(device->mRegisteredClassName, "RavloDeviceOptical");
  EXPECT_TRUE(device->mAllocated);
  EXPECT_TRUE(device->Is(gTypeCounterBeforeLoad + 1));
  EXPECT_TRUE(device->Is(FBDevice::TypeInfo));
  EXPECT_TRUE(device->Is(FBBox::TypeInfo));
  EXPECT_TRUE(device->Is(FBComponent::TypeInfo));
  // The two classes draw neighbouring ids, so each is also checked not to pass for the other.
  EXPECT_FALSE(device->Is(FBDeviceLayout::TypeInfo));
  EXPECT_FALSE(device->Is(gTypeCounterBeforeLoad));  // the panel's
  // The panel's creator makes the panel class, with the lower type id.
  FBDeviceLayout* layout = nullptr;
  ASSERT_TRUE(host.ShowPanel(*device, layout));
  EXPECT_STREQ(layout->ClassName(), "RavloDeviceOpticalLayout");
  EXPECT_EQ(layout->GetTypeId(), gTypeCounterBeforeLoad);
  EXPECT_TRUE(layout->mAllocated);
  EXPECT_EQ(layout->Device.Get(), device);
  for (int type : {gTypeCounterBeforeLoad, FBDeviceLayout::TypeInfo, FBLayout::TypeInfo, FBVisualComponent::TypeInfo,
                   FBComponent::TypeInfo}) {
    EXPECT_TRUE(layout->Is(type)) << type;
  }
  EXPECT_FALSE(layout->Is(gTypeCounterBeforeLoad + 1));  // the device's
  EXPECT_FALSE(layout->Is(FBDevice::TypeInfo));
  host.ClosePanel(*device);
}

// A user's session: make the device, point it at a server in its
// configuration file, start, bind, watch it move, record, save, reopen.
TEST_F(DeviceModule, AUsersSessionFromStartToReopening) {
  server::StreamServer streamServer(ravlo::test::unpacedOptions());
  streamServer.scene().setSubjects({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD"}}});
  ASSERT_TRUE(streamServer.start().ok());
  // Written once the server has started, because only then is its port known, and before the
  // device is created and initialised, so that the settings are there to be read.
  sdk_test::WriteText(folder.path() / "RavloOpticalDevice.txt",
                      "[DataStream]\nHostAddress=127.0.0.1\nHostPort=" + std::to_string(streamServer.port()) +
                          "\nAxisMapping=1\nStreamBones=1\nStreamMarkers=1\nStripCharacterNameFromObjectName=1\n");
  auto host = std::make_unique<animhost::Host>(Options());
  FBDevice* device = nullptr;
  ASSERT_TRUE(host->CreateDevice("Ravlo Stream Device", "Optical", device));
  ASSERT_TRUE(host->DeviceOperation(*device, kOpInit));
  {
    std::atomic<bool> stop{false};
    // Start blocks this thread until a frame arrives, so the frames have to come from another one.
    std::thread pump([&] {
      while (!stop) {
        streamServer.sendFrame(500ms);
        std::this_thread::sleep_for(1ms);
      }
    });
    const bool started = host->DeviceOperation(*device, kOpStart);
    // The thread is stopped and joined before the result is asserted: a failing ASSERT leaves the
    // function, and destroying a thread that is still joinable would end the whole program.
    stop = true;
    pump.join();
    ASSERT_TRUE(started) << device->Information.Get().AsStdString();
  }
  EXPECT_EQ(device->Information.Get(), "Started");
  EXPECT_EQ(device->Status.Get(), "Please perform model binding");

  FBModel* actor = nullptr;
  {
    // The scene is locked only while the model is made; the lock is released before Bind.
    auto lock = host->LockScene();
    actor = new FBModelNull("Actor");
  }
  ASSERT_TRUE(host->Bind(*device, *device->ModelTemplate[0], actor));
  EXPECT_EQ(device->Status.Get(), "Model bound, good to go.");
  FBModel* hips = FBFindModelByLabelName("Bob:Hips");
  ASSERT_NE(hips, nullptr);
  EXPECT_EQ(hips->Parent.Get(), FBFindModelByLabelName("Bob:RootNode"));

  // The device is armed before the transport starts, so that the first frame sent is already
  // recorded.
  device->RecordMode = true;
  host->Record();
  host->Play();
  constexpr int kFrames = 4;
  for (int k = 1; k <= kFrames; ++k) {
    // Every frame has a different pose, so the value left by the frame before cannot end the wait
    // early. The model shows a tenth of the number sent: for k = 3, 300 goes out and 30 is
    // expected.
    streamServer.scene().setSegmentPose("Bob", "Hips", {100.0 * k, 0.0, 0.0}, {});
    const auto sent = streamServer.sendFrame();
    ASSERT_TRUE(sent);
    const kLongLong before = host::Access::SamplesReceived(*device);
    // Until the frame has arrived and been pulled, 20 ms of host time a tick.
    ASSERT_TRUE(ravlo::test::eventually([&] {
      // One turn moves the clock on, lets the device pull what has arrived, then evaluates the
      // scene so that the model takes the value. Both conditions have to hold: a new sample was
      // counted and the model shows this frame's pose.
      clock->Advance(FBTime(20 * FBTime::kTicksPerMillisecond));
      host->RunIOTick();
      host->RunEvaluation();
      return host::Access::SamplesReceived(*device) > before && hips->Translation.Get()[0] == 10.0 * k;
    }));
  }
  host->Stop();
  FBAnimationNode* recorded =
      host::GetTakeAnimation(*host->GetRuntime().GetCurrentTake(), *hips, "Lcl Translation", 0, false);
  ASSERT_NE(recorded, nullptr);
  // The number of turns needed varies from run to run, so an exact count also shows that turns
  // without a new frame add no key.
  EXPECT_EQ(recorded->GetFCurve(0)->GetKeyCount(), kFrames) << "a key for every frame sent while recording";

  const std::filesystem::path scene = folder.path() / "session.json";
  animhost::SceneFileReport saved;
  ASSERT_TRUE(host->Save(scene, &saved));
  EXPECT_TRUE(saved.warnings.empty());
  // The device disconnects while the server is still there, so the stop can succeed.
  EXPECT_TRUE(host->DeviceOperation(*device, kOpStop));
  streamServer.stop();

  animhost::SceneFileReport opened;
  const host::Status status = host->Open(scene, &opened);
  ASSERT_TRUE(status) << status.message();
  EXPECT_TRUE(opened.warnings.empty());
  ASSERT_EQ(host->GetDevices().size(), 1u);
  // Opening the scene file brings its own device, so it is fetched from the host and the earlier
  // pointer is not used again.
  FBDevice& reopened = *host->GetDevices()[0];
  EXPECT_STREQ(reopened.ClassName(), "RavloSimpleDeviceOptical");
  // The server has stopped by now, so the template tree checked below can come only from the saved
  // scene and not from a stream.
  ASSERT_TRUE(host->DeviceOperation(reopened, kOpInit));
  ASSERT_EQ(reopened.ModelTemplate.GetCount(), 1);
  FBModelTemplate& root = *reopened.ModelTemplate[0];
  EXPECT_EQ(root.LongName.Get(), "Actor");
  ASSERT_EQ(root.Children.GetCount(), 1);  // Bob
  EXPECT_EQ(root.Children[0]->Prefix.Get(), "Bob");
  // The binding root is compared with the Actor found in the reopened scene, which shows that the
  // link was restored along with the name.
  EXPECT_EQ(reopened.ModelBindingRoot.Get(), FBFindModelByLabelName("Actor"));
  // Done has to work on a device that was initialised but not started since the file was opened.
  EXPECT_TRUE(host->DeviceOperation(reopened, kOpDone));
  EXPECT_EQ(reopened.Status.Get(), "Shutting down");
  EXPECT_EQ(reopened.ModelTemplate.GetCount(), 0);
}

}  // namespace
