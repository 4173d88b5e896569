#pragma once
// A saved take as the view plays it: one frame at each time at which the
// take holds a key (its capture times), with every drawn point's position at
// that time; a value holds from its key to the next, and a model without
// keys stays where it is.
#include <string>
#include <vector>

#include "fbsdk/fbtake.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/status.h"
#include "view_structure.h"

namespace animhost::view {

// The most floats a take's frames may hold (1 GiB of positions).
inline constexpr std::size_t kMaxTakeFloats = std::size_t(1) << 28;

struct TakePlayback {
  std::string name;
  std::vector<double> times;     // seconds from the first frame
  double startSeconds = 0.0;     // the first frame's time on the take's timeline
  std::vector<float> positions;  // x, y, z per point per frame
};

// The structure of a scene for playback: a node's translation is value
// 2 * node, its rotation 2 * node + 1. Scene lock held.
ViewStructure BuildPlaybackStructure(const ORSDK2015::FBScene& scene, char up);

// The take's frames for the structure (scene lock held); fails, naming the
// take, when it holds more than kMaxTakeFloats.
ORSDK2015::host::Status BuildTakePlayback(const ORSDK2015::FBTake& take, const ViewStructure& structure,
                                          TakePlayback& playback);

// The frames as the page reads them (view_messages.h).
std::string TakePlaybackBytes(const TakePlayback& playback, const ViewStructure& structure);

}  // namespace animhost::view
