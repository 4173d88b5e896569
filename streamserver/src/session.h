#pragma once
// One client connection on the server: its handshake, what it asked for,
// and its writes. A session holds at most one frame waiting to be written;
// a newer frame replaces it, so a slow client gets the newest frame and never
// a backlog. Everything here runs on the server's network thread.

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "ravlo/protocol/codec.h"
#include "ravlo/streamserver/server.h"

namespace ravlo::streamserver {

using SharedBytes = std::shared_ptr<const protocol::Bytes>;
using Clock = std::chrono::steady_clock;

class Session;

// What a session needs of the server that owns it.
class SessionHost {
 public:
  virtual const ServerOptions& options() const = 0;
  // The kinds to acknowledge to a client that wants `wanted`.
  virtual std::uint8_t kindsFor(std::uint8_t wanted) const = 0;
  virtual double frameRateHz() const = 0;
  virtual SharedBytes currentStructure() const = 0;
  // A client finished its Hello: admitted (it streams from the next frame)
  // or refused with a reason.
  virtual Status admit(Session& session) = 0;
  virtual void sessionClosed(Session& session) = 0;
  void log(const std::string& line) const {
    if (options().log) options().log(line);
  }

 protected:
  ~SessionHost() = default;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(boost::asio::ip::tcp::socket socket, SessionHost& host);

  void start();
  bool streaming() const { return mState == State::Streaming; }
  const std::string& peer() const { return mPeer; }
  std::uint8_t acknowledgedKinds() const { return mAckedKinds; }
  ClientStats stats() const;

  // Offers the newest frame; replaces a frame still waiting.
  void offerFrame(const SharedBytes& frame);
  // A new structure goes out before any further frame.
  void sendStructure(const SharedBytes& structure);
  // The server's policy on kinds changed: acknowledge again.
  void refreshKinds();
  // Heartbeat, handshake and stall deadlines.
  void check(Clock::time_point now);
  // Ends the session; with `tellPeer` the reason is sent first.
  void close(const std::string& reason, bool tellPeer);
  // Closes the socket at once, without handlers (the server is stopping).
  void abort();

 private:
  enum class State { AwaitingHello, Streaming, Closing, Closed };

  void readHeader();
  void dispatch();
  Status handle();
  Status hello(protocol::Payload payload);
  void acknowledge();
  void queue(SharedBytes message);
  void pump();
  void finish();

  boost::asio::ip::tcp::socket mSocket;
  SessionHost& mHost;
  std::string mPeer;
  State mState = State::AwaitingHello;
  Clock::time_point mCreated = Clock::now();
  Clock::time_point mLastWrite = Clock::now();
  Clock::time_point mWriteStarted;
  Clock::time_point mClosingSince;

  std::uint8_t mWantedKinds = 0;
  std::uint8_t mAckedKinds = 0;
  std::uint32_t mLastSequence = 0;

  std::array<std::uint8_t, protocol::kHeaderBytes> mHeaderBytes{};
  protocol::Header mHeader;
  protocol::Bytes mPayload;

  std::deque<SharedBytes> mControl;  // must all go out, in order
  SharedBytes mPendingFrame;         // newest frame not yet written
  SharedBytes mInFlight;
  bool mInFlightIsFrame = false;
  std::uint64_t mFramesSent = 0;
  std::uint64_t mFramesDropped = 0;
};

}  // namespace ravlo::streamserver
