#pragma once
// Cold-cache runs: what a live host does between two frames (other work)
// leaves little of a pass's data in the caches. Writing a buffer larger than
// the last-level cache evicts it.
#include <cstddef>
#include <vector>

namespace ravlo::bench {

inline void EvictCaches() {
  static std::vector<unsigned char> buffer(64u << 20);
  static unsigned char round = 0;
  ++round;
  for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = round;
}

}  // namespace ravlo::bench
