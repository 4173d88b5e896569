/*
 * Controls the server's life cycle and forwards the public StreamServer calls to Core. Admission
 * listens and hands connections to Streaming, which is given the producer that samples the scene.
 * State, scene and producer live as long as Core, so they outlast a stop, while Admission and
 * Streaming exist only while the server runs. One mutex guards that pair, and the waits for frames
 * or changes to be sent run without it.
 */
#include "ravlo/streamserver/server.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <thread>

#include "admission.h"
#include "frame_producer.h"
#include "server_state.h"
#include "streaming.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;

namespace {
// Bounds the automatic choice only; a thread count set in the options is used as given.
constexpr std::size_t kMaxAutoStreamingThreads = 8;
}  // namespace

class StreamServer::Core {
 public:
  // The producer keeps references to the state and the scene, so both must stay declared before
  // it: members are built in that order and destroyed in reverse.
  explicit Core(ServerOptions options) : mState(std::move(options)), mProducer(mState, mScene) {}

  ~Core() { stop(); }

  // Does nothing if already running. The new parts are held in locals until listening succeeds, so
  // a failure leaves the server stopped and start() can be called again.
  Status start() EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    if (mAdmission) return Status::success();
    const ServerOptions& options = mState.options();
    boost::system::error_code ec;
    // make_address() reads numeric addresses and resolves no names, so "localhost" is translated
    // here and any other host name is refused.
    const std::string host = options.bindAddress == "localhost" ? "127.0.0.1" : options.bindAddress;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) return Status::failure("'" + options.bindAddress + "' is not an IP address to listen on");

    // Half the hardware threads, between 1 and 8: 12 give 6, 32 give 8. A single one, or the 0
    // that means unknown, gives 1.
    const std::size_t threads =
        options.streamingThreads > 0
            ? options.streamingThreads
            : std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, kMaxAutoStreamingThreads);
    auto streaming = std::make_unique<Streaming>(mState, mProducer, threads);
    // The callback holds a plain pointer to the Streaming object. It stays good when ownership
    // moves to mStreaming below, but Admission has to be stopped before Streaming is destroyed.
    auto admission = std::make_unique<Admission>(
        mState, [streaming = streaming.get()](Handoff handoff) { streaming->adopt(std::move(handoff)); });
    // A restart asks for the port bound the first time, so with port 0 the server keeps its number
    // after a stop.
    if (auto s = admission->listen(address, mBoundPort != 0 ? mBoundPort : options.port); !s) return s;
    mBoundPort = admission->port();

    mStreaming = std::move(streaming);
    mAdmission = std::move(admission);
    // The order matters: the structure is published and the streaming side started before
    // Admission can hand over a client.
    mProducer.publishStructure();
    mStreaming->start(options.paced);
    mAdmission->start();
    char rate[32];
    // %g prints 120 where std::to_string would print 120.000000.
    std::snprintf(rate, sizeof rate, "%g", mState.frameRateHz());
    mState.log("listening on " + mAdmission->where() + " at " + rate + " Hz");
    return Status::success();
  }

  void stop() EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    if (!mAdmission) return;
    // Admission stops first so that no connection reaches Streaming while it shuts down. The
    // producer's buffers and the client records are cleared last, when both objects are gone.
    mAdmission->stop();
    mStreaming->stop();
    mAdmission.reset();
    mStreaming.reset();
    mProducer.reset();
    mState.resetClients();
    mState.log("stopped");
  }

  bool running() const EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    return mAdmission != nullptr;
  }

  std::uint16_t port() const EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    // Keeps its value after a stop; 0 means that no start has succeeded yet.
    return mBoundPort;
  }

  Scene& scene() { return mScene; }
  ServerState& state() { return mState; }

  void forceDataKinds(std::optional<std::uint8_t> kinds) EXCLUDES(mStartStopMutex) {
    // Stored even while the server is stopped, so that the next start finds it; a running
    // Streaming is then told to refresh.
    mState.forceKinds(kinds);
    MutexLock startStop(mStartStopMutex);
    if (mStreaming) mStreaming->refreshKinds();
  }

  std::optional<std::uint64_t> waitForChangesSent(std::chrono::milliseconds timeout) const {
    // The revision is read once, before the wait, so changes made during the wait do not prolong
    // it. The start/stop mutex is not taken, which leaves stop() free to run.
    return mState.waitForRevisionSent(mScene.revision(), timeout);
  }

  std::vector<ClientStats> clientStats() EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    // The mutex is held during the query, so stop() cannot destroy Streaming under it. A stopped
    // server gives an empty list.
    return mStreaming ? mStreaming->stats(std::chrono::milliseconds(2000)) : std::vector<ClientStats>{};
  }

  double cpuSeconds() EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    // Both objects are set and cleared together under the mutex, so this one test covers
    // mStreaming too.
    if (!mAdmission) return 0.0;
    return mAdmission->cpuSeconds() + mStreaming->cpuSeconds();
  }

  std::size_t streamingThreadsInUse() const EXCLUDES(mStartStopMutex) {
    MutexLock startStop(mStartStopMutex);
    return mStreaming ? mStreaming->threadsInUse() : 0;
  }

  // Gives nothing if the server is stopped, no frame was produced or it was not sent in time. The
  // timeout applies to each of the two steps, so 500 ms can add up to about a second. The lock
  // ends after the first step, so that stop() need not wait for the second.
  std::optional<std::uint64_t> sendFrame(std::chrono::milliseconds timeout) EXCLUDES(mStartStopMutex) {
    std::optional<std::uint64_t> frameNumber;
    {
      MutexLock startStop(mStartStopMutex);
      if (mStreaming) frameNumber = mStreaming->produceNow(timeout);
    }
    if (!frameNumber || !mState.waitForFrameSent(*frameNumber, timeout)) return std::nullopt;
    return frameNumber;
  }

 private:
  ServerState mState;
  Scene mScene;
  FrameProducer mProducer;

  mutable ravlo::Mutex mStartStopMutex;  // also held while the threads start and stop
  std::unique_ptr<Admission> mAdmission GUARDED_BY(mStartStopMutex);
  std::unique_ptr<Streaming> mStreaming GUARDED_BY(mStartStopMutex);
  std::uint16_t mBoundPort GUARDED_BY(mStartStopMutex) = 0;
};

StreamServer::StreamServer(ServerOptions options) : mCore(std::make_unique<Core>(std::move(options))) {}
// Defined here because destroying the unique_ptr needs the complete Core type.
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
std::size_t StreamServer::streamingThreadsInUse() const { return mCore->streamingThreadsInUse(); }
std::optional<std::uint64_t> StreamServer::sendFrame(std::chrono::milliseconds timeout) {
  return mCore->sendFrame(timeout);
}

}  // namespace ravlo::streamserver
