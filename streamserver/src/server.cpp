/*
 * Ties the server's parts together and controls their lifetime. The producer makes frame batches
 * from the scene and delivers them to every shard, while the admission hands each new client to
 * one shard in turn. Starting goes from the receiving end to the source and stopping goes the
 * other way, so nothing is handed to a part that is not running. ServerState carries what the
 * parts share, and mStartStopMutex keeps start, stop and the calls that use the parts from
 * overlapping. StreamServer just forwards to Core.
 */
#include "ravlo/streamserver/server.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <mutex>
#include <thread>

#include "admission.h"
#include "frame_producer.h"
#include "server_state.h"
#include "stream_shard.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;

namespace {
// Limits the automatic choice; a number set in the options may be higher.
constexpr std::size_t kMaxAutoStreamingThreads = 8;
}  // namespace

class StreamServer::Core {
 public:
  explicit Core(ServerOptions options) : mState(std::move(options)), mProducer(mState, mScene) {}

  // Runs before the members are destroyed, so the threads stop while what they use still exists.
  ~Core() { stop(); }

  Status start() {
    std::lock_guard startStop(mStartStopMutex);
    // mAdmission doubles as the running mark, so a second start() changes nothing and succeeds.
    if (mAdmission) return Status::success();
    const ServerOptions& options = mState.options();
    boost::system::error_code ec;
    // make_address() parses numeric addresses and resolves no names, so this one name is
    // translated by hand.
    const std::string host = options.bindAddress == "localhost" ? "127.0.0.1" : options.bindAddress;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) return Status::failure("'" + options.bindAddress + "' is not an IP address to listen on");

    // With 12 hardware threads this gives 6, with 32 it gives 8. A result of 0, meaning unknown,
    // still gives 1.
    const std::size_t threads =
        options.streamingThreads > 0
            ? options.streamingThreads
            : std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, kMaxAutoStreamingThreads);
    // Kept in locals until listening has worked, so a failed start leaves the server stopped and
    // its members unchanged.
    std::vector<std::unique_ptr<StreamShard>> shards;
    for (std::size_t i = 0; i < threads; ++i) shards.push_back(std::make_unique<StreamShard>(mState, i));
    auto admission = std::make_unique<Admission>(mState, [this](Handoff handoff) { handOn(std::move(handoff)); });
    // A restart asks for the port bound before, so clients find the server again even if the
    // system had picked the port.
    if (auto s = admission->listen(address, mBoundPort != 0 ? mBoundPort : options.port); !s) return s;
    mBoundPort = admission->port();

    // Must be in place before the admission starts, because handOn() indexes mShards.
    mShards = std::move(shards);
    mAdmission = std::move(admission);
    mState.resetFrameProgress(mShards.size());
    mProducer.publishStructure();
    for (const auto& shard : mShards) shard->start();
    mAdmission->start();
    // Started last, when the shards that take its batches are running.
    mProducer.start(
        [this](const FrameBatch& batch) {
          for (const auto& shard : mShards) shard->deliver(batch);
        },
        options.paced);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", mState.frameRateHz());
    mState.log("listening on " + mAdmission->where() + " at " + rate + " Hz");
    return Status::success();
  }

  void stop() {
    std::lock_guard startStop(mStartStopMutex);
    if (!mAdmission) return;
    // First the source of frames, then the source of clients, then the shards that receive both.
    // mShards is cleared after that, when deliver() and handOn() no longer use it.
    mProducer.stop();
    mAdmission->stop();
    for (const auto& shard : mShards) shard->stop();
    mAdmission.reset();
    mShards.clear();
    // Comes after the shards have stopped, so the counts start from zero for the next run.
    // mBoundPort is kept.
    mState.resetClients();
    mState.log("stopped");
  }

  bool running() const {
    std::lock_guard startStop(mStartStopMutex);
    return mAdmission != nullptr;
  }

  std::uint16_t port() const {
    std::lock_guard startStop(mStartStopMutex);
    return mBoundPort;
  }

  Scene& scene() { return mScene; }
  ServerState& state() { return mState; }

  void forceDataKinds(std::optional<std::uint8_t> kinds) {
    // Stored before the shards are told, so that they find the new policy when they refresh.
    mState.forceKinds(kinds);
    std::lock_guard startStop(mStartStopMutex);
    for (const auto& shard : mShards) shard->refreshKinds();
  }

  std::optional<std::uint64_t> waitForChangesSent(std::chrono::milliseconds timeout) const {
    // The revision is read once, at the call: edits made during the wait are not waited for.
    return mState.waitForRevisionSent(mScene.revision(), timeout);
  }

  std::vector<ClientStats> clientStats() {
    std::lock_guard startStop(mStartStopMutex);
    std::vector<ClientStats> all;
    for (const auto& shard : mShards) {
      // The 2000 ms go to each shard in turn with the lock held, so start() and stop() wait
      // meanwhile.
      std::vector<ClientStats> stats = shard->stats(std::chrono::milliseconds(2000));
      all.insert(all.end(), stats.begin(), stats.end());
    }
    return all;
  }

  double cpuSeconds() {
    std::lock_guard startStop(mStartStopMutex);
    if (!mAdmission) return 0.0;
    double seconds = mProducer.cpuSeconds() + mAdmission->cpuSeconds();
    for (const auto& shard : mShards) seconds += shard->cpuSeconds();
    return seconds;
  }

  std::optional<std::uint64_t> sendFrame(std::chrono::milliseconds timeout) {
    std::unique_lock startStop(mStartStopMutex);
    if (!mAdmission) return std::nullopt;
    const std::uint64_t frameNumber = mProducer.produce();
    // Held during produce() so that stop() cannot cut in, and released before the wait so that
    // stop() need not sit out the timeout.
    startStop.unlock();
    if (!mState.waitForFrameSent(frameNumber, timeout)) return std::nullopt;
    return frameNumber;
  }

 private:
  // Admission thread: clients that said Hello go to the streaming threads in turn.
  void handOn(Handoff handoff) {
    // Takes no lock: stop() holds mStartStopMutex while it stops the admission. mShards does not
    // change while the admission runs. With three shards the order is 0, 1, 2, 0.
    StreamShard& shard = *mShards[mNextShard];
    mNextShard = (mNextShard + 1) % mShards.size();
    shard.adopt(std::move(handoff));
  }

  // Declared before mProducer, which is built with references to the state and the scene, and so
  // destroyed after it.
  ServerState mState;
  Scene mScene;
  FrameProducer mProducer;

  mutable std::mutex mStartStopMutex;  // guards the members below and the threads' lifetime
  std::unique_ptr<Admission> mAdmission;
  std::vector<std::unique_ptr<StreamShard>> mShards;
  std::uint16_t mBoundPort = 0;
  std::size_t mNextShard = 0;  // the admission thread only
};

StreamServer::StreamServer(ServerOptions options) : mCore(std::make_unique<Core>(std::move(options))) {}
StreamServer::~StreamServer() = default;
Status StreamServer::start() { return mCore->start(); }
void StreamServer::stop() { mCore->stop(); }
bool StreamServer::running() const { return mCore->running(); }
std::uint16_t StreamServer::port() const { return mCore->port(); }
Scene& StreamServer::scene() { return mCore->scene(); }
void StreamServer::setFrameRate(double frameRateHz) { mCore->state().setFrameRate(frameRateHz); }
void StreamServer::forceDataKinds(std::optional<std::uint8_t> kinds) { mCore->forceDataKinds(kinds); }
std::uint64_t StreamServer::lastSentFrameNumber() const { return mCore->state().lastSentFrameNumber(); }
bool StreamServer::waitForFrameSent(std::uint64_t frameNumber, std::chrono::milliseconds timeout) const {
  return mCore->state().waitForFrameSent(frameNumber, timeout);
}
std::optional<std::uint64_t> StreamServer::waitForChangesSent(std::chrono::milliseconds timeout) const {
  return mCore->waitForChangesSent(timeout);
}
std::size_t StreamServer::clientCount() const { return mCore->state().clientCount(); }
bool StreamServer::waitForClientCount(std::size_t count, std::chrono::milliseconds timeout) const {
  return mCore->state().waitForClientCount(count, timeout);
}
std::vector<ClientStats> StreamServer::clientStats() const { return mCore->clientStats(); }
double StreamServer::networkThreadCpuSeconds() const { return mCore->cpuSeconds(); }
std::optional<std::uint64_t> StreamServer::sendFrame(std::chrono::milliseconds timeout) {
  return mCore->sendFrame(timeout);
}

}  // namespace ravlo::streamserver
