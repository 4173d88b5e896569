#pragma once
// One streaming thread and the clients it serves: it takes on clients that
// have said Hello, offers each new frame to all of them, and watches their
// deadlines. Frames arrive in a mailbox that holds only the newest one, so a
// thread that falls behind skips frames instead of queueing them.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frame_batch.h"
#include "handoff.h"
#include "server_state.h"
#include "session.h"

namespace ravlo::streamserver {

class StreamShard final : public SessionOwner {
 public:
  // `index` names this thread in ServerState::frameOffered().
  StreamShard(ServerState& state, std::size_t index);
  ~StreamShard();  // stops
  StreamShard(const StreamShard&) = delete;
  StreamShard& operator=(const StreamShard&) = delete;

  void start();
  // Closes every client at once and ends the thread.
  void stop();

  // Any thread.
  void adopt(Handoff handoff);
  void deliver(const FrameBatch& batch);
  void refreshKinds();
  std::vector<ClientStats> stats(std::chrono::milliseconds timeout);
  double cpuSeconds();

 private:
  void sessionClosed(Session& session) override;
  void offerNewest();
  void check();

  ServerState& mState;
  const std::size_t mIndex;
  boost::asio::io_context mContext;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
  boost::asio::steady_timer mCheckTimer;
  std::thread mThread;

  std::mutex mMailboxMutex;  // guards the two members below
  FrameBatch mMailbox;
  bool mWakePosted = false;

  // The streaming thread only.
  FrameBatch mOffering;
  std::vector<std::shared_ptr<Session>> mSessions;
};

}  // namespace ravlo::streamserver
