/*
 * Takes in connections on one event-loop thread, reads each until a complete Hello has arrived,
 * and passes the raw socket on to the streaming side. After listen() and start(), accepted sockets
 * become PendingConnection objects held in mPending in arrival order; each reads itself and
 * reports back through admitted() or dropped(), which both take it off the list. A repeating timer
 * ends those that wait too long. The list needs no lock, because once the thread runs only its
 * handlers touch it, and stop() joins the thread before clearing what is left.
 */
#include "admission.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "ravlo/protocol/message_reader.h"
#include "thread_cpu.h"

namespace ravlo::streamserver {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {
// An overdue connection is noticed at the next tick, so a 5000 ms handshake timeout ends it
// roughly 5000 to 5050 ms after it was accepted.
constexpr std::chrono::milliseconds kCheckPeriod{50};
constexpr std::chrono::milliseconds kAcceptRetry{100};
constexpr std::chrono::milliseconds kOutOfDescriptorsRetry{20};
// Bounds one pass of refuseWaiting(), so that a long backlog cannot keep the loop from its timers
// and reads.
constexpr int kMaxRefusedPerRound = 64;

long long milliseconds(std::chrono::milliseconds d) { return static_cast<long long>(d.count()); }

// "address:port", with an IPv6 address in brackets, as a client names an endpoint.
std::string endpointText(const asio::ip::address& address, std::uint16_t port) {
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(port);
}

protocol::Bytes errorBytes(const std::string& reason) {
  protocol::Bytes bytes;
  protocol::encode(protocol::ErrorMessage{reason}, bytes);
  return bytes;
}

// The result holds a negative descriptor when the open fails; accepted() and refuseWaiting() test
// for that.
UniqueFd openReserve() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }
}  // namespace

// A connection that has not said Hello yet.
class PendingConnection : public std::enable_shared_from_this<PendingConnection> {
 public:
  PendingConnection(tcp::socket socket, Admission& admission)
      : mSocket(std::move(socket)),
        mAdmission(admission),
        mReader(admission.state().options().limits, admission.state().clientMessages(),
                admission.state().maxBufferedPerClient(), &admission.state().receiveBudget()) {
    error_code ec;
    // Looked up now and kept as text, since the endpoint can no longer be asked for once the
    // socket is closed or released.
    const tcp::endpoint remote = mSocket.remote_endpoint(ec);
    mPeer = ec ? std::string("unknown peer") : endpointText(remote.address(), remote.port());
    mAddress = ec ? std::string("unknown") : peerAddress(remote.address());
    mIpv6 = !ec && remote.address().is_v6();
  }

  void start() { read(); }

  // Tells the peer why, when its socket can take it at once, and closes.
  void refuse(const std::string& reason) {
    // Whichever ending comes first sets mDone. Closing the socket completes an outstanding read
    // with an error, and its handler then returns at once instead of logging and dropping a second
    // time.
    if (mDone) return;
    mDone = true;
    mAdmission.state().log("client " + mPeer + " dropped: " + reason);
    error_code ec;
    // Non-blocking, so that a peer with a full receive window cannot hold up the admission thread;
    // the send's error is ignored because the connection closes either way.
    mSocket.non_blocking(true, ec);
    const protocol::Bytes error = errorBytes(reason);
    mSocket.send(asio::buffer(error), 0, ec);
    mSocket.shutdown(tcp::socket::shutdown_both, ec);
    mSocket.close(ec);
    // Erases the list's reference to this object. Callers must hold their own shared_ptr across
    // refuse(), as the read handler, the copied list in check() and evictOldest() do.
    mAdmission.dropped(*this);
  }

  void check(Clock::time_point now) {
    const auto timeout = mAdmission.state().options().handshakeTimeout;
    if (now - mCreated > timeout) refuse("sent no Hello within " + std::to_string(milliseconds(timeout)) + " ms");
  }

  // Closes at once, without telling (the server is stopping).
  void abort() {
    // Leaves mPending alone, because stop() is iterating over it when it calls this.
    mDone = true;
    error_code ignored;
    mSocket.close(ignored);
  }

 private:
  void read() {
    // The captured shared_ptr keeps the object, and with it mChunk, alive until the read
    // completes, even if the list has dropped it meanwhile.
    mSocket.async_read_some(asio::buffer(mChunk), [self = shared_from_this()](const error_code& ec, std::size_t n) {
      if (self->mDone) return;
      if (ec) {
        self->mDone = true;
        self->mAdmission.state().log("client " + self->mPeer +
                                     (ec == asio::error::eof ? std::string(" left before its Hello")
                                                             : " dropped: connection lost: " + ec.message()));
        error_code ignored;
        self->mSocket.close(ignored);
        return self->mAdmission.dropped(*self);
      }
      self->received(n);
    });
  }

  void received(std::size_t n) {
    if (auto s = mReader.append(std::span<const std::uint8_t>(mChunk).first(n), Clock::now()); !s)
      return refuse(s.message());
    // A Hello may arrive in several pieces; until the reader has a whole message, another read is
    // started.
    const auto message = mReader.take();
    if (!message) return read();
    if (message->header.type != protocol::MessageType::Hello)
      return refuse(std::string("expected Hello, got ") + protocol::messageTypeName(message->header.type));
    ServerState& state = mAdmission.state();
    Handoff handoff;
    if (auto s = protocol::decode(message->payload, state.options().limits, handoff.hello); !s)
      return refuse(s.message());
    const protocol::Hello& hello = handoff.hello;
    // The client's range must include this server's version: if kVersion were 3, a range of 2 to 4
    // would pass, while 1 to 2 and 4 to 5 would be refused.
    if (hello.minVersion > protocol::kVersion || hello.maxVersion < protocol::kVersion)
      return refuse("protocol versions " + std::to_string(hello.minVersion) + " to " +
                    std::to_string(hello.maxVersion) + " are not supported (this server speaks " +
                    std::to_string(protocol::kVersion) + ")");
    // Claims the client's place while mSocket can still carry a refusal. From here on, a failure
    // must give the place back through clientEnded().
    if (const auto full = state.reserveClient(mAddress)) return refuse(*full);
    // Bytes sent right behind the Hello are already out of the kernel, so they are copied for the
    // next owner before this reader goes away.
    const auto following = mReader.untaken();
    handoff.followingBytes.assign(following.begin(), following.end());
    error_code ec;
    // Detaches the descriptor from this event loop without closing it; the UniqueFd in the handoff
    // then owns it.
    const int fd = mSocket.release(ec);
    if (ec) {
      state.clientEnded(mAddress, false);
      return refuse("the server could not take the connection on: " + ec.message());
    }
    mDone = true;
    handoff.socket = UniqueFd(fd);
    handoff.ipv6 = mIpv6;
    handoff.peer = mPeer;
    handoff.address = mAddress;
    mAdmission.admitted(*this, std::move(handoff));
  }

  tcp::socket mSocket;
  Admission& mAdmission;
  std::string mPeer;
  std::string mAddress;
  bool mIpv6 = false;
  Clock::time_point mCreated = Clock::now();
  bool mDone = false;
  std::array<std::uint8_t, kReadChunkBytes> mChunk{};
  protocol::MessageReader mReader;
};

Admission::Admission(ServerState& state, HandOn handOn)
    : mState(state),
      mHandOn(std::move(handOn)),
      mWork(mContext.get_executor()),
      mAcceptor(mContext),
      mCheckTimer(mContext),
      mRetryTimer(mContext) {}

Admission::~Admission() { stop(); }

Status Admission::listen(const asio::ip::address& address, std::uint16_t port) {
  const std::string where = endpointText(address, port);
  const tcp::endpoint endpoint(address, port);
  error_code ec;
  // Each step runs only while ec is clear, so the first failure is the one reported.
  mAcceptor.open(endpoint.protocol(), ec);
  if (!ec) mAcceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) mAcceptor.bind(endpoint, ec);
  if (!ec) mAcceptor.listen(asio::socket_base::max_listen_connections, ec);
  // The accept4() loop in refuseWaiting() relies on this: with an empty backlog it gets an error
  // and ends instead of blocking.
  if (!ec) mAcceptor.non_blocking(true, ec);
  if (ec) {
    error_code ignored;
    mAcceptor.close(ignored);
    if (ec == asio::error::access_denied)
      return Status::failure("cannot listen on " + where +
                             ": permission denied; ports below 1024 need privilege, choose another with --port");
    if (ec == asio::error::address_in_use)
      return Status::failure("cannot listen on " + where +
                             ": the port is in use (is another server running?); choose another with --port");
    return Status::failure("cannot listen on " + where + ": " + ec.message());
  }
  // Read back from the socket, since a requested port 0 makes the kernel choose one.
  mPort = mAcceptor.local_endpoint(ec).port();
  mWhere = endpointText(address, mPort);
  mReserve = openReserve();
  return Status::success();
}

void Admission::start() {
  // The first accept and timer are set up before the thread exists, so they cannot race with its
  // handlers.
  accept();
  check();
  mThread = std::thread([this] { mContext.run(); });
}

void Admission::stop() {
  // Not joinable when never started or already stopped, which lets the destructor call stop()
  // again.
  if (mThread.joinable()) {
    mContext.stop();
    mThread.join();
  }
  for (const auto& connection : mPending) connection->abort();
  mPending.clear();
  error_code ignored;
  mAcceptor.close(ignored);
}

double Admission::cpuSeconds() { return threadCpuSeconds(mThread); }

void Admission::accept() {
  mAcceptor.async_accept([this](const error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    // The first code is the process's own descriptor limit, ENFILE the system-wide one; both are
    // handled alike.
    if (ec == asio::error::no_descriptors || ec == error_code(ENFILE, boost::system::system_category()))
      return outOfDescriptors();
    if (ec) {
      mState.log("accepting a client failed: " + ec.message());
      mRetryTimer.expires_after(kAcceptRetry);
      mRetryTimer.async_wait([this](const error_code& e) {
        if (!e) accept();
      });
      return;
    }
    accepted(std::move(socket));
    accept();
  });
}

void Admission::accepted(tcp::socket socket) {
  if (mOutOfDescriptors) {
    mOutOfDescriptors = false;
    mState.log("accepting connections again (" + std::to_string(mRefused) +
               " refused while no file descriptor was left)");
    mRefused = 0;
  }
  // Reopening can fail while descriptors are short, so it is tried again with each accepted
  // connection.
  if (mReserve.get() < 0) mReserve = openReserve();
  // Evicting before adding keeps the list at its limit: with 16 waiting, the 17th pushes out the
  // front one. A limit of 0 acts as 1.
  if (mPending.size() >= std::max<std::size_t>(1, mState.options().maxPendingConnections))
    evictOldest("had not said Hello when more connections arrived; the server keeps only " +
                std::to_string(mState.options().maxPendingConnections) + " waiting");
  auto connection = std::make_shared<PendingConnection>(std::move(socket), *this);
  mPending.push_back(connection);
  connection->start();
}

void Admission::outOfDescriptors() {
  if (!mOutOfDescriptors) {
    mOutOfDescriptors = true;
    mState.log("out of file descriptors with " + std::to_string(mState.clientCount()) + " clients and " +
               std::to_string(mPending.size()) +
               " connections waiting for their Hello; refusing new ones until some close");
  }
  if (!mPending.empty()) {
    // A stranger that has not said Hello makes room for the newcomer.
    evictOldest("had not said Hello when the server ran out of file descriptors");
    // The eviction has just closed a socket, so accepting again at once has a descriptor to use.
    return accept();
  }
  refuseWaiting();
  // The pause prevents a busy loop, as an accept with connections still queued would fail again
  // immediately.
  mRetryTimer.expires_after(kOutOfDescriptorsRetry);
  mRetryTimer.async_wait([this](const error_code& e) {
    if (!e) accept();
  });
}

void Admission::refuseWaiting() {
  if (mReserve.get() < 0) return;
  // The reserve makes room for one connection at a time: taken, told, closed.
  mReserve.reset();
  static const protocol::Bytes error =
      errorBytes("the server has no file descriptor left for another connection; try again later");
  for (int i = 0; i < kMaxRefusedPerRound; ++i) {
    // Closed at the end of each pass, so the one freed descriptor serves the whole loop.
    const UniqueFd connection(::accept4(mAcceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection.get() < 0) break;
    (void)::send(connection.get(), error.data(), error.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ++mRefused;
  }
  mReserve = openReserve();
}

void Admission::evictOldest(const std::string& reason) {
  if (mPending.empty()) return;
  // A copy, not a reference: refuse() erases the front element while the connection is still in
  // use.
  const std::shared_ptr<PendingConnection> oldest = mPending.front();
  oldest->refuse(reason);
}

void Admission::admitted(PendingConnection& connection, Handoff handoff) {
  forget(connection);
  mHandOn(std::move(handoff));
}

void Admission::dropped(PendingConnection& connection) { forget(connection); }

void Admission::forget(PendingConnection& connection) {
  const auto it = std::find_if(mPending.begin(), mPending.end(), [&](const auto& c) { return c.get() == &connection; });
  if (it != mPending.end()) mPending.erase(it);
}

void Admission::check() {
  const Clock::time_point now = Clock::now();
  // check() may drop connections, which edits mPending: walk a copy.
  for (const auto& connection : std::vector<std::shared_ptr<PendingConnection>>(mPending.begin(), mPending.end()))
    connection->check(now);
  mCheckTimer.expires_after(kCheckPeriod);
  mCheckTimer.async_wait([this](const error_code& ec) {
    if (!ec) check();
  });
}

}  // namespace ravlo::streamserver
