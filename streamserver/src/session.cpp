#include "session.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace ravlo::streamserver {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {
constexpr std::size_t kMaxControlQueue = 64;
constexpr std::chrono::milliseconds kErrorDeliveryTime{1000};

SharedBytes share(protocol::Bytes bytes) { return std::make_shared<const protocol::Bytes>(std::move(bytes)); }

template <typename Message>
SharedBytes encodeShared(const Message& message) {
  protocol::Bytes bytes;
  protocol::encode(message, bytes);
  return share(std::move(bytes));
}

long long milliseconds(std::chrono::milliseconds d) { return static_cast<long long>(d.count()); }

// A peer's text as it may go into a log line: no control characters.
std::string printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}
}  // namespace

Session::Session(tcp::socket socket, SessionHost& host) : mSocket(std::move(socket)), mHost(host) {
  error_code ec;
  const tcp::endpoint remote = mSocket.remote_endpoint(ec);
  mPeer = ec ? std::string("unknown peer") : remote.address().to_string() + ":" + std::to_string(remote.port());
  mSocket.set_option(tcp::no_delay(true), ec);
  if (host.options().sendBufferBytes > 0)
    mSocket.set_option(asio::socket_base::send_buffer_size(host.options().sendBufferBytes), ec);
}

void Session::start() { readHeader(); }

ClientStats Session::stats() const { return {mPeer, mAckedKinds, mFramesSent, mFramesDropped}; }

void Session::readHeader() {
  asio::async_read(mSocket, asio::buffer(mHeaderBytes), [self = shared_from_this()](const error_code& ec, std::size_t) {
    if (self->mState == State::Closing || self->mState == State::Closed) return;
    if (ec) return self->close(ec == asio::error::eof ? "left" : "connection lost: " + ec.message(), false);
    if (auto s = protocol::decodeHeader(self->mHeaderBytes, self->mHost.options().limits, self->mHeader); !s)
      return self->close(s.message(), true);
    self->mPayload.resize(self->mHeader.payloadBytes);
    if (self->mHeader.payloadBytes == 0) return self->dispatch();
    asio::async_read(self->mSocket, asio::buffer(self->mPayload), [self](const error_code& ec2, std::size_t) {
      if (self->mState == State::Closing || self->mState == State::Closed) return;
      if (ec2) return self->close("connection lost: " + ec2.message(), false);
      self->dispatch();
    });
  });
}

void Session::dispatch() {
  if (auto s = handle(); !s) return close(s.message(), true);
  if (mState == State::AwaitingHello || mState == State::Streaming) readHeader();
}

Status Session::handle() {
  const protocol::Payload payload(mPayload.data(), mPayload.size());
  const protocol::Limits& limits = mHost.options().limits;
  if (mState == State::AwaitingHello) {
    if (mHeader.type != protocol::MessageType::Hello)
      return Status::failure(std::string("expected Hello, got ") + protocol::messageTypeName(mHeader.type));
    return hello(payload);
  }
  switch (mHeader.type) {
    case protocol::MessageType::SetDataKinds: {
      protocol::SetDataKinds request;
      if (auto s = protocol::decode(payload, limits, request); !s) return s;
      mWantedKinds = request.kinds;
      mLastSequence = request.sequence;
      acknowledge();
      return Status::success();
    }
    case protocol::MessageType::Heartbeat:
      return protocol::decodeHeartbeat(payload);
    case protocol::MessageType::Error: {
      protocol::ErrorMessage error;
      if (auto s = protocol::decode(payload, limits, error); !s) return s;
      return Status::failure("the client reported: " + printable(error.reason));
    }
    default:
      break;
  }
  return Status::failure(std::string("unexpected ") + protocol::messageTypeName(mHeader.type) + " from a client");
}

Status Session::hello(protocol::Payload payload) {
  protocol::Hello request;
  if (auto s = protocol::decode(payload, mHost.options().limits, request); !s) return s;
  if (request.minVersion > protocol::kVersion || request.maxVersion < protocol::kVersion)
    return Status::failure("protocol versions " + std::to_string(request.minVersion) + " to " +
                           std::to_string(request.maxVersion) + " are not supported (this server speaks " +
                           std::to_string(protocol::kVersion) + ")");
  if (auto s = mHost.admit(*this); !s) return s;
  mState = State::Streaming;
  mWantedKinds = request.dataKinds;
  protocol::Welcome welcome;
  welcome.frameRateHz = mHost.frameRateHz();
  welcome.serverName = mHost.options().serverName;
  queue(encodeShared(welcome));
  acknowledge();
  queue(mHost.currentStructure());
  mHost.log("client " + mPeer + " (" + printable(request.clientName) + ") connected");
  return Status::success();
}

void Session::acknowledge() {
  mAckedKinds = mHost.kindsFor(mWantedKinds);
  queue(encodeShared(protocol::DataKindsAck{mLastSequence, mAckedKinds}));
}

void Session::refreshKinds() {
  if (mState == State::Streaming) acknowledge();
}

void Session::offerFrame(const SharedBytes& frame) {
  if (mState != State::Streaming) return;
  if (mPendingFrame) ++mFramesDropped;
  mPendingFrame = frame;
  pump();
}

void Session::sendStructure(const SharedBytes& structure) {
  if (mState != State::Streaming) return;
  mPendingFrame.reset();  // it refers to the old structure
  queue(structure);
}

void Session::queue(SharedBytes message) {
  if (mState == State::Closed) return;
  if (mControl.size() >= kMaxControlQueue) return close("does not read what the server sends", false);
  mControl.push_back(std::move(message));
  pump();
}

void Session::pump() {
  if (mInFlight || mState == State::Closed) return;
  if (!mControl.empty()) {
    mInFlight = std::move(mControl.front());
    mControl.pop_front();
    mInFlightIsFrame = false;
  } else if (mPendingFrame && mState == State::Streaming) {
    mInFlight = std::move(mPendingFrame);
    mPendingFrame.reset();
    mInFlightIsFrame = true;
  } else {
    if (mState == State::Closing) finish();
    return;
  }
  mWriteStarted = Clock::now();
  asio::async_write(mSocket, asio::buffer(*mInFlight), [self = shared_from_this()](const error_code& ec, std::size_t) {
    if (self->mState == State::Closed) return;
    if (ec) {
      if (self->mState == State::Closing) return self->finish();
      return self->close("connection lost: " + ec.message(), false);
    }
    if (self->mInFlightIsFrame) ++self->mFramesSent;
    self->mInFlight.reset();
    self->mLastWrite = Clock::now();
    self->pump();
  });
}

void Session::check(Clock::time_point now) {
  const ServerOptions& options = mHost.options();
  switch (mState) {
    case State::AwaitingHello:
      if (now - mCreated > options.handshakeTimeout)
        close("sent no Hello within " + std::to_string(milliseconds(options.handshakeTimeout)) + " ms", true);
      break;
    case State::Streaming:
      if (mInFlight && now - mWriteStarted > options.stallTimeout) {
        close("took no data for " + std::to_string(milliseconds(options.stallTimeout)) + " ms", false);
      } else if (!mInFlight && mControl.empty() && !mPendingFrame && now - mLastWrite >= options.heartbeatPeriod) {
        protocol::Bytes bytes;
        protocol::encodeHeartbeat(bytes);
        queue(share(std::move(bytes)));
      }
      break;
    case State::Closing:
      if (now - mClosingSince > kErrorDeliveryTime) finish();
      break;
    case State::Closed:
      break;
  }
}

void Session::close(const std::string& reason, bool tellPeer) {
  if (mState == State::Closing || mState == State::Closed) return;
  mHost.log("client " + mPeer + (reason == "left" ? std::string(" left") : " dropped: " + reason));
  if (!tellPeer) return finish();
  mState = State::Closing;
  mClosingSince = Clock::now();
  mControl.clear();
  mPendingFrame.reset();
  mControl.push_back(encodeShared(protocol::ErrorMessage{reason}));
  pump();
}

void Session::finish() {
  if (mState == State::Closed) return;
  mState = State::Closed;
  error_code ignored;
  mSocket.shutdown(tcp::socket::shutdown_both, ignored);
  mSocket.close(ignored);
  mHost.sessionClosed(*this);
}

void Session::abort() {
  mState = State::Closed;
  error_code ignored;
  mSocket.close(ignored);
}

}  // namespace ravlo::streamserver
