#pragma once
// One live connection to a server: the socket, the receive thread and the
// newest received frame. Created by Client::Connect and shared by the client's
// two sides: its link side closes it (Disconnect, the next Connect), and its
// frame side may hold it a little longer, until its next GetFrame. No Boost
// type leaves this file pair's .cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "RavloDataStreamSDK/Results.h"
#include "endpoint.h"
#include "frame_buffer.h"
#include "frame_structure.h"
#include "ravlo/thread_safety.h"

namespace RavloDataStreamSDK::CPP::detail {

class Connection {
 public:
  // Connects and completes the handshake (Welcome, acknowledgement and first
  // structure received) within `budget`, unless `cancelled` (may be empty)
  // turns true first. On failure returns null and fills `code` and `reason`.
  // Every complete frame also goes to `buffer`, which numbers the frames in
  // their order of arrival.
  static std::unique_ptr<Connection> Open(const HostAndPort& target, std::uint8_t wantedKinds,
                                          std::shared_ptr<FrameBuffer> buffer, std::chrono::milliseconds budget,
                                          const std::function<bool()>& cancelled, Result::Enum& code,
                                          std::string& reason);
  ~Connection();  // closes, unless Close() did

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Any thread.
  bool Alive() const { return mAlive.load(std::memory_order_acquire); }
  std::uint8_t AcknowledgedKinds() const { return mAckedKinds.load(std::memory_order_acquire); }
  double FrameRateHz() const { return mFrameRateHz; }
  std::uint64_t DroppedFrames() const { return mDroppedFrames.load(std::memory_order_relaxed); }
  // Why the connection ended; empty while alive.
  std::string FailureReason() const EXCLUDES(mMutex);

  // Stops the receive thread and closes the socket; Alive() turns false. The
  // frames and answers already received stay readable. One thread at a time.
  void Close();

  // One thread at a time (the client's link side): sends the wanted kinds and
  // waits up to `timeout` for the server to acknowledge them.
  Result::Enum RequestKinds(std::uint8_t kinds, std::chrono::milliseconds timeout) EXCLUDES(mMutex);

  // One thread at a time (the client's frame side): swaps the newest frame
  // into `current` when it is newer. Allocates nothing: the two frames trade
  // their buffers.
  bool TakeLatest(ReceivedFrame& current) EXCLUDES(mMutex);

  // How long the receive side waits for any message before it gives up.
  static constexpr std::chrono::milliseconds kSilenceTimeout{1000};

 private:
  class Io;
  Connection();

  // Called on the receive thread (or the opening thread during the handshake).
  void Publish(ReceivedFrame& back) EXCLUDES(mMutex);
  void Acknowledge(std::uint32_t sequence, std::uint8_t kinds) EXCLUDES(mMutex);
  void Fail(std::string reason) EXCLUDES(mMutex);

  std::unique_ptr<Io> mIo;
  std::shared_ptr<FrameBuffer> mBuffer;
  std::atomic<bool> mAlive{false};
  std::atomic<std::uint8_t> mAckedKinds{0};
  std::atomic<std::uint64_t> mDroppedFrames{0};
  double mFrameRateHz = 0.0;  // set during the handshake, then constant

  mutable ravlo::Mutex mMutex;
  ravlo::CondVar mAckChanged;
  std::uint32_t mAckSequence GUARDED_BY(mMutex) = 0;
  std::uint32_t mRequestSequence GUARDED_BY(mMutex) = 0;  // requestKinds only
  ReceivedFrame mLatest GUARDED_BY(mMutex);
  std::string mFailure GUARDED_BY(mMutex);
};

}  // namespace RavloDataStreamSDK::CPP::detail
