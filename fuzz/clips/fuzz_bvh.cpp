// Fuzz target: the BVH reader, with small limits so that a case stays quick.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clip_invariants.h"
#include "ravlo/clips/bvh_reader.h"
#include "ravlo/clips/derived_markers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravlo::clips;
  BvhOptions options;
  options.maxJoints = 200;
  options.maxPoses = 200'000;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ClipResult result = readBvh(text, "fuzz.bvh", "Fuzz", options);
  fuzzing::checkClip(result);
  if (result.ok()) {
    fuzzing::require(!deriveMarkers(result.clip, jointMarkerLayout(result.clip)));
    fuzzing::checkClip(result);
  }
  return 0;
}
