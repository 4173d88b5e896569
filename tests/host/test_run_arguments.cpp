// The values of animhost run's command line: times, timed actions and
// settings given before the device exists.
#include "config_assignment.h"
#include "fbsdk/host/config_files.h"
#include "host_test_support.h"
#include "timeline.h"

namespace host_test {
namespace {

using namespace animhost::cli;

// A bare number counts as seconds, as does the suffix "s"; "ms" divides by 1000, so "1500ms" gives
// 1.5. A sign, a space before the unit or a unit without a number is refused, and so is a value
// too large for a double, such as "1e400".
TEST(RunArguments, TimesHaveOneSyntax) {
  struct Case {
    const char* text;
    bool accepted;
    double seconds;
  } cases[] = {
      {"2", true, 2.0}, {"2.5", true, 2.5},    {"2s", true, 2.0}, {"1500ms", true, 1.5},
      {"0", true, 0.0}, {"0.25s", true, 0.25}, {"-1", false, 0},  {"+1", false, 0},
      {"", false, 0},   {"s", false, 0},       {"ms", false, 0},  {"2 s", false, 0},
      {"2m", false, 0}, {"1e400", false, 0},   {"nan", false, 0}, {"40000000", false, 0},  // past any run
  };
  for (const Case& c : cases) {
    FBTime time;
    EXPECT_EQ(ParseTime(c.text, time), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(time.GetSecondDouble(), c.seconds) << c.text;
    }
  }
}

TEST(RunArguments, TimedActionsRunInTimeOrderAndSayWhatIsWrong) {
  std::vector<std::string> ran;
  ActionKinds kinds;
  // Builds a handler that logs its name, plus "=argument" when there is one, and reports failure
  // just for the name "fail". It holds a reference to ran, which is declared before kinds and so
  // outlives the handlers.
  const auto note = [&ran](const char* name) {
    return [&ran, name](const std::string& argument) {
      ran.push_back(name + (argument.empty() ? "" : "=" + argument));
      return std::string(name) != "fail";
    };
  };
  // The order of definition matters: the message for an unknown action lists the kinds in this
  // order.
  kinds.Define("start", ActionKinds::Argument::kNone, "", "", note("start"));
  kinds.Define("bind", ActionKinds::Argument::kOptional, "MODEL", "", note("bind"));
  kinds.Define("click", ActionKinds::Argument::kRequired, "CONTROL", "", note("click"));
  kinds.Define("fail", ActionKinds::Argument::kNone, "", "", note("fail"));

  // An action's argument is what follows the second colon, with any further colons kept:
  // "2s:bind:Studio:Actor" hands "Studio:Actor" to bind.
  struct Case {
    const char* text;
    std::string problem;  // empty: accepted
  } cases[] = {
      {"2s:bind:Studio:Actor", ""},
      {"1:start", ""},
      {"2s:click:Button", ""},
      {"1500ms:fail", ""},
      {"2:bind", ""},
      {"start", "expected TIME:ACTION"},
      {"x:start", "\"x\" is not a time"},
      {"1:", "the action after \"1:\" is missing"},
      {"1:fly", "no action \"fly\" (the actions: start, bind, click, fail)"},
      {"1:start:now", "start takes no argument"},
      {"1:click", "click needs CONTROL (click:CONTROL)"},
      {"1:bind:", "bind: the MODEL after \":\" is empty"},
  };
  Timeline timeline;
  for (const Case& c : cases) {
    TimedEntry entry;
    std::string error;
    // Two stages can refuse an entry: parsing finds a bad time or a missing action, and Check
    // finds an unknown action or a wrong argument. Either way the outcome is one text, empty when
    // the entry is accepted.
    const std::string problem = ParseTimedEntry(c.text, entry, error) ? kinds.Check(entry) : error;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    // Needed beside the search above, which succeeds for an empty expected text whatever the
    // problem says.
    EXPECT_EQ(problem.empty(), c.problem.empty()) << c.text << ": " << problem;
    if (problem.empty()) timeline.Add(entry, kinds);
  }
  EXPECT_EQ(timeline.GetLastTime(), FBTime::OneSecond * 2);
  // RunDue returns the number of failed actions, not of those run. An entry at exactly the given
  // time is due, so "start" at 1 s runs here.
  EXPECT_EQ(timeline.RunDue(FBTime::OneSecond, nullptr), 0);
  EXPECT_EQ(ran, std::vector<std::string>{"start"});
  // All four remaining entries are due at 3 s, but the failure at 1.5 s ends the call. The failed
  // entry is used up, so the next call goes on with the three at 2 s instead of failing again.
  EXPECT_EQ(timeline.RunDue(FBTime::OneSecond * 3, nullptr), 1) << "one failed";
  EXPECT_EQ(ran, (std::vector<std::string>{"start", "fail"})) << "by time, up to the first that fails";
  EXPECT_EQ(timeline.GetNextTime(), FBTime::OneSecond * 2);
  EXPECT_EQ(timeline.RunDue(FBTime::OneSecond * 3, nullptr), 0);
  EXPECT_EQ(ran, (std::vector<std::string>{"start", "fail", "bind=Studio:Actor", "click=Button", "bind"}))
      << "then in the order given";
  // With no entry left, the next time is Infinity.
  EXPECT_EQ(timeline.GetNextTime(), FBTime::Infinity);
}

// The form is FILE:SECTION:KEY=VALUE, with an optional "@" before the file that is dropped. The
// value starts after the first "=", so "Key=a=b" gives "a=b", and it may be empty or hold colons;
// file, section and key may not be empty.
TEST(RunArguments, SettingsNameAPlainFileOfTheConfigFolder) {
  struct Case {
    const char* text;
    bool accepted;
    ConfigAssignment parsed;
  } cases[] = {
      {"@RavloOpticalDevice.txt:DataStream:HostPort=8801",
       true,
       {"RavloOpticalDevice.txt", "DataStream", "HostPort", "8801"}},
      {"Device.txt:DataStream:HostAddress=::1", true, {"Device.txt", "DataStream", "HostAddress", "::1"}},
      {"Device.txt:S:Key=a=b", true, {"Device.txt", "S", "Key", "a=b"}},
      {"Device.txt:S:Key=", true, {"Device.txt", "S", "Key", ""}},
      {"Device.txt:S:Key", false, {}},
      {"Device.txt:Key=1", false, {}},
      {"../Device.txt:S:K=1", false, {}},
      {"@..:S:K=1", false, {}},
      {"/etc/passwd:S:K=1", false, {}},
      {":S:K=1", false, {}},
      {"Device.txt::K=1", false, {}},
      {"Device.txt:S:=1", false, {}},
  };
  for (const Case& c : cases) {
    ConfigAssignment assignment;
    std::string error;
    ASSERT_EQ(ParseConfigAssignment(c.text, assignment, error), c.accepted) << c.text;
    if (!c.accepted) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(assignment.file, c.parsed.file);
    EXPECT_EQ(assignment.section, c.parsed.section);
    EXPECT_EQ(assignment.key, c.parsed.key);
    EXPECT_EQ(assignment.value, c.parsed.value);
  }
}

TEST(RunArguments, ASettingReachesTheDeviceThatReadsIt) {
  sdk_test::TemporaryFolder folder;
  host::RuntimeOptions options;
  options.configFolder = folder.path();
  host::Runtime runtime(options);
  // The third argument of Get is the default, so reading 8801 rather than 801 shows that the
  // setting arrived.
  FBConfigFile alive("@Device.txt");  // already open: it sees the new value
  ASSERT_TRUE(host::SetConfigValue(folder.path(), "Device.txt", "DataStream", "HostPort", "8801"));
  EXPECT_STREQ(alive.Get("DataStream", "HostPort", "801"), "8801");
  FBConfigFile later("@Device.txt");
  EXPECT_STREQ(later.Get("DataStream", "HostPort", "801"), "8801");
  EXPECT_EQ(sdk_test::ReadText(folder.path() / "Device.txt"), "[DataStream]\nHostPort=8801\n");

  // A line break in the key would split the entry over two lines of the file, so the call is
  // refused. The text comparison at the end shows that neither refused call touched the file.
  const host::Status refused = host::SetConfigValue(folder.path(), "Device.txt", "DataStream", "Host\nPort", "1");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().find("Device.txt: cannot set [DataStream] Host"), std::string::npos) << refused.message();
  EXPECT_FALSE(host::SetConfigValue(folder.path(), "../Device.txt", "S", "K", "1"));
  EXPECT_EQ(sdk_test::ReadText(folder.path() / "Device.txt"), "[DataStream]\nHostPort=8801\n") << "nothing lost";
}

}  // namespace
}  // namespace host_test
