#pragma once
// Produces the frames: samples the scene, encodes each frame once per
// combination of kinds in use and hands the batch to the streaming threads.
// Paced, it runs on its own thread against absolute deadlines, so that no
// socket work and no slow client moves its schedule; unpaced, a caller
// produces frames one at a time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frame_batch.h"
#include "ravlo/streamserver/scene.h"
#include "server_state.h"

namespace ravlo::streamserver {

class FrameProducer {
 public:
  using Deliver = std::function<void(const FrameBatch&)>;

  FrameProducer(ServerState& state, Scene& scene);
  ~FrameProducer();  // stops
  FrameProducer(const FrameProducer&) = delete;
  FrameProducer& operator=(const FrameProducer&) = delete;

  // Encodes the scene's structure and publishes it; call before clients come.
  void publishStructure();
  // Frames go to `deliver` until stop(); paced starts the frame thread.
  void start(Deliver deliver, bool paced);
  void stop();
  // Produces one frame now (any thread, serialised with the frame thread); returns its number.
  std::uint64_t produce();
  double cpuSeconds();

 private:
  void run();
  // A pooled buffer that no streaming thread still holds.
  std::shared_ptr<protocol::Bytes> freeBuffer();

  ServerState& mState;
  Scene& mScene;

  std::mutex mRunMutex;  // guards mStopping
  std::condition_variable mStopChanged;
  bool mStopping = false;
  std::thread mThread;

  std::mutex mProduceMutex;  // one frame at a time; guards the members below
  Deliver mDeliver;
  protocol::Frame mFrame;
  protocol::Structure mStructure;
  std::uint32_t mStructureId = 0;
  StructureMessage mStructureMessage;
  std::vector<std::shared_ptr<protocol::Bytes>> mPool;
  FrameBatch mBatch;
  std::uint64_t mFrameNumber = 0;
  // Stream time of frame n: mRateStartSeconds + (n - mRateStartFrame) / mRateHz, so that it does
  // not drift by summing periods and each rate change starts where the last rate left off.
  double mRateHz = 0.0;
  double mRateStartSeconds = 0.0;
  std::uint64_t mRateStartFrame = 0;
};

}  // namespace ravlo::streamserver
