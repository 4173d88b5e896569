// The settings panel in use: edits, the coordinate frame, the toggles, pause
// and removal, and what the idle ticks enable, with the device live against
// the real server.
#include <string>
#include <vector>

#include "panel_test_support.h"

namespace device_test {
namespace {

// Each text goes through the edit's handler, and the result is compared in three places: the panel
// region, the device's getter and the stored setting. The region is read after the event, so it
// must show the number that was taken and not the typed characters: "007" comes back as "7",
// "12abc" as "12" from its leading digits, and text with no number as "0".
TEST_F(PanelTest, TheCountEditShowsTheNumberTheDeviceTook) {
  MakeInitialisedDevice();
  ShowPanel();
  struct Typed {
    const char* text;
    const char* shown;  // and written
  };
  // Only the upper side has a cap of 100000. Negative numbers pass through down to the smallest
  // int, so "-3" stays "-3" and the long negative text stops at -2147483648. 4294967297 is 2^32 +
  // 1, whose low 32 bits alone would read as 1.
  const std::vector<Typed> cases = {
      {"007", "7"},
      {"-3", "-3"},
      {"12abc", "12"},
      {"  42", "42"},
      {"abc", "0"},
      {"", "0"},
      {"4294967297", "100000"},  // beyond an int: held at the cap, not wrapped to 1
      {"100001", "100000"},      // the reader makes no more slots than that
      {"-99999999999999999999999", "-2147483648"},
  };
  for (const Typed& typed : cases) {
    SCOPED_TRACE(typed.text);
    ASSERT_TRUE(Type("EditUnlabeledMarkerCount", typed.text));
    EXPECT_EQ(Region("EditUnlabeledMarkerCount").text, typed.shown);
    // The expected side is a plain char pointer. Making the other side a std::string has EXPECT_EQ
    // compare characters and not addresses.
    EXPECT_EQ(std::string(device->GetUnlabelledMarkerCount()), typed.shown);
    EXPECT_EQ(SettingText("UnlabeledMarkerCount"), typed.shown);
  }
}

TEST_F(PanelTest, AddressAndPortEditsReachTheDeviceAndRevertWithoutAReader) {
  MakeInitialisedDevice();
  ShowPanel();
  ASSERT_TRUE(Type("EditNetworkAddress", "127.0.0.1"));
  ASSERT_TRUE(Type("EditNetworkPort", "8801"));
  EXPECT_STREQ(device->GetNetworkAddress(), "127.0.0.1");
  EXPECT_STREQ(device->GetNetworkPort(), "8801");
  EXPECT_EQ(SettingText("HostAddress"), "127.0.0.1");
  EXPECT_EQ(SettingText("HostPort"), "8801");
  EXPECT_EQ(Region("EditNetworkPort").text, "8801");

  // From here the edits have no reader to take them. Type still succeeds, but the regions fall
  // back to empty. The address stored above has to differ from the one typed now, or the last
  // check could not tell a kept setting from an overwritten one.
  Access::DropReader(*device);
  ASSERT_TRUE(Type("EditNetworkAddress", "10.1.2.3"));
  ASSERT_TRUE(Type("EditNetworkPort", "9"));
  EXPECT_EQ(Region("EditNetworkAddress").text, "");
  EXPECT_EQ(Region("EditNetworkPort").text, "");
  EXPECT_EQ(SettingText("HostAddress"), "127.0.0.1") << "nothing stored is lost";
}

TEST_F(PanelTest, ChoosingAFrameAppliesItTwiceAndEveryToggleReappliesIt) {
  MakeInitialisedDevice();
  ShowPanel();
  // The counter is made after the panel is shown, just before the first selection. Take counts
  // from the previous Take: the selection and the click below expect 2 each, not 2 and then 4.
  FileWrites writes(folder.path(), "RavloOpticalDevice.txt");
  ASSERT_TRUE(Select("mListAxisMapping", 1));
  EXPECT_EQ(writes.Take(), 2) << "SetAxisMapping by the list, then by the refresh";
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Z_UP);
  EXPECT_EQ(SettingText("AxisMapping"), "1");
  EXPECT_EQ(Region("mListAxisMapping").itemIndex, 1);

  // The timecode toggle has nothing to do with the frame, so its second write shows that the
  // refresh applies the frame again. The stored "1" must survive that, which means the refresh
  // uses the current choice and not a default.
  ASSERT_TRUE(Click("ButtonEnableTimecode"));
  EXPECT_EQ(writes.Take(), 2) << "the setting, then the frame again";
  EXPECT_EQ(SettingText("AxisMapping"), "1");

  ASSERT_TRUE(Select("mListAxisMapping", 0));
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Y_UP);
  EXPECT_EQ(SettingText("AxisMapping"), "0");
}

TEST_F(PanelTest, EachToggleSwitchesItsSettingOnAndOff) {
  MakeInitialisedDevice();
  ShowPanel();
  struct Toggle {
    const char* region;
    const char* key;
    // The lambdas read the device when they are called, after the click, so one table can hold
    // plain bools beside the atomic mUseTimecode.
    std::function<bool()> setting;
  };
  const std::vector<Toggle> toggles = {
      {"ButtonEnableBones", "StreamBones", [&] { return device->mStreamBones; }},
      {"ButtonEnableMarkers", "StreamMarkers", [&] { return device->mStreamMarkers; }},
      {"ButtonEnableUnlabeledMarkers", "StreamUnlabeledMarkers", [&] { return device->mStreamUnlabeledMarkers; }},
      {"ButtonEnableTimecode", "UseTimecode", [&] { return device->mUseTimecode.load(); }},
      {"ButtonEnableStripCharName", "StripCharacterNameFromObjectName", [&] { return device->mStripCharacterName; }},
  };
  // Two clicks per region, on and then off, so a row leaves its setting off for the next one. The
  // first expectation needs a freshly initialised device to have all five settings off.
  for (const Toggle& toggle : toggles) {
    SCOPED_TRACE(toggle.region);
    ASSERT_TRUE(Click(toggle.region));
    EXPECT_TRUE(toggle.setting());
    EXPECT_EQ(SettingText(toggle.key), "1");
    EXPECT_EQ(Region(toggle.region).state, 1) << "the refresh keeps the state the click gave";
    ASSERT_TRUE(Click(toggle.region));
    EXPECT_FALSE(toggle.setting());
    EXPECT_EQ(SettingText(toggle.key), "0");
    EXPECT_EQ(Region(toggle.region).state, 0);
  }
}

// Four moments are checked against one table. The record-locked regions go off only while
// recording, pause and reset are on only while the device is live, and the strip button is on only
// before the first start: a stop does not bring it back.
TEST_F(PanelTest, TheIdleTickEnablesByTheDevicesStateBeforeDuringAndAfterStreaming) {
  server.scene().setSubjects({Subject("Bob")});
  ASSERT_TRUE(server.start().ok());
  MakeInitialisedDevice();
  PointAtServer();
  device->RecordMode = true;
  ShowPanel();
  const std::vector<std::string> recordLocked = {"ButtonEnableUnlabeledMarkers", "LabelUnlabeledMarkerCount",
                                                 "EditUnlabeledMarkerCount", "ButtonEnableTimecode"};
  const std::vector<std::string> neverLocked = {"EditNetworkAddress", "EditNetworkPort", "mListAxisMapping",
                                                "ButtonEnableBones", "ButtonEnableMarkers"};
  struct Expected {
    const char* when;
    bool recordLockedOn, stripOn, liveOn;
  };
  const auto check = [&](const Expected& expected) {
    SCOPED_TRACE(expected.when);
    // Enabling happens on the idle tick, so without this call the regions would still show the
    // state of the previous moment.
    TheHost().NotifyUIIdle();
    for (const std::string& name : recordLocked) EXPECT_EQ(Region(name).enabled, expected.recordLockedOn) << name;
    for (const std::string& name : neverLocked) EXPECT_TRUE(Region(name).enabled) << name;
    EXPECT_EQ(Region("ButtonEnableStripCharName").enabled, expected.stripOn);
    EXPECT_EQ(Region("ButtonPause").enabled, expected.liveOn);
    EXPECT_EQ(Region("ButtonReset").enabled, expected.liveOn);
  };

  check({"before the first start", true, true, false});
  ASSERT_TRUE(Start());
  check({"streaming", true, false, true});
  TheHost().Record();
  TheHost().Play();
  // Without this the "recording" row could fail for a transport that never began to record, and
  // the failure would point at the panel.
  ASSERT_TRUE(device->Recording);
  check({"recording", false, false, true});
  // The transport stops first, which ends the recording, and then the device itself is taken
  // offline. The row below expects both effects: the record-locked regions are back on and the
  // live buttons are off.
  TheHost().Stop();
  ASSERT_TRUE(Operate(kOpStop));
  check({"after a stop", true, false, false});
  EXPECT_FALSE(Click("ButtonPause")) << "a disabled button takes no click";
}

TEST_F(PanelTest, PauseNamesTheNextClickAndAStopResumes) {
  ASSERT_TRUE(Stream({Subject("Bob")}));
  ShowPanel();
  // The tick enables the pause button from the device's state. A disabled button refuses clicks,
  // and the ASSERT_TRUE on the first click would end the test.
  TheHost().NotifyUIIdle();
  ASSERT_TRUE(Click("ButtonPause"));
  EXPECT_EQ(Region("ButtonPause").caption, "Resume Live Streaming");
  EXPECT_TRUE(device->mStreamPaused);
  ASSERT_TRUE(Click("ButtonPause"));
  EXPECT_EQ(Region("ButtonPause").caption, "Pause Live Streaming");
  EXPECT_FALSE(device->mStreamPaused);

  // Pausing once more, and asserting it, makes the check after the stop meaningful: the flag has
  // to change from true to false there.
  ASSERT_TRUE(Click("ButtonPause"));
  ASSERT_TRUE(device->mStreamPaused);
  ASSERT_TRUE(Operate(kOpStop));
  EXPECT_EQ(Region("ButtonPause").caption, "Pause Live Streaming") << "the status change resumes";
  EXPECT_FALSE(device->mStreamPaused);

  // A paused device that is started again streams: nothing stays paused.
  ASSERT_TRUE(Start());
  ASSERT_TRUE(SendFrame());
  EXPECT_EQ(PullFrames(), 1);
}

TEST_F(PanelTest, RemoveUnusedCharactersTakesTheSubjectsThatLeftTheStream) {
  ASSERT_TRUE(Stream({Subject("Bob"), Subject("Eve")}));
  FBModel& root = BindNewModel();
  ShowPanel();
  TheHost().NotifyUIIdle();
  server.scene().removeSubject("Eve");
  ASSERT_TRUE(SendFrame());
  // Eve's template must outlive both her leaving the stream and the rediscovery. The count of 1
  // asserted next proves that the later 0 comes from the button.
  Bind(&root);  // binding again rediscovers the stream
  ASSERT_EQ(device->mSubjectTemplates.count("Eve"), 1u);

  ASSERT_TRUE(Click("ButtonReset"));
  EXPECT_EQ(device->mSubjectTemplates.count("Eve"), 0u);
  EXPECT_EQ(device->mSubjectTemplates.count("Bob"), 1u);
  // Removal reaches the scene as well as the device's own table: Eve's namespace is gone, while
  // Bob, who still streams, keeps his template.
  EXPECT_FALSE(Runtime().GetScene().NamespaceExist("Eve"));
}

TEST_F(PanelTest, TheFirstTabKeepsTheSettingsInPlace) {
  MakeInitialisedDevice();
  ShowPanel();
  ASSERT_TRUE(Tab("TabPanel", 0));
  EXPECT_EQ(Region("MainLayout").kind, host::PanelControlKind::kLayout);
  EXPECT_EQ(Region("ButtonPause").path, "MainLayout/ButtonPause");
  EXPECT_FALSE(Tab("TabPanel", 1)) << "the panel has no second tab";
}

// Panel input beside the device's I/O and evaluation loops, for the
// sanitizers: every handler that reaches the live path.
TEST_F(PanelTest, PanelInputRunsBesideTheLiveLoops) {
  ASSERT_TRUE(Stream({Subject("Bob")}, 3));
  BindNewModel();
  ShowPanel();
  FramePump pump(server);
  TheHost().StartLoops();
  // The count typed runs through 0 to 4 and the frame alternates between 0 and 1. Pause is clicked
  // an even number of times, 30, so the device ends as it began. The last round is 29, and 29 % 5
  // is 4, which is the text expected after the loops stop.
  for (int round = 0; round < 30; ++round) {
    TheHost().NotifyUIIdle();
    for (const char* toggle : {"ButtonEnableBones", "ButtonEnableMarkers", "ButtonEnableUnlabeledMarkers"}) {
      EXPECT_TRUE(Click(toggle));
    }
    EXPECT_TRUE(Click("ButtonPause"));
    EXPECT_TRUE(Select("mListAxisMapping", round % 2));
    EXPECT_TRUE(Type("EditUnlabeledMarkerCount", std::to_string(round % 5)));
    View();
    std::this_thread::sleep_for(1ms);
  }
  TheHost().StopLoops();
  EXPECT_EQ(Region("EditUnlabeledMarkerCount").text, "4");
}

}  // namespace
}  // namespace device_test
