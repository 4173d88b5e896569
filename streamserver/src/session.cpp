/*
 * Drives one client connection through asynchronous handlers. Received bytes go from read to
 * consume, which passes complete messages to handle; replies go through queue to pump, which
 * writes one buffer at a time and continues from its own completion handler. Control messages go
 * out in order and ahead of the single waiting frame. The state moves from Streaming to Closed,
 * either directly or through Closing while a last error message is written. Both handlers hold a
 * shared pointer to the session and look at the state first, because the session may have been
 * closed while they waited.
 */
#include "session.h"

#include <boost/asio/write.hpp>

namespace ravlo::streamserver {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {
constexpr std::size_t kMaxControlQueue = 64;
constexpr std::chrono::milliseconds kErrorDeliveryTime{1000};

template <typename Message>
SharedBytes encodeShared(const Message& message) {
  auto bytes = std::make_shared<protocol::Bytes>();
  protocol::encode(message, *bytes);
  return bytes;
}

long long milliseconds(std::chrono::milliseconds d) { return static_cast<long long>(d.count()); }

// A client leaves by closing its socket; with frames still unread in its
// buffer the close comes as a reset, not as the end of the stream.
bool Left(const error_code& ec) { return ec == asio::error::eof || ec == asio::error::connection_reset; }

// Structure ids only grow; a batch may still carry the one before.
bool isNewer(std::uint32_t id, std::uint32_t than) { return static_cast<std::int32_t>(id - than) > 0; }
}  // namespace

Session::Session(asio::io_context& context, Handoff handoff, ServerState& state, SessionOwner& owner)
    : mSocket(context),
      mState(state),
      mOwner(owner),
      mPeer(std::move(handoff.peer)),
      mAddress(std::move(handoff.address)),
      mHello(std::move(handoff.hello)),
      mReader(state.options().limits, state.clientMessages(), state.maxBufferedPerClient(), &state.receiveBudget()),
      mFollowingBytes(std::move(handoff.followingBytes)) {
  error_code ec;
  mSocket.assign(handoff.ipv6 ? tcp::v6() : tcp::v4(), handoff.socket.get(), ec);
  if (ec) {
    mSessionState = State::Closed;  // the hand-off closes the descriptor
    return;
  }
  // Only after assign succeeded does mSocket own the descriptor; releasing it here keeps the
  // hand-off from closing it a second time.
  handoff.socket.release();
  mSocket.set_option(tcp::no_delay(true), ec);
  if (state.options().sendBufferBytes > 0)
    mSocket.set_option(asio::socket_base::send_buffer_size(state.options().sendBufferBytes), ec);
}

Session::~Session() { leaveStreaming(); }

void Session::start() {
  // The constructor failed. The slot was reserved before, so it is returned with `started` false,
  // as clientStarted has not run.
  if (mSessionState != State::Streaming) {
    mState.clientEnded(mAddress, false);
    mOwner.sessionClosed(*this);
    return;
  }
  mStarted = true;
  mState.clientStarted();
  mWantedKinds = mHello.dataKinds;
  protocol::Welcome welcome;
  welcome.frameRateHz = mState.frameRateHz();
  welcome.serverName = mState.options().serverName;
  queue(encodeShared(welcome));
  acknowledge();
  sendStructure(mState.structure());
  mState.log("client " + mPeer + " (" + printable(mHello.clientName) + ") connected");
  if (!mFollowingBytes.empty()) {
    // These bytes came before anything the socket still holds, so they are consumed before the
    // first read.
    const protocol::Bytes following = std::move(mFollowingBytes);
    if (auto s = consume(following); !s) return close(s.message(), true);
  }
  if (mSessionState == State::Streaming) read();
}

ClientStats Session::stats() const {
  return {mPeer, mLastAckedKinds, mFramesSent, mFramesDropped, mFirstFrameSent, mLastFrameSent};
}

std::string Session::framesText() const {
  std::string text = std::to_string(mFramesSent) + " frames sent";
  if (mFramesSent > 0) text += " (" + std::to_string(mFirstFrameSent) + " to " + std::to_string(mLastFrameSent) + ")";
  return text + ", " + std::to_string(mFramesDropped) + " dropped";
}

void Session::read() {
  mSocket.async_read_some(asio::buffer(mReadChunk), [self = shared_from_this()](const error_code& ec, std::size_t n) {
    if (self->mSessionState != State::Streaming) return;
    if (ec) return self->close(Left(ec) ? "left" : "connection lost: " + ec.message(), false);
    if (auto s = self->consume(std::span<const std::uint8_t>(self->mReadChunk).first(n)); !s)
      return self->close(s.message(), true);
    if (self->mSessionState == State::Streaming) self->read();
  });
}

Status Session::consume(std::span<const std::uint8_t> bytes) {
  RAVLO_TRY(mReader.append(bytes, Clock::now()));
  while (mSessionState == State::Streaming) {
    const auto message = mReader.take();
    if (!message) break;
    RAVLO_TRY(handle(*message));
  }
  return Status::success();
}

Status Session::handle(const protocol::MessageReader::Message& message) {
  const protocol::Limits& limits = mState.options().limits;
  switch (message.header.type) {
    case protocol::MessageType::SetDataKinds: {
      protocol::SetDataKinds request;
      RAVLO_TRY(protocol::decode(message.payload, limits, request));
      mWantedKinds = request.kinds;
      mLastSequence = request.sequence;
      acknowledge();
      return Status::success();
    }
    case protocol::MessageType::Heartbeat:
      return protocol::decodeHeartbeat(message.payload);
    case protocol::MessageType::Error: {
      protocol::ErrorMessage error;
      RAVLO_TRY(protocol::decode(message.payload, limits, error));
      return Status::failure("the client reported: " + printable(error.reason));
    }
    default:
      break;
  }
  return Status::failure(std::string("unexpected ") + protocol::messageTypeName(message.header.type) +
                         " from a client");
}

void Session::acknowledge() {
  const std::uint8_t kinds = mState.kindsFor(mWantedKinds);
  // Going from kinds 1 to 3 lowers the count for 1 and raises that for 3; the same kinds again
  // leave both alone. mAckedKinds is set before queue runs, because queue may close the session
  // and must then release the right count.
  if (mAckedKinds != kinds) {
    if (mAckedKinds) mState.kindsReleased(*mAckedKinds);
    mState.kindsTaken(kinds);
    mAckedKinds = kinds;
  }
  mLastAckedKinds = kinds;
  queue(encodeShared(protocol::DataKindsAck{mLastSequence, kinds}));
}

void Session::refreshKinds() {
  if (mSessionState == State::Streaming) acknowledge();
}

// After frame 5, an offer of frame 9 counts 6, 7 and 8 as three drops; a session's first offer
// counts none.
void Session::offer(const FrameBatch& batch) {
  if (mSessionState != State::Streaming) return;
  // Frames that never reached this session (its streaming thread fell
  // behind and skipped them) were not sent either.
  if (mLastOffered != 0 && batch.frameNumber > mLastOffered + 1) mFramesDropped += batch.frameNumber - mLastOffered - 1;
  if (batch.frameNumber > mLastOffered) mLastOffered = batch.frameNumber;
  if (batch.structure.id != mStructureId) {
    // The comparison is by signed difference, so ids may wrap: 1 is newer than 4294967295 by 2,
    // while 4 is older than 5.
    if (!isNewer(batch.structure.id, mStructureId)) return;  // made before this client's structure
    sendStructure(batch.structure);
  }
  if (!mAckedKinds) {
    ++mFramesDropped;
    return;
  }
  const SharedBytes& frame = batch.byKinds[*mAckedKinds];
  if (!frame) {
    ++mFramesDropped;  // its kinds changed after the frame was made; the next one has them
    return;
  }
  if (mPendingFrame) ++mFramesDropped;
  mPendingFrame = frame;
  mPendingFrameNumber = batch.frameNumber;
  pump();
}

void Session::sendStructure(const StructureMessage& structure) {
  if (!structure.bytes) return;
  mPendingFrame.reset();  // it refers to the old structure
  mStructureId = structure.id;
  queue(structure.bytes);
}

void Session::queue(SharedBytes message) {
  if (mSessionState == State::Closed) return;
  // Up to 64 messages wait behind the one in flight. No reason is sent, since it would have to
  // pass through the same blocked connection.
  if (mControl.size() >= kMaxControlQueue) return close("does not read what the server sends", false);
  mControl.push_back(std::move(message));
  pump();
}

void Session::pump() {
  // mInFlight doubles as the busy mark. Two async_write calls at once on a socket could mix their
  // bytes, and the pointer also keeps the buffer alive until the handler runs.
  if (mInFlight || mSessionState == State::Closed) return;
  if (!mControl.empty()) {
    mInFlight = std::move(mControl.front());
    mControl.pop_front();
    mInFlightIsFrame = false;
  } else if (mPendingFrame && mSessionState == State::Streaming) {
    mInFlight = std::move(mPendingFrame);
    mPendingFrame.reset();
    mInFlightIsFrame = true;
    // Copied, because offer may change mPendingFrameNumber during the write.
    mInFlightFrameNumber = mPendingFrameNumber;
  } else {
    // With nothing left to write, a closing session is done with its error message.
    if (mSessionState == State::Closing) finish();
    return;
  }
  mWriteStarted = Clock::now();
  asio::async_write(mSocket, asio::buffer(*mInFlight), [self = shared_from_this()](const error_code& ec, std::size_t) {
    if (self->mSessionState == State::Closed) return;
    if (ec) {
      if (self->mSessionState == State::Closing) return self->finish();
      return self->close(Left(ec) ? "left" : "connection lost: " + ec.message(), false);
    }
    if (self->mInFlightIsFrame) self->frameWritten(self->mInFlightFrameNumber);
    // Must come before pump, which does nothing while mInFlight is set.
    self->mInFlight.reset();
    self->mLastWrite = Clock::now();
    self->pump();
  });
}

void Session::frameWritten(std::uint64_t frameNumber) {
  ++mFramesSent;
  if (mFirstFrameSent == 0) mFirstFrameSent = frameNumber;
  mLastFrameSent = frameNumber;
}

void Session::check(Clock::time_point now) {
  const ServerOptions& options = mState.options();
  switch (mSessionState) {
    case State::Streaming:
      if (const auto since = mReader.incompleteSince(); since && now - *since > options.messageTimeout) {
        close("began a message and did not finish it within " + std::to_string(milliseconds(options.messageTimeout)) +
                  " ms",
              true);
      } else if (mInFlight && now - mWriteStarted > options.stallTimeout) {
        // Measured from the start of the write, so the whole buffer has to go out within
        // stallTimeout.
        close("took no data for " + std::to_string(milliseconds(options.stallTimeout)) + " ms", false);
      } else if (!mInFlight && mControl.empty() && !mPendingFrame && now - mLastWrite >= options.heartbeatPeriod) {
        auto bytes = std::make_shared<protocol::Bytes>();
        protocol::encodeHeartbeat(*bytes);
        queue(std::move(bytes));
      }
      break;
    case State::Closing:
      // A client that does not read its error message holds the socket for about a second, then is
      // cut off.
      if (now - mClosingSince > kErrorDeliveryTime) finish();
      break;
    case State::Closed:
      break;
  }
}

void Session::close(const std::string& reason, bool tellPeer) {
  if (mSessionState != State::Streaming) return;
  mState.log("client " + mPeer + (reason == "left" ? std::string(" left") : " dropped: " + reason) + "; " +
             framesText());
  // The slot and the kinds are freed now, without waiting for the error message to be delivered.
  leaveStreaming();
  if (!tellPeer) return finish();
  mSessionState = State::Closing;
  mClosingSince = Clock::now();
  // The message in flight must still complete, or the client could not find the start of the error
  // that follows it.
  mControl.clear();
  mPendingFrame.reset();
  mControl.push_back(encodeShared(protocol::ErrorMessage{reason}));
  pump();
}

// Clearing both marks makes a second call harmless: close, abort and the destructor may all come
// here for one session.
void Session::leaveStreaming() {
  if (mAckedKinds) mState.kindsReleased(*mAckedKinds);
  mAckedKinds.reset();
  if (mStarted) mState.clientEnded(mAddress, true);
  mStarted = false;
}

void Session::finish() {
  if (mSessionState == State::Closed) return;
  // Set before the socket closes, so that handlers cancelled by the close return at once, and a
  // second finish does not report to the owner again.
  mSessionState = State::Closed;
  error_code ignored;
  mSocket.shutdown(tcp::socket::shutdown_both, ignored);
  mSocket.close(ignored);
  mOwner.sessionClosed(*this);
}

// The owner is not told: StreamShard::stop calls this while it walks its sessions, after its
// thread has ended, and empties the list itself.
void Session::abort() {
  leaveStreaming();
  mSessionState = State::Closed;
  error_code ignored;
  mSocket.close(ignored);
}

}  // namespace ravlo::streamserver
