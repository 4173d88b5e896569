#pragma once
// One client past its Hello, on the streaming thread that serves it: what it
// asked for, what it sends, and the writes towards it. A session holds at
// most one frame waiting to be written; a newer frame replaces it, so a slow
// client gets the newest frame and never a backlog. Everything here runs on
// its streaming thread.

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "frame_batch.h"
#include "handoff.h"
#include "ravlo/protocol/message_reader.h"
#include "server_state.h"

namespace ravlo::streamserver {

class Session;

// The streaming thread that owns sessions.
class SessionOwner {
 public:
  virtual void sessionClosed(Session& session) = 0;

 protected:
  ~SessionOwner() = default;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Fails (and closes the connection) only when the descriptor cannot be taken on.
  Session(boost::asio::io_context& context, Handoff handoff, ServerState& state, SessionOwner& owner);
  ~Session();

  // Welcome, acknowledgement and structure, then what came after the Hello, then reads.
  void start();
  const std::string& peer() const { return mPeer; }
  bool streaming() const { return mSessionState == State::Streaming; }
  ClientStats stats() const;

  // The newest frame; replaces a frame still waiting.
  void offer(const FrameBatch& batch);
  // The server's policy on kinds changed: acknowledge again.
  void refreshKinds();
  // Heartbeat and the deadlines of messages, writes and closing.
  void check(Clock::time_point now);
  // Ends the session; with `tellPeer` the reason is sent first.
  void close(const std::string& reason, bool tellPeer);
  // Closes the socket at once, without handlers (the server is stopping).
  void abort();

 private:
  enum class State { Streaming, Closing, Closed };

  void read();
  Status consume(std::span<const std::uint8_t> bytes);
  Status handle(const protocol::MessageReader::Message& message);
  void acknowledge();
  void sendStructure(const StructureMessage& structure);
  void queue(SharedBytes message);
  void pump();
  void leaveStreaming();
  void frameWritten(std::uint64_t frameNumber);
  // "N frames sent (first to last), M dropped", for the log.
  std::string framesText() const;
  void finish();

  boost::asio::ip::tcp::socket mSocket;
  ServerState& mState;
  SessionOwner& mOwner;
  std::string mPeer;
  std::string mAddress;  // what its client slot counts under
  State mSessionState = State::Streaming;
  bool mStarted = false;
  protocol::Hello mHello;
  Clock::time_point mLastWrite = Clock::now();
  Clock::time_point mWriteStarted;
  Clock::time_point mClosingSince;

  std::uint8_t mWantedKinds = 0;
  std::optional<std::uint8_t> mAckedKinds;  // set while it counts as taking those kinds
  std::uint8_t mLastAckedKinds = 0;
  std::uint32_t mLastSequence = 0;
  std::uint32_t mStructureId = 0;  // of the last structure queued

  std::array<std::uint8_t, kReadChunkBytes> mReadChunk{};
  protocol::MessageReader mReader;
  protocol::Bytes mFollowingBytes;

  std::deque<SharedBytes> mControl;  // must all go out, in order
  SharedBytes mPendingFrame;         // newest frame not yet written
  std::uint64_t mPendingFrameNumber = 0;
  SharedBytes mInFlight;
  bool mInFlightIsFrame = false;
  std::uint64_t mInFlightFrameNumber = 0;
  std::uint64_t mFramesSent = 0;
  std::uint64_t mFramesDropped = 0;
  std::uint64_t mLastOffered = 0;  // number of the newest frame offered
  std::uint64_t mFirstFrameSent = 0;
  std::uint64_t mLastFrameSent = 0;
};

}  // namespace ravlo::streamserver
