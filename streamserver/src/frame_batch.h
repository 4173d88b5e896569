#pragma once
// One produced frame as the streaming threads receive it: encoded once per
// combination of data kinds that some client takes, with the structure it
// belongs to.

#include <array>
#include <cstdint>

#include "server_state.h"

namespace ravlo::streamserver {

struct FrameBatch {
  std::uint64_t frameNumber = 0;
  std::uint64_t revision = 0;  // of the scene the frame was sampled from
  StructureMessage structure;
  // By acknowledged kinds; empty for a combination nobody took when the frame was made.
  std::array<SharedBytes, kKindCombinations> byKinds;
};

}  // namespace ravlo::streamserver
