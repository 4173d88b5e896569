// The host's side of device panels: created through the device's layout
// registration, kept one per device, deleted before the device, and driven
// on the user-interface thread under the host's locks, also while the loops
// run.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fbsdk/host/panel_input.h"
#include "test_panel_support.h"

namespace host_test {
namespace {

using PanelLifecycle = PanelFixture;

// Checks, from another thread, whether the scene lock is free while an
// event's handlers run.
class LockProbe : public ICallback {
 public:
  // Keeps a reference, so the mutex must outlive the probe.
  explicit LockProbe(std::recursive_mutex& scene) : mScene(scene) {}
  void OnEvent(HISender /*sender*/, HKEvent /*event*/) {
    bool free = false;
    // The scene mutex is recursive: on the thread that holds it, try_lock would succeed and report
    // it as free. A second thread gives the true answer, and joining it makes the result ready to
    // read.
    std::thread([&] {
      free = mScene.try_lock();
      // A mutex has to be released by the thread that locked it, so this happens inside the
      // probing thread.
      if (free) mScene.unlock();
    }).join();
    (free ? freeCount : heldCount) += 1;
  }
  // The cast turns the member into the SDK's general callback type. It must be registered together
  // with a LockProbe, on which it is then called.
  FBCallback Handler() const { return static_cast<FBCallback>(&LockProbe::OnEvent); }

  int heldCount = 0;
  int freeCount = 0;

 private:
  std::recursive_mutex& mScene;
};

// Makes a device whose registered class name has no panel associated with it. ShowPanel looks that
// name up and reports it in its refusal.
HIObject CreatePanellessDevice(HIObject /*owner*/, const char* name, void* /*data*/) {
  auto* device = new FBDevice(name);
  device->mAllocated = true;
  device->mRegisteredClassName = "PanellessTestDevice";
  return device->GetHIObject();
}

TEST_F(PanelLifecycle, ShowsThePanelThroughTheLayoutRegistrationOncePerDevice) {
  // The log may already hold entries, so the checks compare what is appended to this text.
  const std::string logBefore = PanelLog();
  FBDevice& device = MakeDevice("Panel Device");
  // Creating a device does not create its panel.
  ASSERT_EQ(TheHost().FindPanel(device), nullptr);
  FBDeviceLayout* panel = nullptr;
  ASSERT_TRUE(TheHost().ShowPanel(device, panel));
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->ClassName(), "HostTestLayout");
  EXPECT_EQ(panel->Device, &device);
  EXPECT_EQ(TheHost().FindPanel(device), panel);

  FBDeviceLayout* again = nullptr;
  ASSERT_TRUE(TheHost().ShowPanel(device, again));
  EXPECT_EQ(again, panel) << "one panel per device";
  // A single "create;" shows that the second ShowPanel returned the existing panel and did not
  // build another.
  EXPECT_EQ(PanelLog(), logBefore + "create;");

  TheHost().ClosePanel(device);
  EXPECT_EQ(TheHost().FindPanel(device), nullptr);
  EXPECT_EQ(PanelLog(), logBefore + "create;destroy with device;");
  TheHost().ClosePanel(device);  // nothing shown: nothing happens
}

TEST_F(PanelLifecycle, PanelsGoBeforeTheirDevices) {
  const auto path = folder.path() / "scene.json";
  struct Ending {
    const char* what;
    std::function<void(FBDevice&)> end;
  };
  // Each entry ends the device's life in its own way and must leave the same log entry. The host's
  // end has to stay last, since the rounds before it still need the host.
  const std::vector<Ending> endings = {
      {"the device is deleted", [this](FBDevice& device) { ASSERT_TRUE(TheHost().DeleteDevice(device)); }},
      {"a new scene", [this](FBDevice&) { TheHost().New(); }},
      {"a scene is opened", [this, &path](FBDevice&) { ASSERT_TRUE(TheHost().Open(path)); }},
      {"the host goes", [this](FBDevice&) { theHost.reset(); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.what);
    FBDevice& device = MakeDeviceWithPanel("Panel Device");
    // Saving in each round makes sure that there is a scene file, with this device in it, when the
    // round that opens it comes.
    ASSERT_TRUE(TheHost().Save(path));
    // Read after the panel exists, so that the comparison sees what the ending itself adds:
    // exactly one destruction.
    const std::string before = PanelLog();
    ending.end(device);
    EXPECT_EQ(PanelLog(), before + "destroy with device;");
    // The last ending leaves no host to ask for devices.
    if (!theHost) continue;
    // Opening the file brings the saved device back, but not its panel.
    for (FBDevice* left : TheHost().GetDevices()) EXPECT_EQ(TheHost().FindPanel(*left), nullptr);
  }
}

// Covers three refusals: a device class without a panel, a device of another host, and a panel
// that was never shown.
TEST_F(PanelLifecycle, SaysWhyItCannotShowAPanel) {
  FBObject_Register("Boxes/Devices", "Panelless Test Device", "A device without a panel", CreatePanellessDevice, false,
                    "");
  FBDevice* panelless = nullptr;
  ASSERT_TRUE(TheHost().CreateDevice("Panelless Test Device", "Bare", panelless));
  FBDeviceLayout* panel = nullptr;
  host::Status shown = TheHost().ShowPanel(*panelless, panel);
  EXPECT_FALSE(shown);
  EXPECT_EQ(panel, nullptr);
  EXPECT_EQ(shown.message(),
            "cannot show the panel of device \"Bare\": no registry entry UI_Associated_ClassName/PanellessTestDevice");

  // A second host owns the stranger. The device's class does have a panel, so ownership alone is
  // the reason for the refusal.
  animhost::Host other(Options());
  FBDevice* stranger = nullptr;
  ASSERT_TRUE(other.CreateDevice(kTestDeviceEntry, "Stranger", stranger));
  shown = TheHost().ShowPanel(*stranger, panel);
  EXPECT_EQ(shown.message(), "device \"Stranger\" is not one of this host's");

  // UsePanel does not create a missing panel. Had the function run, its Ok status would not carry
  // this message.
  const host::Status used = TheHost().UsePanel(*panelless, [](FBDeviceLayout&) { return host::Status::Ok(); });
  EXPECT_EQ(used.message(), "device \"Bare\" has no panel shown");
}

// One probe listens to a button and the other to UI idle, so both ways into the panel's code are
// checked for the lock.
TEST_F(PanelLifecycle, PanelEventsRunWithTheSceneLockHeld) {
  FBDevice& device = MakeDeviceWithPanel("Panel Device");
  LockProbe clicks(TheHost().GetRuntime().GetSceneMutex());
  LockProbe idles(TheHost().GetRuntime().GetSceneMutex());
  // The handler is added inside UsePanel, which hands out the panel. A failed lookup returns its
  // status from the function and ends the test through ASSERT_TRUE.
  ASSERT_TRUE(TheHost().UsePanel(device, [&clicks](FBDeviceLayout& panel) {
    FBVisualComponent* button = nullptr;
    if (host::Status found = host::FindPanelControl(panel, "ButtonOnline", button); !found) return found;
    // Relies on "ButtonOnline" being an FBButton; static_cast does not check it.
    static_cast<FBButton*>(button)->OnClick.Add(&clicks, clicks.Handler());
    return host::Status::Ok();
  }));
  FBSystem system;
  system.OnUIIdle.Add(&idles, idles.Handler());

  ASSERT_TRUE(Act(device, "0s:click:ButtonOnline"));
  TheHost().NotifyUIIdle();
  // Exactly one call each: a count of 0 would mean that the event never reached the probe, and the
  // lock check would prove nothing.
  EXPECT_EQ(clicks.heldCount, 1);
  EXPECT_EQ(idles.heldCount, 1);
  EXPECT_EQ(clicks.freeCount + idles.freeCount, 0);
  EXPECT_TRUE(device.Online) << "the click reached the panel's handler";
  // The probe is a local variable, so its handler is removed before the probe goes away.
  system.OnUIIdle.Remove(&idles, idles.Handler());
}

// The user works the panel while device I/O and evaluation run on their
// threads in real time (for ThreadSanitizer as much as for the checks).
TEST_F(PanelLifecycle, TheUserWorksThePanelWhileTheLoopsRun) {
  animhost::HostOptions options = Options();
  // Without a clock of the test's own the host runs on real time, which its loop threads need to
  // go on by themselves.
  options.runtime.clock = nullptr;
  // Evaluation comes due every 2 ms, so it meets the panel's actions often.
  options.sceneRateHz = 500.0;
  animhost::Host& host = MakeHost(options);
  FBDevice& device = MakeDeviceWithPanel("Panel Device");
  BindRoot(device, "Actor");
  // Each round expects to begin online: its first click takes the device offline and its second
  // brings it back.
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  host.StartLoops();
  // The label edit takes input only while the device is offline, from the
  // next UI idle on.
  const std::vector<const char*> actions = {
      "0s:select:ListRate=120 Hz", "0s:click:ButtonBaseLayer", "0s:tab:Tabs=Counters",
      "0s:tab:Tabs=Settings",      "0s:click:ButtonOnline",    nullptr,
      "0s:type:EditLabel=walker",  "0s:click:ButtonOnline",    nullptr};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int rounds = 0;
  // Both conditions must hold: 30 rounds of input and at least 10 samples. On a slow machine the
  // rounds go on until the samples arrive or 20 seconds have passed.
  while (rounds < 30 || Read<int>(device, "SampleCount") < 10) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no samples came";
    for (const char* action : actions) {
      // A null entry stands for a UI idle. The first one follows the click to offline and enables
      // the label edit for typing; the second follows the click to online and updates the button's
      // caption.
      if (!action) {
        host.NotifyUIIdle();
        continue;
      }
      const host::Status applied = Act(device, action);
      ASSERT_TRUE(applied) << applied.message();
    }
    // The round ended online and with an idle, so the button must now offer to go offline.
    EXPECT_NE(animhost::DrawPanelText(View(device)).find("Go Offline"), std::string::npos);
    ++rounds;
  }
  // The loops stop before the final checks, so the device is no longer changing when it is read,
  // stopped and deleted.
  host.StopLoops();
  EXPECT_EQ(ReadString(device, "Label"), "walker");
  // Two clicks a round leave the device in the state in which it started.
  EXPECT_TRUE(device.Online);
  ASSERT_TRUE(host.DeviceOperation(device, kOpStop));
  ASSERT_TRUE(host.DeleteDevice(device));
}

}  // namespace
}  // namespace host_test
