#pragma once
// Produces the frames: samples the scene, encodes each frame once per
// combination of kinds in use and hands the batch on. It runs on the frame
// thread (Streaming), which keeps the schedule.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "frame_batch.h"
#include "ravlo/streamserver/scene.h"
#include "ravlo/thread_safety.h"
#include "server_state.h"

namespace ravlo::streamserver {

class FrameProducer {
 public:
  using Deliver = std::function<void(const FrameBatch&)>;

  FrameProducer(ServerState& state, Scene& scene);
  FrameProducer(const FrameProducer&) = delete;
  FrameProducer& operator=(const FrameProducer&) = delete;

  // Encodes the scene's structure and publishes it; call before clients come.
  void publishStructure() EXCLUDES(mMutex);
  // Produces one frame and hands it to `deliver`, which must take its own
  // references to what it keeps; returns the frame's number. One at a time.
  std::uint64_t produce(const Deliver& deliver) EXCLUDES(mMutex);
  // Lets go of every buffer (the server stopped).
  void reset() EXCLUDES(mMutex);

 private:
  // A pooled buffer that no streaming thread still holds.
  std::shared_ptr<protocol::Bytes> freeBuffer() REQUIRES(mMutex);
  void encodeStructure() REQUIRES(mMutex);

  ServerState& mState;
  Scene& mScene;

  ravlo::Mutex mMutex;  // one frame at a time
  protocol::Frame mFrame GUARDED_BY(mMutex);
  protocol::Structure mStructure GUARDED_BY(mMutex);
  std::uint32_t mStructureId GUARDED_BY(mMutex) = 0;
  StructureMessage mStructureMessage GUARDED_BY(mMutex);
  std::vector<std::shared_ptr<protocol::Bytes>> mPool GUARDED_BY(mMutex);
  FrameBatch mBatch GUARDED_BY(mMutex);
  std::uint64_t mFrameNumber GUARDED_BY(mMutex) = 0;
  // Stream time of frame n: mRateStartSeconds + (n - mRateStartFrame) / mRateHz, so that it does
  // not drift by summing periods and each rate change starts where the last rate left off.
  double mRateHz GUARDED_BY(mMutex) = 0.0;
  double mRateStartSeconds GUARDED_BY(mMutex) = 0.0;
  std::uint64_t mRateStartFrame GUARDED_BY(mMutex) = 0;
};

}  // namespace ravlo::streamserver
