/*
 * Follows a message to its destination. A live sink takes whatever passes the level test and
 * standard output stays empty; without a sink, with a dead one or after Close, the text is printed
 * instead. The log only observes the sink, so the tests hold the owning pointers and decide when
 * it dies.
 */
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

#include "LogTestSupport.h"

namespace logtest {
namespace {

using Level = KVT::ILogCategorised;

class SinkTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // Created but not installed, because the tests differ in when and whether they install it.
    sink = boost::make_shared<RecordingSink>();
  }

  boost::shared_ptr<RecordingSink> sink;
};

TEST_F(SinkTest, LiveSinkGetsEveryPassingMessageAndStandardOutputNothing) {
  // A limit of 100 lets the unnamed level 42 through, so the sink can be seen to receive it
  // although such a level has no printed form.
  log.SetLogLevel("Sunk", static_cast<ELogLevel>(100));
  log.UseGlobalLogLevel("Sunk", false);
  const ICategory& sunk = log.Category("Sunk");
  // Still follows the global level Default (4), so its Debug message (5) is dropped before it
  // reaches the sink.
  const ICategory& filtered = log.Category("SunkFiltered");
  log.InstallLogSinkOnce(sink);

  OutputCapture out(STDOUT_FILENO);
  log.LogWithCategory("categorised", sunk, Level::Warn, "a.cpp", 7);
  log.Log("plain", "b.cpp", 9);
  log.LogWithCategory(nullptr, sunk, Level::Error, "c.cpp", 11);
  log.LogWithCategory("outside the table", sunk, static_cast<ELogLevel>(42), "d.cpp", 13);
  log.LogWithCategory("filtered", filtered, Level::Debug, "e.cpp", 15);
  log.Log(nullptr, "f.cpp", 17);
  // Finish comes before the expectations, so that their failure messages go to the real output.
  const std::string printed = out.Finish();

  EXPECT_EQ(printed, "");
  // Five of the six calls arrive. Null messages are handed to a sink although they print nothing,
  // and uncategorised ones carry a null category and level Default.
  EXPECT_EQ(sink->Calls(), (std::vector<SinkCall>{
                               Call("categorised", &sunk, Level::Warn, "a.cpp", 7),
                               Call("plain", nullptr, Level::Default, "b.cpp", 9),
                               Call(nullptr, &sunk, Level::Error, "c.cpp", 11),
                               Call("outside the table", &sunk, static_cast<ELogLevel>(42), "d.cpp", 13),
                               Call(nullptr, nullptr, Level::Default, "f.cpp", 17),
                           }));
  EXPECT_TRUE(sink->Closes().empty());
}

TEST_F(SinkTest, SinkThatIsNotAliveCountsAsAbsent) {
  const ICategory& absent = log.Category("Absent");
  const struct {
    const char* what;
    bool releaseOwner;
    bool nullPointer;
  } cases[] = {
      {"owner let it go", true, false},
      {"null pointer of a live owner", false, true},
  };
  for (const auto& each : cases) {
    auto owner = boost::make_shared<RecordingSink>();
    // The aliasing constructor shares the owner's reference count but points to null. A weak
    // pointer to it has not expired, yet it yields no object to call, so checking for expiry alone
    // is not enough.
    boost::shared_ptr<KVT::ILogHandler> installed =
        each.nullPointer ? boost::shared_ptr<KVT::ILogHandler>(owner, nullptr) : owner;
    log.InstallLogSinkOnce(installed);
    const boost::weak_ptr<RecordingSink> watch = owner;
    // Both pointers share ownership, so both must go before the sink dies.
    if (each.releaseOwner) {
      owner.reset();
      installed.reset();
    }

    OutputCapture out(STDOUT_FILENO);
    log.LogWithCategory("to stdout", absent, Level::Warn, "a.cpp", 1);
    log.Log("also", "a.cpp", 2);
    EXPECT_EQ(out.Finish(), "Warn:Absent -> to stdout\nalso\n") << each.what;
    if (owner) {
      EXPECT_TRUE(owner->Calls().empty()) << each.what;
    }
    // In the first row a log that held a strong reference would keep the watch from expiring; in
    // the second the owner is still there, so it must not have expired.
    EXPECT_EQ(watch.expired(), each.releaseOwner) << "the log must not keep the sink alive";
    log.Close("case end");
  }
}

TEST_F(SinkTest, CloseTellsTheSinkOnceAndForgetsIt) {
  const ICategory& closing = log.Category("Closing");
  log.InstallLogSinkOnce(sink);
  log.Close("bye");
  log.Close("again");

  OutputCapture out(STDOUT_FILENO);
  log.LogWithCategory("after close", closing, Level::Warn, "a.cpp", 1);
  EXPECT_EQ(out.Finish(), "Warn:Closing -> after close\n");
  // The sink is still alive in the fixture, so the missing "again" shows that Close itself dropped
  // it.
  EXPECT_EQ(sink->Closes(), std::vector<std::string>{"bye"});
  EXPECT_TRUE(sink->Calls().empty());

  // The same sink can be installed again after a Close.
  log.InstallLogSinkOnce(sink);
  log.LogWithCategory("installed again", closing, Level::Warn, "a.cpp", 2);
  EXPECT_EQ(sink->Calls(), std::vector<SinkCall>{Call("installed again", &closing, Level::Warn, "a.cpp", 2)});
}

TEST_F(SinkTest, InstallingReplacesTheEarlierSinkWithoutCallingIt) {
  const ICategory& replaced = log.Category("Replaced");
  auto later = boost::make_shared<RecordingSink>();
  log.InstallLogSinkOnce(sink);
  log.InstallLogSinkOnce(later);
  log.LogWithCategory("to the later one", replaced, Level::Warn, "a.cpp", 1);
  log.Close("closed");

  EXPECT_TRUE(sink->Calls().empty());
  // The replaced sink is still alive but is not told of its replacement; the later Close reaches
  // only the current one.
  EXPECT_TRUE(sink->Closes().empty());
  EXPECT_EQ(later->Calls(), std::vector<SinkCall>{Call("to the later one", &replaced, Level::Warn, "a.cpp", 1)});
  EXPECT_EQ(later->Closes(), std::vector<std::string>{"closed"});
}

}  // namespace
}  // namespace logtest
