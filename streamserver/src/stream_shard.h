#pragma once
// One streaming thread and the clients it serves: it takes on clients that
// have said Hello, offers each new frame to all of them, and watches their
// deadlines. A frame comes either from the thread itself (the first shard's
// thread is the frame thread, which writes to its clients as soon as a frame
// is made) or through a mailbox that holds only the newest one, so that a
// thread that falls behind skips frames instead of queueing them.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "frame_batch.h"
#include "handoff.h"
#include "ravlo/thread_safety.h"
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

  // Starts the thread unless it runs.
  void start() EXCLUDES(mThreadMutex);
  // Closes every client at once and ends the thread.
  void stop() EXCLUDES(mThreadMutex);
  bool started() const { return mStarted.load(); }
  // What the thread runs: its clients' sockets and timers (and, on the frame
  // thread, the frame schedule).
  boost::asio::io_context& context() { return mContext; }

  // ---- any thread
  void adopt(Handoff handoff);
  // Hands `batch` to the thread, which offers it when it wakes.
  void deliver(const FrameBatch& batch) EXCLUDES(mMailboxMutex);
  void refreshKinds();
  std::vector<ClientStats> stats(std::chrono::milliseconds timeout);
  double cpuSeconds() EXCLUDES(mThreadMutex);
  // Clients adopted and not yet gone.
  std::size_t clientCount() const { return mClients.load(); }
  // Whether this thread can take one more client without falling behind: it
  // has fewer than kClientsPerStreamingThread, and its writes of a frame take
  // less than kMostSendShare of the frame period.
  bool keepsUpWithOneMore(double frameRateHz) const;

  // ---- its own thread
  // Offers `batch` to every client now.
  void offer(const FrameBatch& batch);

  static constexpr double kMostSendShare = 0.25;

 private:
  void sessionClosed(Session& session) override;
  void offerNewest() EXCLUDES(mMailboxMutex);
  void scheduleCheck();
  void check();

  ServerState& mState;
  const std::size_t mIndex;
  boost::asio::io_context mContext;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
  boost::asio::steady_timer mCheckTimer;
  std::atomic<bool> mStarted{false};
  std::atomic<std::size_t> mClients{0};
  // Time the thread took to offer a frame to its clients, smoothed over the last few frames.
  std::atomic<std::int64_t> mSendWorkNs{0};

  ravlo::Mutex mThreadMutex;
  std::thread mThread GUARDED_BY(mThreadMutex);

  ravlo::Mutex mMailboxMutex;
  FrameBatch mMailbox GUARDED_BY(mMailboxMutex);
  bool mWakePosted GUARDED_BY(mMailboxMutex) = false;

  // The streaming thread only.
  FrameBatch mOffering;
  std::vector<std::shared_ptr<Session>> mSessions;
  bool mChecking = false;  // the check timer is set
};

}  // namespace ravlo::streamserver
