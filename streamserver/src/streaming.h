#pragma once
// The frame thread and the streaming threads of a running server.
//
// The first streaming thread is the frame thread: it keeps the frame
// schedule (absolute deadlines) on its own event loop, produces each frame
// and writes it to its own clients at once, with no hand-off and no wake-up
// between making a frame and sending it. Writes never block (a slow client's
// frame waits for its socket, never the thread). More streaming threads
// start only when the clients need them: a new client goes to the first
// thread that keeps up with one more (StreamShard::keepsUpWithOneMore), and
// when none does, the next thread starts, up to the limit; past it, to the
// thread with the fewest clients. A frame is handed only to the threads that
// have clients, so an idle thread is never woken for one.

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frame_producer.h"
#include "handoff.h"
#include "server_state.h"
#include "stream_shard.h"

namespace ravlo::streamserver {

class Streaming {
 public:
  // `maxThreads` (at least 1) counts the frame thread.
  Streaming(ServerState& state, FrameProducer& producer, std::size_t maxThreads);
  ~Streaming();  // stops
  Streaming(const Streaming&) = delete;
  Streaming& operator=(const Streaming&) = delete;

  // Starts the frame thread; paced, it produces frames at the frame rate.
  void start(bool paced);
  // Closes every client and ends the threads.
  void stop();

  // Admission thread: a client that said Hello.
  void adopt(Handoff handoff);

  // ---- any thread
  // Has the frame thread produce one frame now; its number, once produced
  // and handed on (nullopt after `timeout`, or when stopping).
  std::optional<std::uint64_t> produceNow(std::chrono::milliseconds timeout);
  void refreshKinds();
  std::vector<ClientStats> stats(std::chrono::milliseconds timeout);
  double cpuSeconds();
  // Streaming threads that serve clients now; at least 1, the frame thread.
  std::size_t threadsInUse() const;

 private:
  StreamShard& frameShard() { return *mShards.front(); }
  StreamShard& shardForNewClient();
  // ---- the frame thread
  void scheduleNext();
  std::uint64_t produce();
  void distribute(const FrameBatch& batch);

  ServerState& mState;
  FrameProducer& mProducer;
  const FrameProducer::Deliver mDistribute;
  // Made at construction, never changed until destruction.
  std::vector<std::unique_ptr<StreamShard>> mShards;
  // The frame thread only (made and destroyed while it does not run).
  std::optional<boost::asio::steady_timer> mFrameTimer;
  Clock::time_point mNextFrame;
};

}  // namespace ravlo::streamserver
