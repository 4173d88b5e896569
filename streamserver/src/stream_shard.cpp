/*
 * Runs an io_context on one thread and keeps that thread's sessions. Work on the sessions from
 * other threads is posted to the context, so mSessions and mOffering need no lock; only the
 * mailbox is shared under a mutex. A batch goes from deliver() through the mailbox to
 * offerNewest(), which hands it to the sessions, while check() re-arms its own timer to watch
 * deadlines.
 */
#include "stream_shard.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <future>

#include "thread_cpu.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
constexpr std::chrono::milliseconds kCheckPeriod{50};
}  // namespace

StreamShard::StreamShard(ServerState& state, std::size_t index)
    : mState(state), mIndex(index), mWork(mContext.get_executor()), mCheckTimer(mContext) {}

StreamShard::~StreamShard() { stop(); }

void StreamShard::start() {
  // Runs on the caller's thread and arms the timer before the streaming thread exists, so the two
  // cannot collide.
  check();
  mThread = std::thread([this] { mContext.run(); });
}

void StreamShard::stop() {
  // Makes a second call, such as the destructor's after an explicit stop(), do nothing.
  if (!mThread.joinable()) return;
  mContext.stop();
  mThread.join();
  // The thread is gone: tear down from here.
  for (const auto& session : mSessions) session->abort();
  mSessions.clear();
  mOffering = {};
  std::lock_guard lock(mMailboxMutex);
  mMailbox = {};
}

void StreamShard::adopt(Handoff handoff) {
  asio::post(mContext, [this, handoff = std::move(handoff)]() mutable {
    auto session = std::make_shared<Session>(mContext, std::move(handoff), mState, *this);
    // Listed before start(), which may already report the session closed; the removal is posted
    // and so finds it in the list.
    mSessions.push_back(session);
    session->start();
  });
}

void StreamShard::deliver(const FrameBatch& batch) {
  {
    std::lock_guard lock(mMailboxMutex);
    mMailbox = batch;
    // One wake is enough: three batches delivered before it runs lead to a single offerNewest()
    // with the third.
    if (mWakePosted) return;
    mWakePosted = true;
  }
  asio::post(mContext, [this] { offerNewest(); });
}

void StreamShard::offerNewest() {
  {
    std::lock_guard lock(mMailboxMutex);
    std::swap(mOffering, mMailbox);
    mWakePosted = false;
  }
  for (const auto& session : mSessions) session->offer(mOffering);
  mState.frameOffered(mIndex, mOffering.frameNumber, mOffering.revision);
  // Let go of the buffers, so that the frame thread can fill them again.
  for (SharedBytes& bytes : mOffering.byKinds) bytes.reset();
  mOffering.structure = {};
}

void StreamShard::refreshKinds() {
  asio::post(mContext, [this] {
    for (const auto& session : mSessions) session->refreshKinds();
  });
}

std::vector<ClientStats> StreamShard::stats(std::chrono::milliseconds timeout) {
  // Shared with the posted task, which may still run after the caller has timed out and left.
  auto promise = std::make_shared<std::promise<std::vector<ClientStats>>>();
  auto future = promise->get_future();
  asio::post(mContext, [this, promise] {
    std::vector<ClientStats> stats;
    for (const auto& session : mSessions)
      if (session->streaming()) stats.push_back(session->stats());
    promise->set_value(std::move(stats));
  });
  // A call from the streaming thread itself would block the task it waits for and end here with an
  // empty list.
  if (future.wait_for(timeout) != std::future_status::ready) return {};
  try {
    return future.get();
  } catch (const std::future_error&) {
    return {};  // the thread stopped before it ran
  }
}

double StreamShard::cpuSeconds() { return threadCpuSeconds(mThread); }

void StreamShard::sessionClosed(Session& session) {
  // Remove later: the session may be deep in its own handler.
  asio::post(mContext,
             [this, raw = &session] { std::erase_if(mSessions, [raw](const auto& s) { return s.get() == raw; }); });
}

void StreamShard::check() {
  const Clock::time_point now = Clock::now();
  // check() may close sessions, which edits mSessions later, never here.
  for (const auto& session : std::vector<std::shared_ptr<Session>>(mSessions)) session->check(now);
  mCheckTimer.expires_after(kCheckPeriod);
  mCheckTimer.async_wait([this](const error_code& ec) {
    if (!ec) check();
  });
}

}  // namespace ravlo::streamserver
