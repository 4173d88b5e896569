#include "stream_shard.h"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "call_on.h"
#include "thread_cpu.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
constexpr std::chrono::milliseconds kCheckPeriod{50};
// The send work is smoothed over about this many frames, so that one
// preempted frame does not count as a thread that cannot keep up.
constexpr std::int64_t kSendWorkSmoothing = 8;
}  // namespace

StreamShard::StreamShard(ServerState& state, std::size_t index)
    : mState(state), mIndex(index), mWork(mContext.get_executor()), mCheckTimer(mContext) {}

StreamShard::~StreamShard() { stop(); }

void StreamShard::start() {
  MutexLock lock(mThreadMutex);
  if (mThread.joinable()) return;
  mThread = std::thread([this] { mContext.run(); });
  mStarted.store(true);
}

void StreamShard::stop() {
  MutexLock lock(mThreadMutex);
  if (!mThread.joinable()) return;
  mContext.stop();
  mThread.join();
  mStarted.store(false);
  // The thread is gone: tear down from here.
  for (const auto& session : mSessions) session->abort();
  mSessions.clear();
  mClients.store(0);
  mOffering = {};
  MutexLock mailbox(mMailboxMutex);
  mMailbox = {};
}

void StreamShard::adopt(Handoff handoff) {
  mClients.fetch_add(1);
  asio::post(mContext, [this, handoff = std::move(handoff)]() mutable {
    auto session = std::make_shared<Session>(mContext, std::move(handoff), mState, *this);
    mSessions.push_back(session);
    if (!mChecking) scheduleCheck();
    session->start();
  });
}

bool StreamShard::keepsUpWithOneMore(double frameRateHz) const {
  const double periodNs = 1e9 / frameRateHz;
  return mClients.load() < kClientsPerStreamingThread &&
         static_cast<double>(mSendWorkNs.load()) < kMostSendShare * periodNs;
}

void StreamShard::deliver(const FrameBatch& batch) {
  {
    MutexLock lock(mMailboxMutex);
    mMailbox = batch;
    if (mWakePosted) return;
    mWakePosted = true;
  }
  asio::post(mContext, [this] { offerNewest(); });
}

void StreamShard::offerNewest() {
  {
    MutexLock lock(mMailboxMutex);
    std::swap(mOffering, mMailbox);
    mWakePosted = false;
  }
  offer(mOffering);
  // Let go of the buffers, so that the frame thread can fill them again.
  for (SharedBytes& bytes : mOffering.byKinds) bytes.reset();
  mOffering.structure = {};
}

void StreamShard::offer(const FrameBatch& batch) {
  const Clock::time_point began = Clock::now();
  for (const auto& session : mSessions) session->offer(batch);
  mState.frameOffered(mIndex, batch.frameNumber, batch.revision);
  const std::int64_t tookNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
  const std::int64_t smoothed = mSendWorkNs.load(std::memory_order_relaxed);
  mSendWorkNs.store(smoothed + (tookNs - smoothed) / kSendWorkSmoothing, std::memory_order_relaxed);
}

void StreamShard::refreshKinds() {
  asio::post(mContext, [this] {
    for (const auto& session : mSessions) session->refreshKinds();
  });
}

std::vector<ClientStats> StreamShard::stats(std::chrono::milliseconds timeout) {
  if (!started()) return {};
  return callOn(mContext, timeout,
                [this] {
                  std::vector<ClientStats> stats;
                  for (const auto& session : mSessions)
                    if (session->streaming()) stats.push_back(session->stats());
                  return stats;
                })
      .value_or(std::vector<ClientStats>{});
}

double StreamShard::cpuSeconds() {
  MutexLock lock(mThreadMutex);
  return threadCpuSeconds(mThread);
}

void StreamShard::sessionClosed(Session& session) {
  // Remove later: the session may be deep in its own handler.
  asio::post(mContext, [this, raw = &session] {
    if (std::erase_if(mSessions, [raw](const auto& s) { return s.get() == raw; }) > 0) mClients.fetch_sub(1);
  });
}

void StreamShard::scheduleCheck() {
  mChecking = true;
  mCheckTimer.expires_after(kCheckPeriod);
  mCheckTimer.async_wait([this](const error_code& ec) {
    if (!ec) check();
  });
}

void StreamShard::check() {
  // A thread without clients has nothing to watch: it sleeps until one comes.
  if (mSessions.empty()) {
    mChecking = false;
    return;
  }
  const Clock::time_point now = Clock::now();
  // check() may close sessions, which edits mSessions later, never here.
  for (const auto& session : std::vector<std::shared_ptr<Session>>(mSessions)) session->check(now);
  scheduleCheck();
}

}  // namespace ravlo::streamserver
