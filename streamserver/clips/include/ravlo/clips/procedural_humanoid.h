#pragma once
// A built-in walking humanoid, so that the server streams a plausible subject
// with no files at all.
//
// The subject walks a circle around its own spot in the room and the clip
// loops without a jump: 21 segments (root "Pelvis"; spine, neck, head,
// shoulders, arms, hands, legs, feet, toes), 39 markers in a common full-body
// layout (LFHD, RFHD, C7, CLAV, LSHO, LELB, LASI, LKNE, LANK, LTOE, ...) and
// a few unlabelled points circling beside it. Native frame, millimetres.

#include <cstddef>
#include <string>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {

inline constexpr std::size_t kProceduralUnlabeledCount = 4;
inline constexpr double kProceduralMinRateHz = 1.0;
inline constexpr double kProceduralMaxRateHz = 2000.0;
inline constexpr std::size_t kProceduralMaxUnlabeled = 1000;

// Builds the humanoid for `subject` sampled at `frameRateHz` (1 to 2000).
// `variant` makes subjects differ: each variant walks its own circle in its
// own 4 m square of the room (four squares to a row along +X, rows along +Y,
// so no two variants overlap), with its own stride time, circle radius,
// direction, start phase and body size (variant 0: 1.78 m tall).
// The clip lasts five to nine seconds whatever the rate.
// Fails only for a rate or unlabelled count out of range.
ClipResult makeProceduralHumanoid(const std::string& subject, double frameRateHz, unsigned variant = 0,
                                  std::size_t unlabeledCount = kProceduralUnlabeledCount);

}  // namespace ravlo::clips
