/*
 * Pins down the exact text that the process-wide log writes to standard output while no sink is
 * installed, as LogTest closes the log before each test. The tests set levels, redirect descriptor
 * 1 with an OutputCapture, log, and compare the whole captured text once Finish has put the
 * descriptor back. Because the whole text is compared, a dropped message is proved by its absence.
 */
#include <unistd.h>

#include <string>

#include "LogTestSupport.h"

namespace logtest {
namespace {

using Level = KVT::ILogCategorised;

class LineFormatTest : public LogTest {};

TEST_F(LineFormatTest, EachLevelPrintsItsPrefixAndLevelsOutsideTheTablePrintNothing) {
  // A local level above every tested one, so that only the format decides.
  log.SetLogLevel("Levels", static_cast<ELogLevel>(100));
  // The local level counts only once the category stops following the global one. That is Default
  // (4) here, so the Debug row (5) would otherwise print nothing.
  log.UseGlobalLogLevel("Levels", false);
  const ICategory& levels = log.Category("Levels");
  const struct {
    int level;
    const char* line;
  } cases[] = {
      {1, "Always:Levels -> m\n"},
      {2, "Error:Levels -> m\n"},
      {3, "Warn:Levels -> m\n"},
      {4, "Default:Levels -> m\n"},
      {5, "Debug:Levels -> m\n"},
      {0, ""},
      {6, ""},
      {-1, ""},
      {99, ""},
  };

  for (const auto& each : cases) {
    // One capture per row, so that a row is compared with its own output alone.
    OutputCapture out(STDOUT_FILENO);
    log.LogWithCategory("m", levels, static_cast<ELogLevel>(each.level), "file.cpp", 1);
    EXPECT_EQ(out.Finish(), each.line) << "level " << each.level;
  }
}

TEST_F(LineFormatTest, CategorisedLinePassesOnlyUpToTheActualLevel) {
  const ICategory& net = log.Category("Net");
  // The expected text rests on this level: Warn (3) and Default (4) pass, Debug (5) does not until
  // the global level is raised.
  ASSERT_EQ(net.ActualLevel(), Level::Default);

  OutputCapture out(STDOUT_FILENO);
  log.LogWithCategory("hello", net, Level::Warn, "net.cpp", 10);
  log.LogWithCategory("hello", net, Level::Debug, "net.cpp", 11);
  log.LogWithCategory("at the level", net, Level::Default, "net.cpp", 12);
  // A null message prints no line at all, while the empty one after it still prints its prefix.
  log.LogWithCategory(nullptr, net, Level::Warn, "net.cpp", 13);
  log.LogWithCategory("", net, Level::Error, "net.cpp", 14);
  log.SetGlobalLogLevel(Level::Debug);
  log.LogWithCategory("now debug", net, Level::Debug, "net.cpp", 15);
  const std::string longMessage(5000, 'x');
  log.LogWithCategory(longMessage.c_str(), net, Level::Warn, "net.cpp", 16);
  EXPECT_EQ(out.Finish(),
            "Warn:Net -> hello\n"
            "Default:Net -> at the level\n"
            "Error:Net -> \n"
            "Debug:Net -> now debug\n"
            "Warn:Net -> " +
                longMessage + "\n");
}

// A category of the client's own, not made by the log.
class ClientCategory final : public ICategory {
 public:
  ClientCategory(const char* name, ELogLevel level) : mName(name), mLevel(level) {}
  const char* Name() const override { return mName; }
  int Index() const override { return -1; }
  ELogLevel ActualLevel() const override { return mLevel; }
  ELogLevel LocalLevel() const override { return mLevel; }

 private:
  const char* mName;
  ELogLevel mLevel;
};

TEST_F(LineFormatTest, CategoryOfAnotherImplementationIsAskedForItsLevelAndName) {
  const ClientCategory custom("Custom", Level::Warn);
  // A null name prints as nothing, which leaves "Error: -> ".
  const ClientCategory unnamed(nullptr, Level::Warn);
  OutputCapture out(STDOUT_FILENO);
  log.LogWithCategory("passes", custom, Level::Warn, "c.cpp", 1);
  // The global level Default would let this through. Only the category's own Warn drops it, which
  // shows that ActualLevel of the object decides.
  log.LogWithCategory("filtered", custom, Level::Default, "c.cpp", 2);
  log.LogWithCategory("no name", unnamed, Level::Error, "c.cpp", 3);
  EXPECT_EQ(out.Finish(), "Warn:Custom -> passes\nError: -> no name\n");
}

TEST_F(LineFormatTest, UncategorisedMessageIsALineOfItsOwnWithoutPrefixOrLevelTest) {
  // At Always (1) a categorised line of level Default (4) would be dropped, so the lines below
  // show that Log tests no level.
  log.SetGlobalLogLevel(Level::Always);
  OutputCapture out(STDOUT_FILENO);
  log.Log("hello", "file.cpp", 20);
  log.Log(nullptr, "file.cpp", 21);
  log.Log("second", nullptr, 0);
  const std::string longMessage(5000, 'y');
  log.Log(longMessage.c_str(), "file.cpp", 22);
  EXPECT_EQ(out.Finish(), "hello\nsecond\n" + longMessage + "\n");
}

}  // namespace
}  // namespace logtest
