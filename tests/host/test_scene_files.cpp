// Scene save and open: what is saved comes back exactly; a file that cannot
// be read changes nothing.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "animhost/scene_document.h"
#include "fifo_watchdog.h"
#include "host_test_support.h"

namespace host_test {
namespace {

using sdk_test::ReadText;
using sdk_test::WriteText;

// Builds scenes through the host, saves them into a test folder and checks what Open, Save, Init
// and Done make of them. MakeScene sets up the scene that the round-trip, refusal and binding
// tests share, so a change to it shifts expected figures in all three. SavedText turns the host's
// current scene into text, which lets a test compare whole states byte by byte. Opening a file
// replaces the devices and models, so tests look them up again after a successful Open. The
// recording test alone uses a second thread, which runs the I/O ticks while the test's own thread
// saves.
class SceneFiles : public HostFixture {
 protected:
  // A scene with a bound, recorded device, a marker of its own, two takes
  // (keys in layer 1 of the second, which is current), and a device left
  // unbound.
  void MakeScene() {
    animhost::Host& host = TheHost();
    FBDevice& device = MakeDevice("Recorded device", 2);
    Write(device, "Label", "alpha");
    ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
    FBModel& root = BindRoot(device, "Studio:Actor");
    {
      // The scene is edited with its lock held, and the inner braces release it before the next
      // device is made and the ticks run.
      auto lock = host.LockScene();
      auto* marker = new FBModelMarker("Props:Wand");
      marker->Color = FBColor(0.3, 0.9, 1.0);
      marker->Look = 2;
      marker->Show = false;
      // These values show up lost digits: 1e-9 would turn into zero with six decimals, and 0.3 in
      // the colour has no exact binary form, so the text must carry enough digits to give back the
      // same double.
      marker->Translation = FBVector3d(1.5, -2.25, 1e-9);
      root.Children.Add(marker);
      // No pointer is kept and no parent set, yet the model belongs to the scene: it is one of the
      // five counted after saving, beside the root, two segments and the wand.
      new FBModelNull("Loose");
    }
    MakeDevice("Idle device", 1);
    device.RecordMode = true;
    FBTake* second = host.GetRuntime().AddTake("Take 002");
    // Take and layer have to be current before Record, since the keys go to whichever are current
    // while the ticks run.
    host.GetRuntime().SetCurrentTake(second);
    second->SetCurrentLayer(second->CreateNewLayer());
    host.Record();
    host.Play();
    // The clock moves before each tick, so sample n falls at 4n ms: the keys lie at 4, 8 and 12
    // ms, and the last sample is number 3.
    for (int tick = 0; tick < 3; ++tick) {
      clock->Advance(kMillisecond * 4);
      host.RunIOTick();
      host.RunEvaluation();
    }
    host.Stop();
  }

  std::string SavedText(const char* name) {
    const auto path = folder.path() / name;
    animhost::SceneFileReport report;
    const host::Status saved = TheHost().Save(path, &report);
    // A fatal ASSERT would not compile in a function that returns a value, so a failed save is
    // recorded here and the path is read all the same.
    EXPECT_TRUE(saved) << saved.message();
    return ReadText(path);
  }
};

TEST_F(SceneFiles, SaveThenOpenReproducesTheSceneExactly) {
  MakeScene();
  animhost::Host& host = TheHost();
  const auto path = folder.path() / "scene.json";
  animhost::SceneFileReport saved;
  ASSERT_TRUE(host.Save(path, &saved));
  EXPECT_EQ(saved.models, 5);
  EXPECT_EQ(saved.devices, 2);
  EXPECT_EQ(saved.takes, 2);
  // A key counts once for its property, not once for each of the curves x, y and z; otherwise this
  // would be 36.
  EXPECT_EQ(saved.keys, 3 * 2 * 2) << "three samples of two properties of two segments";
  EXPECT_TRUE(saved.warnings.empty());

  animhost::SceneFileReport opened;
  const host::Status status = host.Open(path, &opened);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(opened.keys, saved.keys);
  const std::vector<FBDevice*> devices = host.GetDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->Name.Get(), "Recorded device");
  EXPECT_TRUE(devices[0]->RecordMode);
  EXPECT_FALSE(devices[1]->RecordMode);
  // Every phase's record, in the order stored.
  EXPECT_EQ(ReadString(*devices[0], "RetrieveLog"), "1:HostTest;2:SegmentCount=2,Label=alpha,LastSample=3;4:HostTest;");
  // The idle device was given no label and took no samples, so its record shows the label "test"
  // and a last sample of 0.
  EXPECT_EQ(ReadString(*devices[1], "RetrieveLog"), "1:HostTest;2:SegmentCount=1,Label=test,LastSample=0;4:HostTest;");

  FBScene& scene = host.GetRuntime().GetScene();
  FBModel* wand = host::Access::FindModel(scene, "Props:Wand");
  ASSERT_NE(wand, nullptr);
  ASSERT_TRUE(wand->Is(FBModelMarker::TypeInfo));
  EXPECT_EQ(static_cast<FBModelMarker*>(wand)->Color.Get(), FBColor(0.3, 0.9, 1.0));
  EXPECT_FALSE(wand->Show);
  EXPECT_EQ(wand->Translation.Get(), FBVector3d(1.5, -2.25, 1e-9));
  EXPECT_EQ(wand->Parent.Get(), host::Access::FindModel(scene, "Studio:Actor"));
  EXPECT_TRUE(scene.NamespaceExist("Studio"));
  FBModel* segment = host::Access::FindModel(scene, "HostTest:Seg1");
  ASSERT_NE(segment, nullptr);
  EXPECT_TRUE(segment->Is(FBModelSkeleton::TypeInfo));
  // The model itself keeps the pose of the last sample, number 3, for segment 1, apart from the
  // keys in the take.
  EXPECT_EQ(segment->Translation.Get(), SampleTranslation(3, 1));

  FBTake* current = host.GetRuntime().GetCurrentTake();
  EXPECT_EQ(current->Name.Get(), "Take 002");
  EXPECT_EQ(current->GetCurrentLayer(), 1);
  FBAnimationNode* keys = host::GetTakeAnimation(*current, *segment, "Lcl Rotation", 1, false);
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->GetFCurve(2)->GetKeyCount(), 3);
  // Index 2 is the third key: three ticks of 4 ms give 12 ms.
  EXPECT_EQ(keys->GetFCurve(2)->GetKeys()[2].time, kMillisecond * 12);
  EXPECT_EQ(keys->GetFCurve(2)->GetKeys()[2].value, SampleRotation(3, 1)[2]);

  // Saving what was opened gives the same file, byte for byte.
  EXPECT_EQ(SavedText("again.json"), ReadText(path));
}

TEST_F(SceneFiles, AFileThatCannotBeReadChangesNothing) {
  MakeScene();
  animhost::Host& host = TheHost();
  const std::string before = SavedText("before.json");
  // The pointers are kept, not just the names: equal lists later mean the very same device objects
  // are still there, not copies rebuilt after a failed Open.
  const std::vector<FBDevice*> devices = host.GetDevices();
  std::string unknownClass = before;
  const auto at = unknownClass.find("\"HostTestDevice\"");
  ASSERT_NE(at, std::string::npos);
  // 16 is the length of the class name, 14 characters, plus its two quotes. Only the first
  // occurrence changes, so the error is expected at device 0.
  unknownClass.replace(at, 16, "\"NoSuchDevice\"");

  // The cases fail at successive stages: finding the file, parsing its text, the type of the top
  // value, a parent index of 4 where there is one model, and a class that no plug-in provides. All
  // run on one host, so each also starts from what the previous failure left.
  struct Case {
    const char* file;
    std::string text;  // none: the file does not exist
    const char* where;
  } cases[] = {
      {"missing.json", "", "No such file"},
      {"truncated.json", before.substr(0, before.size() / 2), "line "},
      {"not-a-scene.json", "[1, 2, 3]", "/: expected an object"},
      {"parent.json", "{\"version\": 1, \"models\": [{\"kind\": \"null\", \"name\": \"a\", \"parent\": 4}]}",
       "/models/0/parent: expected"},
      {"unknown-class.json", unknownClass, "/devices/0/class: no loaded plug-in makes devices of the scene-file class"},
  };
  for (const Case& c : cases) {
    const auto path = folder.path() / c.file;
    if (!c.text.empty()) WriteText(path, c.text);
    const host::Status opened = host.Open(path);
    EXPECT_FALSE(opened) << c.file;
    EXPECT_NE(opened.message().find(path.string()), std::string::npos) << opened.message();
    EXPECT_NE(opened.message().find(c.where), std::string::npos) << opened.message();
    EXPECT_EQ(host.GetDevices(), devices) << c.file;
  }
  // A FIFO is refused at once, and saving does not replace it.
  sdk_test::FifoWatchdog fifo(folder.path() / "fifo.json");
  // Both start as Ok, so a callback that never assigned its result would fail the checks below
  // instead of passing unnoticed.
  host::Status fromFifo = host::Status::Ok(), toFifo = host::Status::Ok();
  // Opening a FIFO normally waits for the other end, which nobody opens here, so the call runs
  // under the watchdog to turn a hang into a failed check.
  EXPECT_TRUE(fifo.Run([&] { fromFifo = host.Open(fifo.path()); })) << "Open blocked on a FIFO";
  EXPECT_EQ(fromFifo.message(), "cannot read " + fifo.path().string() + ": not a regular file but a FIFO");
  EXPECT_TRUE(fifo.Run([&] { toFifo = host.Save(fifo.path()); })) << "Save blocked on a FIFO";
  EXPECT_FALSE(toFifo);
  EXPECT_TRUE(sdk_test::IsFifo(fifo.path()));
  EXPECT_EQ(host.GetDevices(), devices);
  // Comparing the saved text covers models, takes and keys as well, which the device list alone
  // would not.
  EXPECT_EQ(SavedText("after.json"), before);
}

// The models that the devices' templates were bound to come back once each
// device's Init has rebuilt its tree, without a binding notification; a model
// that the scene no longer has is reported, not made.
TEST_F(SceneFiles, TemplateBindingsComeBackAfterTheDevicesInit) {
  MakeScene();
  const auto path = folder.path() / "scene.json";
  ASSERT_TRUE(TheHost().Save(path));
  std::vector<std::string> notices;
  animhost::HostOptions options = Options();
  options.onNotice = [&notices](const std::string& notice) { notices.push_back(notice); };
  options.onNoticeDetail = [&notices](const std::string& detail) { notices.push_back("  " + detail); };
  animhost::Host& host = MakeHost(options);
  ASSERT_TRUE(host.Open(path));
  FBScene& scene = host.GetRuntime().GetScene();
  FBDevice& recorded = *host.GetDevices()[0];
  EXPECT_EQ(recorded.ModelTemplate.GetCount(), 0);
  host.DeleteModel(*host::Access::FindModel(scene, "HostTest:Seg1"));
  const std::size_t models = host::Access::Models(scene).size();

  ASSERT_TRUE(host.DeviceOperation(recorded, kOpInit));
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "device \"Recorded device\": restored 2 of 3 template bindings from the scene; 1 not restored",
                         "  device \"Recorded device\": not restored: template \"Seg1\" (prefix \"HostTest\"): the "
                         "scene has no model \"HostTest:Seg1\""}));
  EXPECT_EQ(recorded.ModelTemplate[0]->Model.Get(), host::Access::FindModel(scene, "Studio:Actor"));
  EXPECT_EQ(SegmentModel(recorded, 0), host::Access::FindModel(scene, "HostTest:Seg0"));
  EXPECT_EQ(SegmentModel(recorded, 1), nullptr);
  EXPECT_EQ(Read<int>(recorded, "BindCount"), 0);
  EXPECT_EQ(host::Access::Models(scene).size(), models);
  // Restored once; the device that was saved unbound has nothing to restore.
  notices.clear();
  ASSERT_TRUE(host.DeviceOperation(recorded, kOpInit));
  ASSERT_TRUE(host.DeviceOperation(*host.GetDevices()[1], kOpInit));
  EXPECT_TRUE(notices.empty());
}

// A device that answered Init is shut down (Done) before it goes, whether the
// user deletes it, makes a new scene, opens another or closes the host; one
// never initialised, or shut down already, is not. A Done that throws ends
// only itself.
TEST_F(SceneFiles, AnInitialisedDeviceIsShutDownBeforeItGoes) {
  const auto empty = folder.path() / "empty.json";
  ASSERT_TRUE(TheHost().Save(empty));
  struct Case {
    const char* how;
    // One of these callbacks destroys the host it is passed, so nothing after the call may use the
    // host or the devices; the faults are read from the fixture.
    std::function<void(animhost::Host&, FBDevice&)> end;
  } cases[] = {
      {"deleted", [](animhost::Host& host, FBDevice& device) { EXPECT_TRUE(host.DeleteDevice(device)); }},
      {"new scene", [](animhost::Host& host, FBDevice&) { host.New(); }},
      {"another scene", [&empty](animhost::Host& host, FBDevice&) { EXPECT_TRUE(host.Open(empty)); }},
      {"host closed", [this](animhost::Host&, FBDevice&) { theHost.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    theHost.reset();
    FBDevice& initialised = MakeDevice("initialised", 1);
    FBDevice& done = MakeDevice("done", 1);
    EXPECT_TRUE(TheHost().DeviceOperation(done, kOpDone));
    FBDevice* created = nullptr;
    // Unlike the two devices from MakeDevice, this one is created without Init, which gives the
    // never initialised case.
    ASSERT_TRUE(TheHost().CreateDevice(kTestDeviceEntry, "created", created));
    // All three would throw from Done, so each Done call leaves a fault and a wrongly shut down
    // device shows up as an extra one.
    for (FBDevice* device : {&initialised, &done, created}) WriteString(*device, "ThrowFrom", "Done");
    faults.clear();
    c.end(TheHost(), initialised);
    const std::vector<std::string> reported = Faults();
    ASSERT_EQ(reported.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(reported[0].rfind(Described("initialised") + ": DeviceOperation(Done) threw", 0), 0u) << reported[0];
  }
}

// A file of the first version, as that host wrote it, opens as it was.
TEST_F(SceneFiles, OpensAFileOfTheFirstVersion) {
  animhost::Host& host = TheHost();
  animhost::SceneFileReport opened;
  const host::Status status = host.Open(RAVLO_SOURCE_DIR "/tests/host/data/scene_v1.json", &opened);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(opened.models, 4);
  // Three keys for each of two properties of three segments: 3 * 2 * 3 = 18.
  EXPECT_EQ(opened.keys, 18);
  ASSERT_EQ(host.GetDevices().size(), 1u);
  EXPECT_EQ(ReadString(*host.GetDevices()[0], "RetrieveLog"),
            "1:HostTest;2:SegmentCount=3,Label=test,LastSample=37;4:HostTest;");
  FBModel* segment = host::Access::FindModel(host.GetRuntime().GetScene(), "HostTest:Seg0");
  ASSERT_NE(segment, nullptr);
  FBAnimationNode* keys =
      host::GetTakeAnimation(*host.GetRuntime().GetCurrentTake(), *segment, "Lcl Translation", 0, false);
  ASSERT_NE(keys, nullptr);
  const auto translation = keys->GetFCurve(0)->GetKeys();
  ASSERT_EQ(translation.size(), 3u);
  EXPECT_EQ(translation[2].time, FBTime(217253826));
  EXPECT_EQ(translation[2].value, 16.0);
  EXPECT_NE(SavedText("again.json").find("\"version\": 2"), std::string::npos) << "saved in the new version";
}

// Saving takes a snapshot between two I/O ticks and writes it out while
// recording goes on: every file holds whole samples, and the take keeps
// growing meanwhile.
TEST_F(SceneFiles, SavingWhileRecordingKeepsWholeSamples) {
  animhost::Host& host = TheHost();
  FBDevice& device = MakeDevice("Recorded device", 6, FBTime(FBTime::kTicksPerSecond / 120));
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  BindRoot(device, "Actor");
  device.RecordMode = true;
  host.Record();
  host.Play();
  constexpr int kSaves = 8;
  std::atomic<int> saves{0};
  std::atomic<int> ticks{0};
  // Stopped and joined however the test ends.
  std::jthread io([&](std::stop_token stop) {
    // At most 1,000 s of host time, as long as the saves take on a busy machine.
    for (int tick = 0; tick < 1000000 && saves < kSaves && !stop.stop_requested(); ++tick) {
      clock->Advance(kMillisecond);
      host.RunIOTick();
      if (tick % 16 == 0) host.RunEvaluation();
      ++ticks;
      std::this_thread::yield();
    }
  });
  std::vector<std::size_t> keysSaved;
  for (int save = 0; save < kSaves; ++save, ++saves) {
    // Recording goes on between two saves: a few samples' worth of ticks,
    // however long the machine keeps the I/O thread waiting.
    const int ticksBefore = ticks;
    ASSERT_TRUE(WaitFor([&] { return ticks >= ticksBefore + 20; }));
    const auto path = folder.path() / ("during-" + std::to_string(save) + ".json");
    const host::Status saved = host.Save(path);
    ASSERT_TRUE(saved) << saved.message();
    animhost::SceneDocument document;
    ASSERT_TRUE(animhost::SceneDocument::Parse(ReadText(path), path.string(), document));
    ASSERT_EQ(document.takes.size(), 1u);
    const auto& animations = document.takes[0].animations;
    ASSERT_EQ(animations.size(), 12u) << "two properties of six segments";
    for (const animhost::SceneAnimationEntry& animation : animations) {
      for (const host::CurveKeys& curve : animation.curves) {
        ASSERT_EQ(curve.GetCount(), animations[0].curves[0].GetCount()) << "a sample cut in two in " << path;
      }
    }
    keysSaved.push_back(animations[0].curves[0].GetCount());
  }
  io.join();
  host.Stop();
  EXPECT_GT(keysSaved.back(), keysSaved.front()) << "recording went on while the files were written";
}

}  // namespace
}  // namespace host_test
