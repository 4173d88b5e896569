/*
 * Puts the log under load from many threads and then accounts for every message. The first test
 * checks that lines on standard output stay whole, complete and in order per thread; the second
 * changes sinks and levels and calls Close during logging, and checks that no message is lost or
 * doubled. In both, a latch releases the threads together, and all are joined before the captured
 * output is read.
 */
#include <debugservices/Logging.h>
#include <unistd.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"

namespace logtest {
namespace {

using Level = KVT::ILogCategorised;
using LoggingDetail::GlobalLogStream;

class ConcurrencyTest : public LogTest {};

// Thread t's message number i: long enough that a line written in pieces by
// two threads at once would show. Odd threads write lines too long to be put
// together before writing.
std::string Message(int thread, int number) {
  const std::size_t length = thread % 2 == 0 ? 120 : 1500;
  return "t" + std::to_string(thread) + " #" + std::to_string(number) + " " +
         std::string(length, static_cast<char>('a' + thread));
}

TEST_F(ConcurrencyTest, LinesFromEightThreadsNeverInterleaveAndNoneIsLost) {
  constexpr int THREADS = 8;
  constexpr int LINES_PER_THREAD = 400;
  const ICategory& threads = log.Category("Threads");
  // The count must equal the number of threads that wait on it: with fewer arrivals they would all
  // block for good.
  std::latch start(THREADS);

  OutputCapture out(STDOUT_FILENO);
  std::vector<std::thread> writers;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop changes it while threads are starting. The rest is
    // captured by reference and stays alive until the joins.
    writers.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < LINES_PER_THREAD; ++i) {
        const std::string message = Message(t, i);
        // Rotates through three ways of logging, so that they also compete with each other. The
        // last has no category, and its lines carry no prefix.
        switch (i % 3) {
          case 0:
            log.LogWithCategory(message.c_str(), threads, Level::Warn, __FILE__, __LINE__);
            break;
          case 1:
            GlobalLogStream(&threads, Level::Warn, __FILE__, __LINE__) << message << std::flush;
            break;
          default:
            log.Log(message.c_str(), __FILE__, __LINE__);
            break;
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::vector<std::string> lines = SplitLines(out.Finish());

  ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * LINES_PER_THREAD));
  std::vector<int> next(THREADS, 0);
  for (const std::string& line : lines) {
    // The prefix "Warn:Threads -> " is 16 characters long.
    const std::string message = line.rfind("Warn:Threads -> ", 0) == 0 ? line.substr(16) : line;
    // Reads the digit after the t, so "t3 #5" gives 3; this works for at most ten threads. A line
    // that is too short gives -1, which the assertion stops before it is used as an index.
    const int t = message.size() > 1 ? message[1] - '0' : -1;
    ASSERT_TRUE(t >= 0 && t < THREADS) << line;
    // The expected number comes from counting this thread's lines, not from the text, so a lost,
    // repeated or swapped line shows up as a mismatch. The third line of thread 3 has i = 2 and
    // must come without a prefix. The order between threads is left open.
    const int i = next[t]++;
    const std::string expected = (i % 3 == 2 ? "" : "Warn:Threads -> ") + Message(t, i);
    ASSERT_EQ(line, expected) << "each thread's lines arrive whole and in its order";
  }
}

// Counts OnLog calls of every sink of the race, including sinks already gone.
std::atomic<long> s_sinkMessages{0};

class CountingSink final : public KVT::ILogHandler {
 public:
  void OnLog(const char*, const ICategory*, ELogLevel, const char*, unsigned int) override {
    // Relaxed order is enough because only the total matters, and joining the threads makes every
    // increment visible before it is read.
    s_sinkMessages.fetch_add(1, std::memory_order_relaxed);
  }
  void OnClose(const char*) override {}
};

TEST_F(ConcurrencyTest, InstallCloseLevelChangesAndLoggingRaceSafely) {
  constexpr int LOGGERS = 4;
  constexpr int MESSAGES_PER_LOGGER = 1500;
  const ICategory& race = log.Category("Race");
  s_sinkMessages = 0;
  std::atomic<bool> loggersDone{false};
  // Four loggers plus one thread each for sinks, Close and levels.
  std::latch start(LOGGERS + 3);

  OutputCapture out(STDOUT_FILENO);
  std::vector<std::thread> threads;
  for (int t = 0; t < LOGGERS; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < MESSAGES_PER_LOGGER; ++i) {
        if (t % 2 == 0)
          log.LogWithCategory("race", race, Level::Warn, __FILE__, __LINE__);
        else
          GlobalLogStream(&race, Level::Warn, __FILE__, __LINE__) << "race" << std::flush;
      }
    });
  }
  // Every level the others set lets Warn pass, so the count below is exact.
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // Some sinks stay alive until the next install, some die at once.
    boost::shared_ptr<CountingSink> kept;
    for (int round = 0; !loggersDone.load(); ++round) {
      auto sink = boost::make_shared<CountingSink>();
      log.InstallLogSinkOnce(sink);
      // Odd rounds release the previous sink and keep no hold on the new one, so logging also
      // meets moments when this thread holds no sink at all.
      kept = round % 2 == 0 ? sink : nullptr;
      std::this_thread::yield();
    }
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
    while (!loggersDone.load()) {
      log.Close("race");
      std::this_thread::yield();
    }
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; !loggersDone.load(); ++round) {
      log.SetLogLevel("Race", round % 2 == 0 ? Level::Warn : Level::Debug);
      // The cycles of two and three rounds combine into six different states. Round 0 uses a local
      // Warn, while round 1 follows a global Debug.
      log.UseGlobalLogLevel("Race", round % 3 != 0);
      log.SetGlobalLogLevel(round % 2 == 0 ? Level::Default : Level::Debug);
      std::this_thread::yield();
    }
  });
  // The loggers must be joined first: the other threads run until the flag is set, so joining them
  // before that would never return.
  for (int t = 0; t < LOGGERS; ++t) threads[static_cast<std::size_t>(t)].join();
  loggersDone = true;
  for (std::size_t t = LOGGERS; t < threads.size(); ++t) threads[t].join();
  const std::vector<std::string> lines = SplitLines(out.Finish());

  for (const std::string& line : lines) ASSERT_EQ(line, "Warn:Race -> race");
  // The two counts must add up to 4 * 1500 = 6000, so 2500 printed lines require exactly 3500 sink
  // calls.
  EXPECT_EQ(static_cast<long>(lines.size()) + s_sinkMessages.load(), LOGGERS * MESSAGES_PER_LOGGER)
      << "every message reaches a sink or standard output, exactly once";
}

}  // namespace
}  // namespace logtest
