/*
 * Turns the scene into encoded batches for the streaming threads. Under one mutex, produce() works
 * out the frame's stream time, samples the scene, encodes the result once per combination of kinds
 * in use and passes the batch to the callback. The bytes lie in pooled shared buffers that come
 * back into use once their receivers drop them. The structure is encoded apart from the frames,
 * and again when a sampled frame carries a new structure id.
 */
#include "frame_producer.h"

namespace ravlo::streamserver {

FrameProducer::FrameProducer(ServerState& state, Scene& scene) : mState(state), mScene(scene) {}

void FrameProducer::publishStructure() {
  MutexLock lock(mMutex);
  mStructureId = mScene.buildStructure(mStructure);
  encodeStructure();
}

void FrameProducer::encodeStructure() {
  auto bytes = std::make_shared<protocol::Bytes>();
  protocol::encode(mStructure, *bytes);
  mStructureMessage = {mStructureId, std::move(bytes)};
  mState.setStructure(mStructureMessage);
}

void FrameProducer::reset() {
  MutexLock lock(mMutex);
  mBatch = {};
  mPool.clear();
}

std::uint64_t FrameProducer::produce(const Deliver& deliver) {
  MutexLock lock(mMutex);
  const double rate = mState.frameRateHz();
  const std::uint64_t frameNumber = ++mFrameNumber;
  // Frames 1 to 200 at 100 Hz cover 0 to 1.99 s. A change to 50 Hz seen at frame 201 moves the
  // start to 2.0 s and frame 200, so frame 201 falls at 2.0 s and frame 202 at 2.02 s.
  if (rate != mRateHz) {
    if (mRateHz > 0.0) mRateStartSeconds += static_cast<double>(frameNumber - 1 - mRateStartFrame) / mRateHz;
    mRateStartFrame = frameNumber - 1;
    mRateHz = rate;
  }
  const double seconds = mRateStartSeconds + static_cast<double>(frameNumber - 1 - mRateStartFrame) / rate;
  const std::uint64_t revision = mScene.sample(frameNumber, seconds, rate, mFrame, mStructureId, mStructure);
  mFrame.sendTimeNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

  // sample() has already refilled mStructure when the ids differ, so only the encoding is left.
  if (mFrame.structureId != mStructureId) {
    mStructureId = mFrame.structureId;
    encodeStructure();
  }
  mBatch.frameNumber = frameNumber;
  mBatch.revision = revision;
  mBatch.structure = mStructureMessage;
  for (std::size_t kinds = 0; kinds < kKindCombinations; ++kinds) {
    mBatch.byKinds[kinds].reset();
    if (!mState.kindsInUse(static_cast<std::uint8_t>(kinds))) continue;
    std::shared_ptr<protocol::Bytes> buffer = freeBuffer();
    protocol::encode(mFrame, static_cast<std::uint8_t>(kinds), *buffer);
    mBatch.byKinds[kinds] = std::move(buffer);
  }
  deliver(mBatch);
  // The streaming threads hold their own references now.
  for (SharedBytes& bytes : mBatch.byKinds) bytes.reset();
  return frameNumber;
}

std::shared_ptr<protocol::Bytes> FrameProducer::freeBuffer() {
  for (const auto& buffer : mPool) {
    // The copy is an acquiring read-modify-write of the use count: when it
    // shows no other holder, their reads of the buffer happened before ours.
    const std::shared_ptr<protocol::Bytes> probe = buffer;
    // The two holders are the pool and the probe itself.
    if (probe.use_count() == 2) return buffer;
  }
  constexpr std::size_t kMaxPooled = 64;
  // The limit is soft: buffers still held elsewhere stay, so the pool can grow past 64.
  if (mPool.size() >= kMaxPooled) std::erase_if(mPool, [](const auto& b) { return b.use_count() == 1; });
  mPool.push_back(std::make_shared<protocol::Bytes>());
  return mPool.back();
}

}  // namespace ravlo::streamserver
