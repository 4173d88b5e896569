// Fuzz target: the C3D reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "clip_invariants.h"
#include "ravlo/clips/c3d_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravlo::clips;
  const std::span<const std::uint8_t> bytes(data, size);
  fuzzing::checkClip(readC3d(bytes, "fuzz.c3d", "Fuzz"));
  // The same bytes are read again with Y up, so one input covers both option sets; a well-formed
  // refusal passes in either.
  C3dOptions yUp;
  yUp.upAxis = C3dUpAxis::kY;
  fuzzing::checkClip(readC3d(bytes, "fuzz.c3d", "Fuzz", yUp));
  return 0;
}
