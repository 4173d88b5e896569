#include "ravlo/streamserver/server.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "session.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {
constexpr std::chrono::milliseconds kCheckPeriod{50};
constexpr std::chrono::milliseconds kAcceptRetry{100};
constexpr double kMinRateHz = 0.1;
constexpr double kMaxRateHz = 10000.0;
}  // namespace

class StreamServer::Core final : public SessionHost {
 public:
  explicit Core(ServerOptions options) : mOptions(std::move(options)), mRateHz(clampRate(mOptions.frameRateHz)) {}

  ~Core() { stop(); }

  // ---- SessionHost (network thread)

  const ServerOptions& options() const override { return mOptions; }
  std::uint8_t kindsFor(std::uint8_t wanted) const override {
    const int forced = mForcedKinds.load();
    return forced < 0 ? wanted : static_cast<std::uint8_t>(forced);
  }
  double frameRateHz() const override { return mRateHz.load(); }
  SharedBytes currentStructure() const override { return mStructureBytes; }
  Status admit(Session&) override {
    const std::size_t streaming = static_cast<std::size_t>(
        std::count_if(mSessions.begin(), mSessions.end(), [](const auto& s) { return s->streaming(); }));
    if (streaming >= mOptions.maxClients)
      return Status::failure("the server already serves its limit of " + std::to_string(mOptions.maxClients) +
                             " clients");
    setClientCount(streaming + 1);
    return Status::success();
  }
  void sessionClosed(Session& session) override {
    const bool listed = std::find_if(mSessions.begin(), mSessions.end(),
                                     [&](const auto& s) { return s.get() == &session; }) != mSessions.end();
    if (!listed) return;
    countClients();
    // Remove later: the session may be deep in its own handler.
    asio::post(*mContext,
               [this, raw = &session] { std::erase_if(mSessions, [raw](const auto& s) { return s.get() == raw; }); });
  }

  // ---- public API (any thread)

  Status start() {
    std::lock_guard startStop(mStartStopMutex);
    if (mThread.joinable()) return Status::success();
    error_code ec;
    const std::string host = mOptions.bindAddress == "localhost" ? "127.0.0.1" : mOptions.bindAddress;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) return Status::failure("'" + mOptions.bindAddress + "' is not an IP address to listen on");
    const std::uint16_t port = mBoundPort != 0 ? mBoundPort : mOptions.port;
    const std::string where = host + ":" + std::to_string(port);

    mContext = std::make_unique<asio::io_context>();
    mAcceptor = std::make_unique<tcp::acceptor>(*mContext);
    const tcp::endpoint endpoint(address, port);
    mAcceptor->open(endpoint.protocol(), ec);
    if (!ec) mAcceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) mAcceptor->bind(endpoint, ec);
    if (!ec) mAcceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      mAcceptor.reset();
      mContext.reset();
      if (ec == asio::error::access_denied)
        return Status::failure("cannot listen on " + where +
                               ": permission denied; ports below 1024 need privilege, choose another with --port");
      if (ec == asio::error::address_in_use)
        return Status::failure("cannot listen on " + where +
                               ": the port is in use (is another server running?); choose another with --port");
      return Status::failure("cannot listen on " + where + ": " + ec.message());
    }
    mBoundPort = mAcceptor->local_endpoint().port();

    mStructureBytes = encodeStructure();
    mTickTimer = std::make_unique<asio::steady_timer>(*mContext);
    mCheckTimer = std::make_unique<asio::steady_timer>(*mContext);
    mAcceptRetryTimer = std::make_unique<asio::steady_timer>(*mContext);
    accept();
    mNextTick = Clock::now();
    if (mOptions.paced) tick();
    check();
    {
      std::lock_guard lock(mMutex);
      mRunning = true;
    }
    mThread = std::thread([this] { mContext->run(); });
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", mRateHz.load());
    log("listening on " + host + ":" + std::to_string(mBoundPort) + " at " + rate + " Hz");
    return Status::success();
  }

  void stop() {
    std::lock_guard startStop(mStartStopMutex);
    if (!mThread.joinable()) return;
    mContext->stop();
    mThread.join();
    // The network thread is gone: tear down from here.
    for (const auto& session : mSessions) session->abort();
    mSessions.clear();
    error_code ignored;
    mAcceptor->close(ignored);
    mTickTimer.reset();
    mCheckTimer.reset();
    mAcceptRetryTimer.reset();
    mAcceptor.reset();
    mPool.clear();
    mStructureBytes.reset();
    mContext.reset();
    {
      std::lock_guard lock(mMutex);
      mRunning = false;
      mClientCount = 0;
    }
    mChanged.notify_all();
    log("stopped");
  }

  bool running() const {
    std::lock_guard lock(mMutex);
    return mRunning;
  }

  std::uint16_t port() const {
    std::lock_guard startStop(mStartStopMutex);
    return mBoundPort;
  }

  void setFrameRate(double hz) { mRateHz.store(clampRate(hz)); }

  void forceDataKinds(std::optional<std::uint8_t> kinds) {
    mForcedKinds.store(kinds ? static_cast<int>(*kinds & protocol::DataKind::All) : -1);
    std::lock_guard startStop(mStartStopMutex);
    if (mContext)
      asio::post(*mContext, [this] {
        for (const auto& session : mSessions) session->refreshKinds();
      });
  }

  std::uint64_t lastSentFrameNumber() const {
    std::lock_guard lock(mMutex);
    return mLastSentFrame;
  }

  bool waitForFrameSent(std::uint64_t frameNumber, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mLastSentFrame >= frameNumber; });
  }

  std::optional<std::uint64_t> waitForChangesSent(std::chrono::milliseconds timeout) const {
    const std::uint64_t revision = mScene.revision();
    std::unique_lock lock(mMutex);
    if (!mChanged.wait_for(lock, timeout, [&] { return mSentRevision >= revision; })) return std::nullopt;
    return mLastSentFrame;
  }

  std::size_t clientCount() const {
    std::lock_guard lock(mMutex);
    return mClientCount;
  }

  bool waitForClientCount(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mClientCount == count; });
  }

  std::vector<ClientStats> clientStats() {
    std::unique_lock startStop(mStartStopMutex);
    if (!mContext) return {};
    auto promise = std::make_shared<std::promise<std::vector<ClientStats>>>();
    auto future = promise->get_future();
    asio::post(*mContext, [this, promise] {
      std::vector<ClientStats> stats;
      for (const auto& session : mSessions)
        if (session->streaming()) stats.push_back(session->stats());
      promise->set_value(std::move(stats));
    });
    startStop.unlock();
    return waitFor(future, std::chrono::milliseconds(2000)).value_or(std::vector<ClientStats>{});
  }

  Scene& scene() { return mScene; }

  double networkThreadCpuSeconds() {
    std::lock_guard startStop(mStartStopMutex);
    if (!mThread.joinable()) return 0.0;
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(mThread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return 0.0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
  }

  std::optional<std::uint64_t> sendFrame(std::chrono::milliseconds timeout) {
    std::unique_lock startStop(mStartStopMutex);
    if (!mContext) return std::nullopt;
    auto promise = std::make_shared<std::promise<std::uint64_t>>();
    auto future = promise->get_future();
    asio::post(*mContext, [this, promise] {
      produceFrame();
      promise->set_value(mFrameNumber);
    });
    startStop.unlock();
    return waitFor(future, timeout);
  }

 private:
  // The value of a task posted to the network thread; nothing when it did not
  // run in time or the server stopped before it ran.
  template <typename T>
  static std::optional<T> waitFor(std::future<T>& future, std::chrono::milliseconds timeout) {
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    try {
      return future.get();
    } catch (const std::future_error&) {
      return std::nullopt;
    }
  }

  static double clampRate(double hz) { return std::clamp(hz, kMinRateHz, kMaxRateHz); }

  SharedBytes encodeStructure() {
    mSentStructureId = mScene.buildStructure(mStructure);
    auto bytes = std::make_shared<protocol::Bytes>();
    protocol::encode(mStructure, *bytes);
    return bytes;
  }

  void accept() {
    mAcceptor->async_accept([this](const error_code& ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        log("accepting a client failed: " + ec.message());
        mAcceptRetryTimer->expires_after(kAcceptRetry);
        mAcceptRetryTimer->async_wait([this](const error_code& e) {
          if (!e) accept();
        });
        return;
      }
      auto session = std::make_shared<Session>(std::move(socket), *this);
      mSessions.push_back(session);
      session->start();
      accept();
    });
  }

  void tick() {
    produceFrame();
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mRateHz.load()));
    mNextTick += period;
    const Clock::time_point now = Clock::now();
    if (mNextTick < now - period) mNextTick = now;  // fell far behind: do not burst to catch up
    mTickTimer->expires_at(mNextTick);
    mTickTimer->async_wait([this](const error_code& ec) {
      if (!ec) tick();
    });
  }

  // Samples the scene, encodes one buffer per combination of kinds in use and
  // offers it to every client.
  void produceFrame() {
    const double rate = mRateHz.load();
    const std::uint64_t frameNumber = ++mFrameNumber;
    const std::uint32_t previousStructure = mSentStructureId;
    const std::uint64_t revision =
        mScene.sample(frameNumber, mStreamSeconds, rate, mFrame, mSentStructureId, mStructure);
    mStreamSeconds += 1.0 / rate;
    mFrame.sendTimeNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();

    if (mFrame.structureId != previousStructure) {
      mSentStructureId = mFrame.structureId;
      auto bytes = std::make_shared<protocol::Bytes>();
      protocol::encode(mStructure, *bytes);
      mStructureBytes = std::move(bytes);
      for (const auto& session : mSessions) session->sendStructure(mStructureBytes);
    }
    std::array<SharedBytes, protocol::DataKind::All + 1> byKinds;
    for (const auto& session : mSessions) {
      if (!session->streaming()) continue;
      const std::uint8_t kinds = session->acknowledgedKinds();
      if (!byKinds[kinds]) {
        std::shared_ptr<protocol::Bytes> buffer = freeBuffer();
        protocol::encode(mFrame, kinds, *buffer);
        byKinds[kinds] = buffer;
      }
      session->offerFrame(byKinds[kinds]);
    }
    {
      std::lock_guard lock(mMutex);
      mLastSentFrame = frameNumber;
      mSentRevision = revision;
    }
    mChanged.notify_all();
  }

  // A buffer that no client still holds.
  std::shared_ptr<protocol::Bytes> freeBuffer() {
    for (const auto& buffer : mPool)
      if (buffer.use_count() == 1) return buffer;
    mPool.push_back(std::make_shared<protocol::Bytes>());
    return mPool.back();
  }

  void check() {
    const Clock::time_point now = Clock::now();
    // check() may close sessions, which edits mSessions later, never here.
    for (const auto& session : std::vector<std::shared_ptr<Session>>(mSessions)) session->check(now);
    if (mPool.size() > 4 * (mSessions.size() + 4))
      std::erase_if(mPool, [](const auto& b) { return b.use_count() == 1; });
    mCheckTimer->expires_after(kCheckPeriod);
    mCheckTimer->async_wait([this](const error_code& ec) {
      if (!ec) check();
    });
  }

  void countClients() {
    setClientCount(static_cast<std::size_t>(
        std::count_if(mSessions.begin(), mSessions.end(), [](const auto& s) { return s->streaming(); })));
  }

  void setClientCount(std::size_t count) {
    {
      std::lock_guard lock(mMutex);
      mClientCount = count;
    }
    mChanged.notify_all();
  }

  const ServerOptions mOptions;
  Scene mScene;
  std::atomic<double> mRateHz;
  std::atomic<int> mForcedKinds{-1};

  mutable std::mutex mStartStopMutex;  // guards the network objects' lifetime and mBoundPort
  std::unique_ptr<asio::io_context> mContext;
  std::thread mThread;
  std::uint16_t mBoundPort = 0;

  mutable std::mutex mMutex;  // guards the members below
  mutable std::condition_variable mChanged;
  bool mRunning = false;
  std::uint64_t mLastSentFrame = 0;
  std::uint64_t mSentRevision = 0;
  std::size_t mClientCount = 0;

  // Network thread only (and start()/stop() while it is not running).
  std::unique_ptr<tcp::acceptor> mAcceptor;
  std::unique_ptr<asio::steady_timer> mTickTimer;
  std::unique_ptr<asio::steady_timer> mCheckTimer;
  std::unique_ptr<asio::steady_timer> mAcceptRetryTimer;
  std::vector<std::shared_ptr<Session>> mSessions;
  std::vector<std::shared_ptr<protocol::Bytes>> mPool;
  SharedBytes mStructureBytes;
  protocol::Structure mStructure;
  std::uint32_t mSentStructureId = 0;
  protocol::Frame mFrame;
  std::uint64_t mFrameNumber = 0;
  double mStreamSeconds = 0.0;
  Clock::time_point mNextTick;
};

StreamServer::StreamServer(ServerOptions options) : mCore(std::make_unique<Core>(std::move(options))) {}
StreamServer::~StreamServer() = default;
Status StreamServer::start() { return mCore->start(); }
void StreamServer::stop() { mCore->stop(); }
bool StreamServer::running() const { return mCore->running(); }
std::uint16_t StreamServer::port() const { return mCore->port(); }
Scene& StreamServer::scene() { return mCore->scene(); }
void StreamServer::setFrameRate(double frameRateHz) { mCore->setFrameRate(frameRateHz); }
void StreamServer::forceDataKinds(std::optional<std::uint8_t> kinds) { mCore->forceDataKinds(kinds); }
std::uint64_t StreamServer::lastSentFrameNumber() const { return mCore->lastSentFrameNumber(); }
bool StreamServer::waitForFrameSent(std::uint64_t frameNumber, std::chrono::milliseconds timeout) const {
  return mCore->waitForFrameSent(frameNumber, timeout);
}
std::optional<std::uint64_t> StreamServer::waitForChangesSent(std::chrono::milliseconds timeout) const {
  return mCore->waitForChangesSent(timeout);
}
std::size_t StreamServer::clientCount() const { return mCore->clientCount(); }
bool StreamServer::waitForClientCount(std::size_t count, std::chrono::milliseconds timeout) const {
  return mCore->waitForClientCount(count, timeout);
}
std::vector<ClientStats> StreamServer::clientStats() const { return mCore->clientStats(); }
double StreamServer::networkThreadCpuSeconds() const { return mCore->networkThreadCpuSeconds(); }
std::optional<std::uint64_t> StreamServer::sendFrame(std::chrono::milliseconds timeout) {
  return mCore->sendFrame(timeout);
}

}  // namespace ravlo::streamserver
