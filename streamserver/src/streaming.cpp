#include "streaming.h"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "call_on.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;

namespace {
// A late wake-up is made up for at once, so that the rate holds; after a
// stall longer than this (the process stopped, say) the schedule starts
// afresh instead of bursting out everything missed.
constexpr std::chrono::milliseconds kMostCaughtUp{100};
}  // namespace

Streaming::Streaming(ServerState& state, FrameProducer& producer, std::size_t maxThreads)
    : mState(state), mProducer(producer), mDistribute([this](const FrameBatch& batch) { distribute(batch); }) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, maxThreads); ++i)
    mShards.push_back(std::make_unique<StreamShard>(state, i));
}

Streaming::~Streaming() { stop(); }

void Streaming::start(bool paced) {
  mState.resetFrameProgress(mShards.size());
  if (paced) {
    mFrameTimer.emplace(frameShard().context());
    mNextFrame = Clock::now();
    asio::post(frameShard().context(), [this] { scheduleNext(); });
  }
  frameShard().start();
}

void Streaming::stop() {
  // The frame thread first, so that no frame is handed to a thread that has stopped.
  frameShard().stop();
  mFrameTimer.reset();
  for (const auto& shard : mShards) shard->stop();
}

void Streaming::adopt(Handoff handoff) {
  StreamShard& shard = shardForNewClient();
  shard.start();
  shard.adopt(std::move(handoff));
}

StreamShard& Streaming::shardForNewClient() {
  // Threads start in order, so the first that has not started is the next.
  const double rate = mState.frameRateHz();
  for (const auto& shard : mShards)
    if (!shard->started() || shard->keepsUpWithOneMore(rate)) return *shard;
  return **std::min_element(mShards.begin(), mShards.end(),
                            [](const auto& a, const auto& b) { return a->clientCount() < b->clientCount(); });
}

std::optional<std::uint64_t> Streaming::produceNow(std::chrono::milliseconds timeout) {
  return callOn(frameShard().context(), timeout, [this] { return produce(); });
}

void Streaming::scheduleNext() {
  produce();
  mNextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mState.frameRateHz()));
  const Clock::time_point now = Clock::now();
  if (mNextFrame < now - kMostCaughtUp) mNextFrame = now;
  mFrameTimer->expires_at(mNextFrame);
  mFrameTimer->async_wait([this](const boost::system::error_code& ec) {
    if (!ec) scheduleNext();
  });
}

std::uint64_t Streaming::produce() { return mProducer.produce(mDistribute); }

void Streaming::distribute(const FrameBatch& batch) {
  // The other threads first, so that they write while this one does.
  for (std::size_t i = 1; i < mShards.size(); ++i) {
    if (mShards[i]->clientCount() > 0)
      mShards[i]->deliver(batch);
    else
      mState.frameOffered(i, batch.frameNumber, batch.revision);  // no client of it waits for the frame
  }
  frameShard().offer(batch);
}

void Streaming::refreshKinds() {
  for (const auto& shard : mShards) shard->refreshKinds();
}

std::vector<ClientStats> Streaming::stats(std::chrono::milliseconds timeout) {
  std::vector<ClientStats> all;
  for (const auto& shard : mShards) {
    std::vector<ClientStats> stats = shard->stats(timeout);
    all.insert(all.end(), stats.begin(), stats.end());
  }
  return all;
}

double Streaming::cpuSeconds() {
  double seconds = 0.0;
  for (const auto& shard : mShards) seconds += shard->cpuSeconds();
  return seconds;
}

std::size_t Streaming::threadsInUse() const {
  return 1 + static_cast<std::size_t>(std::count_if(mShards.begin() + 1, mShards.end(),
                                                    [](const auto& shard) { return shard->clientCount() > 0; }));
}

}  // namespace ravlo::streamserver
