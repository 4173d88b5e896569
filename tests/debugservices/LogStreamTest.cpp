/*
 * Exercises the std::ostream that GlobalLogStream returns for the calling thread. Each call sets
 * the category, level, file and line, and text written to the stream gathers until a flush, or a
 * call with a different category, passes it to the log as one message. Results are read from a
 * sink, except where the printed form matters. The stream outlives a single test, so pending text
 * has to be flushed before the next one starts.
 */
#include <debugservices/Logging.h>
#include <unistd.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <ostream>
#include <string>
#include <thread>

#include "LogTestSupport.h"

namespace logtest {
namespace {

using Level = KVT::ILogCategorised;
using LoggingDetail::GlobalLogStream;

class LogStreamTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // Nothing of an earlier test may still be pending on this thread.
    GlobalLogStream(nullptr, Level::Default, nullptr, 0).flush();
    // Installed after the flush above, so that leftover text cannot show up among this test's
    // calls.
    sink = boost::make_shared<RecordingSink>();
    log.InstallLogSinkOnce(sink);
  }

  // This pointer keeps the sink alive during the test, because the log does not own it.
  boost::shared_ptr<RecordingSink> sink;
};

TEST_F(LogStreamTest, FlushEmitsThePendingTextOnceAndAnEmptyFlushNothing) {
  const ICategory& a = log.Category("StreamA");
  std::ostream& out = GlobalLogStream(&a, Level::Warn, "a.cpp", 1);
  out << "hello " << 42;
  EXPECT_TRUE(sink->Calls().empty());

  out.flush();
  // The second flush finds no text and must not produce an empty message.
  out.flush();
  EXPECT_EQ(sink->Calls(), std::vector<SinkCall>{Call("hello 42", &a, Level::Warn, "a.cpp", 1)});
}

TEST_F(LogStreamTest, ChangingTheCategoryEmitsPendingTextUnderTheOldValues) {
  const ICategory& a = log.Category("StreamA");
  const ICategory& b = log.Category("StreamB");
  GlobalLogStream(&a, Level::Warn, "a.cpp", 1) << "hello";
  // Asking for the stream with another category is what emits "hello", before anything is written
  // for b.
  std::ostream& out = GlobalLogStream(&b, Level::Error, "b.cpp", 2);
  EXPECT_EQ(sink->Calls(), std::vector<SinkCall>{Call("hello", &a, Level::Warn, "a.cpp", 1)});

  out << "world" << std::flush;
  EXPECT_EQ(sink->Calls(), (std::vector<SinkCall>{Call("hello", &a, Level::Warn, "a.cpp", 1),
                                                  Call("world", &b, Level::Error, "b.cpp", 2)}));
}

TEST_F(LogStreamTest, SameCategoryKeepsTheTextPendingUnderTheNewestValues) {
  const ICategory& a = log.Category("StreamA");
  GlobalLogStream(&a, Level::Warn, "a.cpp", 1) << "one ";
  // The category is unchanged, so nothing is emitted and only the level, file and line are
  // replaced. "one " therefore goes out later with the values of the last call, Always and
  // d.cpp:4, not with its own.
  GlobalLogStream(&a, Level::Error, "c.cpp", 3) << "two";
  EXPECT_TRUE(sink->Calls().empty());

  GlobalLogStream(&a, Level::Always, "d.cpp", 4).flush();
  EXPECT_EQ(sink->Calls(), std::vector<SinkCall>{Call("one two", &a, Level::Always, "d.cpp", 4)});
}

TEST_F(LogStreamTest, NullCategoryMakesAnUncategorisedMessage) {
  GlobalLogStream(nullptr, Level::Debug, "n.cpp", 5) << "plain" << std::flush;
  // The Debug given to the stream is not what the sink sees: without a category the level arrives
  // as Default, as it does for a plain Log call.
  EXPECT_EQ(sink->Calls(), std::vector<SinkCall>{Call("plain", nullptr, Level::Default, "n.cpp", 5)});
}

TEST_F(LogStreamTest, TextIsPassedAsWrittenSoAnEndOfLineGivesTwoNewlines) {
  const ICategory& net = log.Category("StreamNet");
  // Removes the fixture's sink, which would otherwise take the messages and leave standard output
  // empty.
  log.Close("to stdout");
  OutputCapture out(STDOUT_FILENO);
  // std::endl writes a newline into the text and then flushes; the log ends the line with a second
  // one.
  GlobalLogStream(&net, Level::Warn, "net.cpp", 1) << "hello" << std::endl;
  // The filtered text must also leave the buffer, or it would appear in front of "plain".
  GlobalLogStream(&net, Level::Debug, "net.cpp", 2) << "filtered" << std::endl;
  GlobalLogStream(nullptr, Level::Warn, "net.cpp", 3) << "plain" << std::endl;
  EXPECT_EQ(out.Finish(), "Warn:StreamNet -> hello\n\nplain\n\n");
}

// A sink that logs through its own thread's stream while it is being called
// from that stream's emission.
class ReenteringSink final : public KVT::ILogHandler {
 public:
  explicit ReenteringSink(const ICategory& inner) : mInner(inner) {}

  void OnLog(const char* message, const ICategory*, ELogLevel, const char*, unsigned int) override {
    // Recorded before the nested call, so that "outer" stands ahead of "inner".
    received += std::string(message) + "|";
    // The nested message comes back to this same sink, so only "outer" may trigger it; without the
    // test the calls would recurse without end.
    if (std::string(message) == "outer")
      GlobalLogStream(&mInner, KVT::ILogCategorised::Warn, "inner.cpp", 1) << "inner" << std::flush;
  }
  void OnClose(const char*) override {}

  std::string received;

 private:
  const ICategory& mInner;
};

TEST_F(LogStreamTest, SinkLoggingThroughTheStreamDuringAnEmissionSeesOnlyItsOwnText) {
  const ICategory& outer = log.Category("StreamOuter");
  auto reentering = boost::make_shared<ReenteringSink>(log.Category("StreamInner"));
  log.InstallLogSinkOnce(reentering);
  GlobalLogStream(&outer, Level::Warn, "outer.cpp", 1) << "outer" << std::flush;
  // Flushes once more to show that the nested emission left nothing pending; a leftover would add
  // a third entry.
  GlobalLogStream(&outer, Level::Warn, "outer.cpp", 2).flush();
  EXPECT_EQ(reentering->received, "outer|inner|");
}

std::atomic<int> s_streamsErased{0};

// A standard stream runs its callbacks with erase_event when it is destroyed, so the count reveals
// the deletion without touching the dead object.
void CountErase(std::ios_base::event event, std::ios_base&, int) {
  if (event == std::ios_base::erase_event) s_streamsErased.fetch_add(1);
}

TEST_F(LogStreamTest, EachThreadHasItsOwnStreamDeletedWhenTheThreadEnds) {
  const ICategory& a = log.Category("StreamA");
  const std::ostream* mainStream = &GlobalLogStream(&a, Level::Warn, "main.cpp", 1);
  // Only the address is kept for comparison; the stream is gone after the join and must not be
  // dereferenced.
  const std::ostream* threadStream = nullptr;
  const int erasedBefore = s_streamsErased.load();

  std::thread worker([&] {
    std::ostream& out = GlobalLogStream(&a, Level::Warn, "thread.cpp", 2);
    threadStream = &out;
    out.register_callback(&CountErase, 0);
    out << "written, never flushed";
    EXPECT_EQ(&GlobalLogStream(&a, Level::Warn, "thread.cpp", 3), &out);
  });
  // Thread-local objects are destroyed before join returns, so the count and threadStream can be
  // read from here on.
  worker.join();

  EXPECT_NE(threadStream, mainStream);
  EXPECT_EQ(s_streamsErased.load(), erasedBefore + 1);
  EXPECT_TRUE(sink->Calls().empty()) << "unflushed text of an ended thread is discarded";
}

}  // namespace
}  // namespace logtest
