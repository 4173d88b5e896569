// UI actions as a command line gives them, parsed and applied to the test
// device's panel through the controls' events.
#include <string>
#include <vector>

#include "test_panel_support.h"

namespace host_test {
namespace {

using animhost::UIAction;
using Verb = animhost::UIAction::Verb;
using PanelActions = PanelFixture;

// Goes through SetSecondDouble, so the fractional times expected below, such as 0.5 and 1.25, are
// compared as the ticks that this conversion gives.
FBTime Seconds(double seconds) {
  FBTime time;
  time.SetSecondDouble(seconds);
  return time;
}

// Good texts go through parse, format and parse again: the formatted text may differ from the
// input, but it must describe the same action. Bad texts must fail with a message that names the
// text and the fault.
TEST(UIActionText, ParsesActionsAndFormatsThemBack) {
  struct Good {
    const char* text;
    UIAction parsed;
    // Null means that the formatter must give back the text itself. It is set where the time
    // changes its form: 1.250s becomes 1.25s, a bare 2 becomes 2s and 1500ms becomes 1.5s.
    const char* formatted;
  };
  // The region starts after the second colon and the value after the first equals sign, so "a:b"
  // stays one region and "::1=x" keeps its own equals sign. 604800 seconds is accepted here, while
  // one second more is refused below.
  const std::vector<Good> goods = {
      {"2s:click:ButtonPause", {Seconds(2), Verb::kClick, "ButtonPause", ""}, "2s:click:ButtonPause"},
      {"1s:type:EditNetworkPort=8801", {Seconds(1), Verb::kType, "EditNetworkPort", "8801"}, nullptr},
      {"3s:select:mListAxisMapping=Z-Up", {Seconds(3), Verb::kSelect, "mListAxisMapping", "Z-Up"}, nullptr},
      {"0.5s:tab:TabPanel=0", {Seconds(0.5), Verb::kTab, "TabPanel", "0"}, nullptr},
      {"1.250s:type:MainLayout/EditNetworkAddress=::1=x",
       {Seconds(1.25), Verb::kType, "MainLayout/EditNetworkAddress", "::1=x"},
       "1.25s:type:MainLayout/EditNetworkAddress=::1=x"},
      {"0.000001s:type:Edit=", {FBTime(FBTime::kTicksPerSecond / 1'000'000), Verb::kType, "Edit", ""}, nullptr},
      {"604800s:click:a:b", {Seconds(604800), Verb::kClick, "a:b", ""}, nullptr},
      {"2:click:X", {Seconds(2), Verb::kClick, "X", ""}, "2s:click:X"},
      {"1500ms:click:X", {Seconds(1.5), Verb::kClick, "X", ""}, "1.5s:click:X"},
  };
  for (const Good& good : goods) {
    SCOPED_TRACE(good.text);
    UIAction action;
    const host::Status parsed = animhost::ParseUIAction(good.text, action);
    ASSERT_TRUE(parsed) << parsed.message();
    EXPECT_EQ(action, good.parsed);
    const std::string text = animhost::FormatUIAction(action);
    EXPECT_EQ(text, good.formatted ? good.formatted : good.text);
    UIAction again;
    ASSERT_TRUE(animhost::ParseUIAction(text, again));
    // The second parse shows that formatting loses nothing, even for the one microsecond of the
    // "Edit=" row.
    EXPECT_EQ(again, action);
  }

  struct Bad {
    const char* text;
    const char* says;
  };
  // An empty value is a fault for select but not for type, which accepts "Edit=" above.
  const std::vector<Bad> bads = {
      {"", "expected TIME:VERB:REGION[=VALUE], as in 2s:click:ButtonPause"},
      {"2s:click", "expected TIME:VERB:REGION[=VALUE]"},
      {"2x:click:X", "the time \"2x\" is not a time such as 2.5, 2s or 1500ms"},
      {"-1s:click:X", "the time \"-1s\""},
      {"infs:click:X", "the time \"infs\""},
      {"s:click:X", "the time \"s\""},
      {"604801s:click:X", "the time \"604801s\""},
      {"2s:press:X", "unknown verb \"press\"; the verbs are click, type, select and tab"},
      {"2s:click:", "no region name after \"click\""},
      {"2s:type:=8801", "no region name after \"type\""},
      {"2s:click:X=1", "click takes no value"},
      {"2s:type:X", "type needs a value: type:X=VALUE"},
      {"2s:select:X=", "select needs an item's text or number"},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.text);
    // Filled with values that no bad text holds, so a parser that writes its output before it has
    // finished checking is caught by the last check of the loop.
    UIAction action{Seconds(9), Verb::kTab, "kept", "kept"};
    const host::Status parsed = animhost::ParseUIAction(bad.text, action);
    EXPECT_FALSE(parsed);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(parsed.message().rfind("ui action \"" + std::string(bad.text) + "\": ", 0), 0u) << parsed.message();
    EXPECT_NE(parsed.message().find(bad.says), std::string::npos) << parsed.message();
    EXPECT_EQ(action.region, "kept") << "a refused action leaves the old one";
  }
}

// The actions run one after the other on a single panel, and later checks rest on earlier ones:
// the label typed first must still be there after both tab changes.
TEST_F(PanelActions, ActionsReachTheDeviceThroughThePanelsEvents) {
  FBDevice& device = MakeDeviceWithPanel("Panel Device");
  // Other tests in the same process may have logged already, so the last check expects this text
  // plus what the actions here add.
  const std::string logBefore = PanelLog();
  // Reads the panel anew on each call. Region returns a reference into the view, which is a
  // temporary here, so the lambda must return the text by value; a returned reference would
  // dangle.
  const auto edit = [&] { return Region(View(device), "Page/EditLabel").text; };

  ASSERT_TRUE(Act(device, "0s:type:EditLabel=walker"));
  EXPECT_EQ(ReadString(device, "Label"), "walker");
  EXPECT_EQ(edit(), "walker");
  ASSERT_TRUE(Act(device, "0s:type:EditLabel=")) << "an empty text reaches the handler, which refuses it";
  EXPECT_EQ(ReadString(device, "Label"), "walker");
  EXPECT_EQ(edit(), "walker");

  ASSERT_TRUE(Act(device, "0s:select:ListRate=60 Hz"));
  EXPECT_EQ(Read<kLongLong>(device, "SamplePeriod"), FBTime::kTicksPerSecond / 60);
  // Items count from 0, so 2 is "120 Hz" and the period becomes one 120th of a second in ticks.
  ASSERT_TRUE(Act(device, "0s:select:ListRate=2")) << "by number";
  EXPECT_EQ(Read<kLongLong>(device, "SamplePeriod"), FBTime::kTicksPerSecond / 120);
  EXPECT_EQ(Region(View(device), "Page/ListRate").itemIndex, 2);

  ASSERT_TRUE(Act(device, "0s:click:ButtonBaseLayer"));
  EXPECT_TRUE(Read<bool>(device, "RecordToBaseLayer"));
  EXPECT_EQ(Region(View(device), "Page/ButtonBaseLayer").state, 1);
  ASSERT_TRUE(Act(device, "0s:click:Page/ButtonOnline")) << "by path";
  EXPECT_TRUE(device.Online);
  EXPECT_EQ(Region(View(device), "Page/ButtonOnline").caption, "Go Offline");

  ASSERT_TRUE(Act(device, "0s:tab:Tabs=Counters"));
  host::PanelView view = View(device);
  EXPECT_EQ(Region(view, "Page/LabelSamples").kind, host::PanelControlKind::kLabel);
  for (const auto& region : view.regions) EXPECT_NE(region.path, "Page/EditLabel") << "the settings page is gone";
  ASSERT_TRUE(Act(device, "0s:tab:Tabs=0"));
  // The edit shows the label again although its region was gone while the other tab was chosen.
  EXPECT_EQ(Region(View(device), "Page/EditLabel").text, "walker");

  // Eight actions give eight entries in the order applied, so a handler that ran twice or was
  // passed over would show here. The empty text has its entry too, "label ;".
  EXPECT_EQ(PanelLog(), logBefore + "label walker;label ;rate 60;rate 120;base layer on;online;tab 1;tab 0;");
}

TEST_F(PanelActions, RefusedActionsSayWhyAndChangeNothing) {
  FBDevice& device = MakeDeviceWithPanel("Panel Device");
  ASSERT_TRUE(Act(device, "0s:click:ButtonOnline"));
  TheHost().NotifyUIIdle();  // the label edit is disabled while the device is online
  // Taken after the click on ButtonOnline, whose own entry would otherwise count against the
  // refusals.
  const std::string logBefore = PanelLog();
  struct Refused {
    const char* action;
    const char* says;
  };
  // The rows cover an unknown region, controls of the wrong kind, items unknown by text or by
  // number, and a disabled control. Number 3 is one past the last of the three rates.
  const std::vector<Refused> refusals = {
      {"0s:click:Missing", "the panel has no region \"Missing\"; its regions are Tabs, Page, Page/LabelName"},
      {"0s:click:EditLabel", "\"EditLabel\" is an edit, not a button; use type"},
      {"0s:type:LabelName=x", "\"LabelName\" is a label, not an edit; it takes no input"},
      {"0s:select:Tabs=Counters", "\"Tabs\" is a tab panel, not a list; use tab"},
      {"0s:select:ListRate=15 Hz", "\"ListRate\" has no item \"15 Hz\"; it has 0 \"30 Hz\", 1 \"60 Hz\", 2 \"120 Hz\""},
      {"0s:select:ListRate=3", "\"ListRate\" has no item 3; it has 0 \"30 Hz\""},
      {"0s:tab:Tabs=Third", "\"Tabs\" has no item \"Third\"; it has 0 \"Settings\", 1 \"Counters\""},
      {"0s:type:EditLabel=x", "\"EditLabel\" is disabled"},
  };
  for (const Refused& refused : refusals) {
    SCOPED_TRACE(refused.action);
    const host::Status applied = Act(device, refused.action);
    EXPECT_FALSE(applied);
    EXPECT_EQ(applied.message().rfind("ui action \"" + std::string(refused.action) + "\": ", 0), 0u)
        << applied.message();
    EXPECT_NE(applied.message().find(refused.says), std::string::npos) << applied.message();
  }
  EXPECT_EQ(PanelLog(), logBefore) << "no handler ran";
  // Nothing in this test set the label, so "test" is the value that the device started with.
  EXPECT_EQ(ReadString(device, "Label"), "test");

  // Made without ShowPanel, so a region that the other device's panel does have cannot be reached,
  // and the message names the device instead.
  FBDevice& bare = MakeDevice("No Panel");
  const host::Status noPanel = Act(bare, "0s:click:ButtonOnline");
  EXPECT_EQ(noPanel.message(), "ui action \"0s:click:ButtonOnline\": device \"No Panel\" has no panel shown");
}

}  // namespace
}  // namespace host_test
