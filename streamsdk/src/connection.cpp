/*
 * Keeps one TCP link to the server. Open resolves, connects and shakes hands on the calling
 * thread, then gives the same io_context to a receive thread. There a chain of reads decodes each
 * message, matches frames to the newest structure, and hands them to the shared FrameBuffer and to
 * the latest-frame slot. Other threads meet it through state under mMutex, atomics and posted
 * work. The first failure ends the link, keeps its reason and wakes whoever waits for an
 * acknowledgement.
 */
#include "connection.h"

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <functional>
#include <thread>

#include "ravlo/protocol/codec.h"

namespace RavloDataStreamSDK::CPP::detail {

namespace asio = boost::asio;
namespace protocol = ravlo::protocol;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {
// A silence is noticed up to one period after the timeout has passed.
constexpr std::chrono::milliseconds kWatchPeriod{100};
constexpr std::chrono::milliseconds kCancelPollPeriod{20};
constexpr const char* kClientName = "RavloMoBuStreamData";
}  // namespace

// The Asio side of a connection. Its handlers run on the thread that opens
// the connection until the handshake is done, then on the receive thread.
class Connection::Io {
 public:
  explicit Io(Connection& owner) : mOwner(owner), mSocket(mContext), mTimer(mContext), mResolver(mContext) {}

  Connection& mOwner;
  // Declared before the socket, timer and resolver, which are bound to it and must be destroyed
  // first.
  asio::io_context mContext;
  tcp::socket mSocket;
  asio::steady_timer mTimer;
  tcp::resolver mResolver;
  std::thread mThread;

  protocol::Limits mLimits;
  std::array<std::uint8_t, protocol::kHeaderBytes> mHeaderBytes{};
  protocol::Header mHeader;
  protocol::Bytes mPayload;
  std::shared_ptr<const FrameStructure> mStructure;
  // The frame being decoded. Publish swaps it with the latest one, so the buffers of older frames
  // are reused.
  ReceivedFrame mBack;
  std::uint64_t mLastFrameNumber = 0;
  // The front message is the one being written and must stay in place until its write completes.
  std::deque<protocol::Bytes> mWrites;
  Clock::time_point mLastMessage = Clock::now();

  bool mWelcomed = false;
  bool mAcknowledged = false;
  bool mFailed = false;

  // A Welcome, an acknowledgement of the data kinds and a first structure are all needed, in
  // whatever order the last two arrive.
  bool HandshakeDone() const { return mWelcomed && mAcknowledged && mStructure != nullptr; }

  // Reads the header, then the payload, then calls Dispatch, which starts the next read. Only one
  // read is pending at a time, so the header and payload buffers can be reused.
  void ReadHeader() {
    asio::async_read(mSocket, asio::buffer(mHeaderBytes), [this](const error_code& ec, std::size_t) {
      if (ec) return Lost(ec);
      if (auto s = protocol::decodeHeader(mHeaderBytes, mLimits, mHeader); !s) return Fail(s.message());
      mPayload.resize(mHeader.payloadBytes);
      // A message without payload goes straight on to Dispatch.
      if (mHeader.payloadBytes == 0) return Dispatch();
      asio::async_read(mSocket, asio::buffer(mPayload), [this](const error_code& ec2, std::size_t) {
        if (ec2) return Lost(ec2);
        Dispatch();
      });
    });
  }

  void Dispatch() {
    // Any complete message counts as a sign of life for Watch, heartbeats included.
    mLastMessage = Clock::now();
    if (auto s = Handle(); !s) return Fail(s.message());
    if (!mFailed) ReadHeader();
  }

  protocol::Status Handle() {
    const protocol::Payload payload(mPayload.data(), mPayload.size());
    // Until the Welcome has come, only it or an Error is accepted.
    if (!mWelcomed && mHeader.type != protocol::MessageType::Welcome && mHeader.type != protocol::MessageType::Error)
      return protocol::Status::failure(std::string("expected Welcome, got ") + protocol::messageTypeName(mHeader.type));
    switch (mHeader.type) {
      case protocol::MessageType::Welcome: {
        if (mWelcomed) return protocol::Status::failure("a second Welcome");
        protocol::Welcome welcome;
        if (auto s = protocol::decode(payload, mLimits, welcome); !s) return s;
        mOwner.mFrameRateHz = welcome.frameRateHz;
        mWelcomed = true;
        return protocol::Status::success();
      }
      case protocol::MessageType::Error: {
        protocol::ErrorMessage error;
        if (auto s = protocol::decode(payload, mLimits, error); !s) return s;
        return protocol::Status::failure("the server closed the connection: " + error.reason);
      }
      case protocol::MessageType::DataKindsAck: {
        protocol::DataKindsAck ack;
        if (auto s = protocol::decode(payload, mLimits, ack); !s) return s;
        mAcknowledged = true;
        mOwner.Acknowledge(ack.sequence, ack.kinds);
        return protocol::Status::success();
      }
      case protocol::MessageType::Structure: {
        // Earlier frames hold their own reference to the structure they came with, so replacing it
        // here does not change them.
        return FrameStructure::Build(payload, mLimits, mStructure);
      }
      case protocol::MessageType::Frame:
        return HandleFrame(payload);
      case protocol::MessageType::Heartbeat:
        return protocol::decodeHeartbeat(payload);
      case protocol::MessageType::Hello:
      case protocol::MessageType::SetDataKinds:
        break;
    }
    return protocol::Status::failure(std::string("unexpected ") + protocol::messageTypeName(mHeader.type) +
                                     " from the server");
  }

  protocol::Status HandleFrame(protocol::Payload payload) {
    protocol::Frame& values = mBack.values;
    if (auto s = protocol::decode(payload, mLimits, values); !s) return s;
    // From frame 10 to frame 13, two are counted as dropped. The first frame counts none, and a
    // number that does not rise neither adds to the count nor lowers the mark.
    if (mLastFrameNumber != 0 && values.frameNumber > mLastFrameNumber + 1)
      mOwner.mDroppedFrames.fetch_add(values.frameNumber - mLastFrameNumber - 1, std::memory_order_relaxed);
    if (values.frameNumber > mLastFrameNumber) mLastFrameNumber = values.frameNumber;
    // A frame encoded before the newest structure arrived: skip it.
    if (!mStructure || values.structureId != mStructure->Id()) return protocol::Status::success();
    // The client indexes segment values by the structure's places without checking again, so a
    // count that differs must end the link here.
    if ((values.kinds & protocol::DataKind::Segments) && values.segments.size() != mStructure->SegmentTotal())
      return protocol::Status::failure("Frame: " + std::to_string(values.segments.size()) +
                                       " segment values for a structure of " +
                                       std::to_string(mStructure->SegmentTotal()) + " segments");
    if ((values.kinds & protocol::DataKind::Markers) && values.markers.size() != mStructure->MarkerTotal())
      return protocol::Status::failure("Frame: " + std::to_string(values.markers.size()) +
                                       " marker values for a structure of " +
                                       std::to_string(mStructure->MarkerTotal()) + " markers");
    mBack.structure = mStructure;
    mBack.sequence = mOwner.mBuffer->NextSequence();
    // Push has to come before Publish: the swap in Publish leaves an older frame in mBack.
    mOwner.mBuffer->Push(mBack);
    mOwner.Publish(mBack);
    return protocol::Status::success();
  }

  void Send(protocol::Bytes message) {
    mWrites.push_back(std::move(message));
    // A size of 1 means that no write was under way. Otherwise the handler of the running write
    // picks the message up, so two writes never overlap on the socket.
    if (mWrites.size() == 1) WriteNext();
  }

  void WriteNext() {
    asio::async_write(mSocket, asio::buffer(mWrites.front()), [this](const error_code& ec, std::size_t) {
      if (ec) return Lost(ec);
      mWrites.pop_front();
      if (!mWrites.empty()) WriteNext();
    });
  }

  void Watch() {
    mTimer.expires_after(kWatchPeriod);
    mTimer.async_wait([this](const error_code& ec) {
      if (ec || mFailed) return;
      if (Clock::now() - mLastMessage > kSilenceTimeout) return Fail("no message from the server for a second");
      Watch();
    });
  }

  void Lost(const error_code& ec) {
    // This error comes from our own closing of the socket, which has its reason already.
    if (ec == asio::error::operation_aborted) return;
    Fail(ec == asio::error::eof ? std::string("the server closed the connection") : "connection lost: " + ec.message());
  }

  void Fail(std::string reason) {
    // Closing the socket and timer makes their pending handlers complete with an error. The flag,
    // set first, keeps the first reason and stops Dispatch from reading on.
    if (mFailed) return;
    mFailed = true;
    error_code ignored;
    mSocket.close(ignored);
    mTimer.cancel();
    mOwner.Fail(std::move(reason));
  }

  // Runs handlers on this thread until `done` holds, the deadline passes or
  // the opener cancels (looked at every kCancelPollPeriod).
  template <typename Predicate>
  bool RunUntil(Clock::time_point deadline, Predicate done) {
    // A context that ran out of work between two phases counts as stopped.
    if (mContext.stopped()) mContext.restart();
    // Runs one handler at a time, so the condition is tested after each. A slice that ends early
    // without work just leads to the next look at the cancel function.
    while (!done()) {
      if (mCancelled && (*mCancelled)()) {
        mCancelledNow = true;
        return false;
      }
      const Clock::time_point until = std::min(deadline, Clock::now() + kCancelPollPeriod);
      // Nothing ran: out of work (the context stopped), or time is up.
      if (mContext.run_one_until(until) == 0 && (mContext.stopped() || Clock::now() >= deadline)) return done();
    }
    return true;
  }

  const std::function<bool()>* mCancelled = nullptr;  // during open only
  bool mCancelledNow = false;
};

Connection::Connection() = default;

Connection::~Connection() { Close(); }

// Stops the context and joins the thread before touching the socket, which the thread may be using
// until then. A second call finds nothing to join. The reason given here is kept only if no
// earlier failure left one.
void Connection::Close() {
  if (!mIo) return;
  mIo->mContext.stop();
  if (mIo->mThread.joinable()) mIo->mThread.join();
  error_code ignored;
  mIo->mSocket.close(ignored);
  Fail("the connection was closed by the client");
}

std::unique_ptr<Connection> Connection::Open(const HostAndPort& target, std::uint8_t wantedKinds,
                                             std::shared_ptr<FrameBuffer> buffer, std::chrono::milliseconds budget,
                                             const std::function<bool()>& cancelled, Result::Enum& code,
                                             std::string& reason) {
  // One deadline for all phases: if resolving takes 300 of 1000 ms, connecting and the handshake
  // share the remaining 700.
  const Clock::time_point deadline = Clock::now() + budget;
  std::unique_ptr<Connection> connection(new Connection());
  connection->mBuffer = std::move(buffer);
  connection->mIo = std::make_unique<Io>(*connection);
  Io& io = *connection->mIo;
  if (cancelled) io.mCancelled = &cancelled;
  const auto cancel = [&]() -> std::unique_ptr<Connection> {
    code = Result::ConnectionFailed;
    reason = "connecting was cancelled";
    return nullptr;
  };
  const std::string where = target.host + ":" + std::to_string(target.port);

  error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address(target.host, ec), target.port);
  // Not a numeric address, so it has to be resolved; a numeric one skips this step.
  if (ec) {
    bool resolved = false;
    error_code resolveError;
    // The handler refers to locals of this function. It runs only inside RunUntil; if Open returns
    // early, the context is destroyed without running it.
    io.mResolver.async_resolve(target.host, std::to_string(target.port),
                               [&](const error_code& e, const tcp::resolver::results_type& results) {
                                 resolveError = e;
                                 if (!e && !results.empty()) endpoint = results.begin()->endpoint();
                                 resolved = true;
                               });
    if (!io.RunUntil(deadline, [&] { return resolved; }) || resolveError) {
      io.mResolver.cancel();
      if (io.mCancelledNow) return cancel();
      code = Result::InvalidHostName;
      reason = "cannot resolve host '" + target.host + "'";
      return nullptr;
    }
  }

  bool connected = false;
  error_code connectError;
  io.mSocket.async_connect(endpoint, [&](const error_code& e) {
    connectError = e;
    connected = true;
  });
  if (!io.RunUntil(deadline, [&] { return connected; }) || connectError) {
    if (io.mCancelledNow) return cancel();
    code = Result::ConnectionFailed;
    // A connect that completed with an error is told apart from one that was still pending at the
    // deadline.
    reason = connected ? "cannot connect to " + where + ": " + connectError.message()
                       : "no answer from " + where + " in time";
    return nullptr;
  }
  io.mSocket.set_option(tcp::no_delay(true), ec);

  protocol::Hello hello;
  hello.dataKinds = wantedKinds;
  hello.clientName = kClientName;
  protocol::Bytes bytes;
  protocol::encode(hello, bytes);
  io.Send(std::move(bytes));
  // Starts the chain of reads that later goes on in the receive thread.
  io.ReadHeader();
  if (!io.RunUntil(deadline, [&] { return io.HandshakeDone() || io.mFailed; }) || io.mFailed) {
    if (io.mCancelledNow) return cancel();
    code = Result::ConnectionFailed;
    reason = io.mFailed ? connection->FailureReason() : "no handshake from " + where + " in time";
    return nullptr;
  }
  // It points at the caller's function, which need not outlive this call.
  io.mCancelled = nullptr;
  // Set before the thread starts, so that a failure the thread reports cannot be overwritten with
  // true.
  connection->mAlive.store(true, std::memory_order_release);
  io.mLastMessage = Clock::now();
  io.Watch();
  io.mThread = std::thread([&io] { io.mContext.run(); });
  code = Result::Success;
  return connection;
}

std::string Connection::FailureReason() const {
  const ravlo::MutexLock lock(mMutex);
  return mFailure;
}

// Sends the full set of kinds and waits until it is acknowledged, the link fails or the time is
// up. After a timeout a late answer still updates the acknowledged kinds.
Result::Enum Connection::RequestKinds(std::uint8_t kinds, std::chrono::milliseconds timeout) {
  if (!Alive()) return Result::NotConnected;
  std::uint32_t sequence = 0;
  {
    const ravlo::MutexLock lock(mMutex);
    sequence = ++mRequestSequence;
  }
  protocol::Bytes bytes;
  protocol::encode(protocol::SetDataKinds{sequence, kinds}, bytes);
  // The write queue belongs to the receive thread, so the message is posted there instead of sent
  // from here.
  asio::post(mIo->mContext, [io = mIo.get(), message = std::move(bytes)]() mutable {
    if (!io->mFailed) io->Send(std::move(message));
  });
  const auto deadline = Clock::now() + timeout;
  const ravlo::MutexLock lock(mMutex);
  // An acknowledgement of a later request counts too: 5 also answers 4. The loop tests again after
  // each wake-up, since a wake-up alone proves nothing.
  while (mAckSequence < sequence && Alive() && mAckChanged.WaitUntil(mMutex, deadline)) {
  }
  const bool answered = mAckSequence >= sequence;
  if (!Alive()) return Result::NotConnected;
  return answered ? Result::Success : Result::ServerNotResponding;
}

// Swaps only for a newer frame. With 5 current and 8 latest, 8 becomes current and 5 goes into the
// slot, so the next call returns false until something above 8 is published.
bool Connection::TakeLatest(ReceivedFrame& current) {
  const ravlo::MutexLock lock(mMutex);
  if (mLatest.sequence <= current.sequence) return false;
  std::swap(current, mLatest);
  return true;
}

// Replaces the latest frame whether or not it was taken, so a slow reader skips frames. Swapping
// keeps the time under the lock short.
void Connection::Publish(ReceivedFrame& back) {
  const ravlo::MutexLock lock(mMutex);
  std::swap(mLatest, back);
}

void Connection::Acknowledge(std::uint32_t sequence, std::uint8_t kinds) {
  {
    const ravlo::MutexLock lock(mMutex);
    mAckedKinds.store(kinds, std::memory_order_release);
    if (sequence > mAckSequence) mAckSequence = sequence;
  }
  mAckChanged.NotifyAll();
}

void Connection::Fail(std::string reason) {
  {
    const ravlo::MutexLock lock(mMutex);
    if (mFailure.empty()) mFailure = std::move(reason);
    // Stored under mMutex, so that RequestKinds cannot see the link alive and then start waiting
    // after the notification has passed.
    mAlive.store(false, std::memory_order_release);
  }
  mAckChanged.NotifyAll();
}

}  // namespace RavloDataStreamSDK::CPP::detail
