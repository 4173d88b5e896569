/*
 * Makes one frame per call of produce(): samples the scene, publishes a changed structure, encodes
 * the frame into pooled buffers and passes the batch to the deliver callback. When paced, run()
 * calls it on its own thread against a moving deadline and sleeps on mStopChanged between frames.
 * mRunMutex covers the stop flag and mProduceMutex the frame state; the two are taken one after
 * the other, never nested.
 */
#include "frame_producer.h"

#include "thread_cpu.h"

namespace ravlo::streamserver {

namespace {
constexpr std::chrono::milliseconds kMostCaughtUp{100};
}  // namespace

FrameProducer::FrameProducer(ServerState& state, Scene& scene) : mState(state), mScene(scene) {}

FrameProducer::~FrameProducer() { stop(); }

void FrameProducer::publishStructure() {
  std::lock_guard lock(mProduceMutex);
  mStructureId = mScene.buildStructure(mStructure);
  auto bytes = std::make_shared<protocol::Bytes>();
  protocol::encode(mStructure, *bytes);
  mStructureMessage = {mStructureId, std::move(bytes)};
  mState.setStructure(mStructureMessage);
}

void FrameProducer::start(Deliver deliver, bool paced) {
  {
    std::lock_guard lock(mProduceMutex);
    mDeliver = std::move(deliver);
  }
  std::lock_guard lock(mRunMutex);
  mStopping = false;
  if (paced) mThread = std::thread([this] { run(); });
}

void FrameProducer::stop() {
  {
    std::lock_guard lock(mRunMutex);
    mStopping = true;
  }
  mStopChanged.notify_all();
  // The join comes before mProduceMutex is taken: the thread may be about to enter produce(),
  // which needs that mutex, and holding it here would make the join wait for ever.
  if (mThread.joinable()) mThread.join();
  std::lock_guard lock(mProduceMutex);
  mDeliver = nullptr;
  mBatch = {};
  mPool.clear();
}

double FrameProducer::cpuSeconds() { return threadCpuSeconds(mThread); }

void FrameProducer::run() {
  Clock::time_point next = Clock::now();
  std::unique_lock lock(mRunMutex);
  while (!mStopping) {
    lock.unlock();
    produce();
    lock.lock();
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mState.frameRateHz()));
    next += period;
    // A late wake-up is made up for at once, so that the rate holds; after a
    // long stall (the process stopped, say) the schedule starts afresh
    // instead of bursting out everything missed.
    const Clock::time_point now = Clock::now();
    // At 100 Hz, being 30 ms behind makes wait_until() return at once and the missed frames follow
    // back to back; being 250 ms behind moves next to now.
    if (next < now - kMostCaughtUp) next = now;
    mStopChanged.wait_until(lock, next, [this] { return mStopping; });
  }
}

std::uint64_t FrameProducer::produce() {
  std::lock_guard lock(mProduceMutex);
  const double rate = mState.frameRateHz();
  const std::uint64_t frameNumber = ++mFrameNumber;
  // Stream time stays continuous across a change. At 100 Hz from the start, frame 100 is at 99 /
  // 100 = 0.99 s. If frame 101 sees 200 Hz, the start moves to 100 / 100 = 1.0 s, which is its
  // time, and frame 102 gets 1.0 + 1 / 200 = 1.005 s.
  if (rate != mRateHz) {
    if (mRateHz > 0.0) mRateStartSeconds += static_cast<double>(frameNumber - 1 - mRateStartFrame) / mRateHz;
    mRateStartFrame = frameNumber - 1;
    mRateHz = rate;
  }
  const double seconds = mRateStartSeconds + static_cast<double>(frameNumber - 1 - mRateStartFrame) / rate;
  const std::uint64_t revision = mScene.sample(frameNumber, seconds, rate, mFrame, mStructureId, mStructure);
  mFrame.sendTimeNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

  if (mFrame.structureId != mStructureId) {
    mStructureId = mFrame.structureId;
    // A new buffer each time, since holders of earlier batches may still be reading the old bytes.
    auto bytes = std::make_shared<protocol::Bytes>();
    protocol::encode(mStructure, *bytes);
    mStructureMessage = {mStructureId, std::move(bytes)};
    mState.setStructure(mStructureMessage);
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
  if (mDeliver) mDeliver(mBatch);
  // The streaming threads hold their own references now.
  for (SharedBytes& bytes : mBatch.byKinds) bytes.reset();
  return frameNumber;
}

std::shared_ptr<protocol::Bytes> FrameProducer::freeBuffer() {
  for (const auto& buffer : mPool) {
    // The copy is an acquiring read-modify-write of the use count: when it
    // shows no other holder, their reads of the buffer happened before ours.
    const std::shared_ptr<protocol::Bytes> probe = buffer;
    // A count of 2 is the pool's pointer plus probe; a streaming thread that still holds the
    // buffer makes it 3 or more.
    if (probe.use_count() == 2) return buffer;
  }
  constexpr std::size_t kMaxPooled = 64;
  if (mPool.size() >= kMaxPooled) std::erase_if(mPool, [](const auto& b) { return b.use_count() == 1; });
  mPool.push_back(std::make_shared<protocol::Bytes>());
  return mPool.back();
}

}  // namespace ravlo::streamserver
