// Plug-in code that throws ends its call, not the host: the host reports the
// device, its class, its library and the call, and goes on with the others.
#include <functional>

#include "fbsdk/host/plugins.h"
#include "host_test_support.h"

namespace host_test {
namespace {

// Puts two devices of the same kind side by side, so that one can be made to throw while the other
// shows whether the host still serves it. A call is armed by writing its name to the device's
// ThrowFrom property.
class PluginFaults : public HostFixture {
 protected:
  // A started device bound to a model, next to a healthy one.
  void MakeDevices() {
    animhost::Host& host = TheHost();
    for (const char* name : {"faulty", "healthy"}) {
      FBDevice& device = MakeDevice(name, 1);
      EXPECT_TRUE(host.DeviceOperation(device, kOpStart));
      BindRoot(device, (std::string(name) + " actor").c_str());
      // Without record mode the host would not call RecordingInitAnimation, and the recording case
      // would have nothing to throw from.
      device.RecordMode = true;
    }
    // Faulty was made first, so it is device 0. Both pointers are good only as long as this host;
    // after a reset MakeDevices must run again.
    mFaulty = host.GetDevices()[0];
    mHealthy = host.GetDevices()[1];
  }
  // A few I/O ticks and evaluations.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the tick, so each tick has a later time than the one before: Run(5)
      // is five ticks over 5 ms.
      clock->Advance(kMillisecond);
      TheHost().RunIOTick();
      TheHost().RunEvaluation();
    }
  }

  FBDevice* mFaulty = nullptr;
  FBDevice* mHealthy = nullptr;
};

// Each case arms one entry of the table on the faulty device, then checks the first report's text,
// the number of reports against the fault count, and the healthy device's samples.
TEST_F(PluginFaults, ANotificationThatThrowsIsReportedAndTheHostGoesOn) {
  struct Case {
    const char* call;
    std::function<void()> action;  // makes the host call it
    std::string message;           // after the device's description
    bool shownOnce;                // a loop's call, shown at its first failure only
  } cases[] = {
      {"DeviceIONotify", [this] { Run(5); }, ": DeviceIONotify threw: DeviceIONotify failed on purpose", true},
      {"AnimationNodeNotify", [this] { Run(5); }, ": AnimationNodeNotify threw", true},
      {"Start",
       [this] {
         // Two failed starts in each of two rounds make four, and each is to be reported, as
         // shownOnce is false.
         EXPECT_FALSE(TheHost().DeviceOperation(*mFaulty, kOpStart));
         EXPECT_FALSE(TheHost().DeviceOperation(*mFaulty, kOpStart));
       },
       ": DeviceOperation(Start) threw: Start failed on purpose", false},
      {"Stop", [this] { EXPECT_FALSE(TheHost().DeviceOperation(*mFaulty, kOpStop)); }, ": DeviceOperation(Stop) threw",
       false},
      {"Done", [this] { EXPECT_FALSE(TheHost().DeviceOperation(*mFaulty, kOpDone)); }, ": DeviceOperation(Done) threw",
       false},
      {"DeviceTransportNotify",
       [this] {
         TheHost().Play();
         TheHost().Stop();
         TheHost().Play();
       },
       ": DeviceTransportNotify threw", true},
      {"RecordingInitAnimation,RecordingDoneAnimation",
       [this] {
         // Record only arms; Play begins the recording and so calls RecordingInitAnimation, and
         // Stop ends it with RecordingDoneAnimation. Both names are armed together.
         TheHost().Record();
         TheHost().Play();
         Run(3);
         TheHost().Stop();
       },
       ": RecordingInitAnimation threw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The old host goes before the faults are cleared, because a host's end can report faults too
    // and these would count for the next case.
    theHost.reset();
    faults.clear();
    MakeDevices();
    // Armed only after MakeDevices, whose own Start would otherwise already fail in the Start
    // case.
    WriteString(*mFaulty, "ThrowFrom", c.call);
    const int healthySamples = Read<int>(*mHealthy, "SampleCount");
    c.action();
    // Stop and Done fail once per round, so it takes a second round to bring the fault count above
    // 1.
    c.action();

    const std::vector<std::string> reported = Faults();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].rfind(Described("faulty") + c.message, 0), 0u) << reported[0];
    EXPECT_GT(TheHost().GetPluginFaultCount(*mFaulty), 1);
    if (c.shownOnce) {
      // The once-only rule holds per call: a comma in the name means two armed calls and so two
      // reports.
      EXPECT_EQ(reported.size(), std::string(c.call).find(',') == std::string::npos ? 1u : 2u);
    } else {
      EXPECT_EQ(static_cast<kLongLong>(reported.size()), TheHost().GetPluginFaultCount(*mFaulty));
    }
    EXPECT_EQ(TheHost().GetPluginFaultCount(*mHealthy), 0);

    // The healthy device was served all along and still is.
    WriteString(*mFaulty, "ThrowFrom", "");
    // The transport case leaves the host playing, so playback ends before the last ticks.
    TheHost().Stop();
    Run(2);
    EXPECT_GT(Read<int>(*mHealthy, "SampleCount"), healthySamples);
  }
}

// The throwing device costs its own data in each phase, not the file: the save succeeds and counts
// both devices.
TEST_F(PluginFaults, ScenesSaveAndOpenPastADeviceThatThrows) {
  animhost::Host& host = TheHost();
  FBDevice& faulty = MakeDevice("faulty", 1);
  MakeDevice("healthy", 1);
  WriteString(faulty, "ThrowFrom", "FbxStore");
  const auto path = folder.path() / "scene.json";
  animhost::SceneFileReport saved;
  ASSERT_TRUE(host.Save(path, &saved));
  EXPECT_EQ(saved.devices, 2);
  ASSERT_EQ(saved.warnings.size(), 3u) << "one per phase";
  EXPECT_EQ(saved.warnings[0], Described("faulty") + ": FbxStore threw: FbxStore failed on purpose in phase 1");

  animhost::SceneFileReport opened;
  // The file saved past the failures must still open, with both devices and no warning.
  ASSERT_TRUE(host.Open(path, &opened));
  EXPECT_EQ(opened.devices, 2);
  EXPECT_TRUE(opened.warnings.empty());
}

// A failed FBDestroy is reported but cannot keep the device: it must leave the host's list and the
// runtime's list alike.
TEST_F(PluginFaults, ADeviceWhoseTeardownThrowsIsStillDeleted) {
  animhost::Host& host = TheHost();
  FBDevice& deleted = MakeDevice("deleted", 1);
  ASSERT_TRUE(host.DeviceOperation(deleted, kOpStart));
  WriteString(deleted, "ThrowFrom", "FBDestroy");
  const host::Status status = host.DeleteDevice(deleted);
  EXPECT_FALSE(status);
  EXPECT_EQ(status.message(), Described("deleted") + ": FBDestroy threw: FBDestroy failed on purpose");
  EXPECT_TRUE(host.GetDevices().empty());
  EXPECT_TRUE(host.GetRuntime().GetDevices().empty());
  // A tick would reach the deleted device if the host still held it anywhere.
  host.RunIOTick();

  // A new scene, and the host's own end, take such devices down too.
  for (const char* name : {"replaced", "last"}) {
    FBDevice& device = MakeDevice(name, 1);
    WriteString(device, "ThrowFrom", "FBDestroy");
    // New takes the first device down while the host lives on; the second is left for the host's
    // own end.
    if (std::string(name) == "replaced") host.New();
  }
  EXPECT_EQ(host.GetDevices().size(), 1u);
  theHost.reset();
  // DeleteDevice gave its fault in the returned status and it is not repeated here, which leaves
  // the two teardowns that had no caller to tell.
  const std::vector<std::string> reported = Faults();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], Described("replaced") + ": FBDestroy threw: FBDestroy failed on purpose");
  EXPECT_EQ(reported[1], Described("last") + ": FBDestroy threw: FBDestroy failed on purpose");
}

// The two hooks fail in different ways, and the messages keep them apart: one "threw", the other
// "failed". LibClose is still called after LibOpen has failed.
TEST(LibraryHooks, AHookThatFailsIsReportedByItsLibrary) {
  ASSERT_TRUE(host::LoadPlugin(HOST_FAULTY_LIBRARY_PATH));
  const host::Status opened = host::OpenLibraries();
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.message(), "libhost_faulty_library.so: LibOpen threw: LibOpen failed on purpose");
  const host::Status closed = host::CloseLibraries();
  EXPECT_FALSE(closed);
  EXPECT_EQ(closed.message(), "libhost_faulty_library.so: LibClose failed");
}

}  // namespace
}  // namespace host_test
