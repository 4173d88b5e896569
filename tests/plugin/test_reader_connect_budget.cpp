// ConnectToHost against a server that never answers: the budget is wall-clock
// time with one attempt a second. Takes about five seconds of real time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "reader_test_support.h"

namespace reader_test {
namespace {

// A loopback port that completes TCP connections into its backlog and never
// says a word, so that every attempt waits for a handshake that never comes.
class SilentListener {
 public:
  SilentListener() {
    mSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (mSocket < 0 || bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(mSocket, 64) != 0 ||
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
    mPort = ntohs(address.sin_port);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener() {
    if (mSocket >= 0) close(mSocket);
  }

  int Port() const { return mPort; }

  // Connections made so far (taken from the backlog).
  int CountConnections() {
    fcntl(mSocket, F_SETFL, fcntl(mSocket, F_GETFL) | O_NONBLOCK);
    int count = 0;
    for (int accepted; (accepted = accept(mSocket, nullptr, nullptr)) >= 0; ++count) close(accepted);
    return count;
  }

 private:
  int mSocket = -1;
  int mPort = 0;
};

class ReaderConnectBudget : public ReaderTest {};

TEST_F(ReaderConnectBudget, GivesUpAfterTheBudgetOfWallClockTimeWithOneAttemptASecond) {
  SilentListener silent;
  reader.SetHostAddress("127.0.0.1");
  reader.SetHostPort(std::to_string(silent.Port()).c_str());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader.ConnectToHost(5));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 4500ms);
  EXPECT_LE(elapsed, 7000ms);
  const int attempts = silent.CountConnections();
  EXPECT_GE(attempts, 5);
  EXPECT_LE(attempts, 6);
  EXPECT_FALSE(RavloDataReaderTestAccess::HasConnected(reader));
  EXPECT_FALSE(reader.IsConnected());
}

TEST_F(ReaderConnectBudget, SaysEachAttemptAndACancelEndsTheWaitAtOnce) {
  SilentListener silent;
  reader.SetHostAddress("127.0.0.1");
  reader.SetHostPort(std::to_string(silent.Port()).c_str());
  std::vector<std::string> shown;
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelledAt;
  std::thread user;
  RavloDataReader::ConnectProgress progress;
  progress.onAttempt = [&](int attempt, int attempts) {
    shown.push_back(std::to_string(attempt) + " of " + std::to_string(attempts));
    if (attempt == 2) {
      // The user cancels while the second attempt waits.
      user = std::thread([&] {
        std::this_thread::sleep_for(100ms);
        cancelledAt = std::chrono::steady_clock::now();
        cancel = true;
      });
    }
  };
  progress.cancelled = [&] { return cancel.load(); };
  EXPECT_FALSE(reader.ConnectToHost(5, progress));
  const auto returned = std::chrono::steady_clock::now();
  if (user.joinable()) user.join();
  ASSERT_TRUE(cancel);
  EXPECT_LT(returned - cancelledAt, 500ms) << "the wait went on after the cancel";
  EXPECT_EQ(shown, (std::vector<std::string>{"1 of 5", "2 of 5"}));
  EXPECT_FALSE(reader.IsConnected());
}

}  // namespace
}  // namespace reader_test
