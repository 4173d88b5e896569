#pragma once
// How long a device's calls of one kind took, for the summary of a run. One
// context makes the calls and records them into room made up front, so that
// recording allocates nothing; any thread may summarise meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "animhost/host.h"

namespace animhost {

class CallTimes {
 public:
  // Calls kept for the median; the longest counts them all.
  static constexpr std::size_t kKept = 1 << 17;

  // The calling context only.
  void Add(std::chrono::steady_clock::duration duration) {
    const float ms = std::chrono::duration<float, std::milli>(duration).count();
    if (ms > mLongestMs.load(std::memory_order_relaxed)) mLongestMs.store(ms, std::memory_order_relaxed);
    const std::size_t at = mCount.load(std::memory_order_relaxed);
    if (at < kKept) mMs[at] = ms;
    mCount.store(at + 1, std::memory_order_release);
  }

  CallTimesSummary Summarise() const {
    CallTimesSummary summary;
    const std::size_t count = mCount.load(std::memory_order_acquire);
    summary.calls = static_cast<long long>(count);
    summary.longestMs = mLongestMs.load(std::memory_order_relaxed);
    std::vector<float> kept(mMs.get(), mMs.get() + std::min(count, kKept));
    if (kept.empty()) return summary;
    std::sort(kept.begin(), kept.end());
    summary.medianMs = kept[kept.size() / 2];
    summary.p99Ms = kept[(kept.size() - 1) * 99 / 100];
    return summary;
  }

 private:
  std::unique_ptr<float[]> mMs = std::make_unique<float[]>(kKept);
  std::atomic<std::size_t> mCount{0};
  std::atomic<float> mLongestMs{0.0f};
};

}  // namespace animhost
