#pragma once
// Reads a BVH motion file (hierarchy and motion) into a MotionClip.
//
// Conversion: BVH files are Y up with the character facing +Z, so file axes
// (X, Y, Z) become native (Y, Z, X): file +Z is forward (native +X), file +X
// is left (native +Y), file +Y is up (native +Z). This is a rotation, so
// handedness and rotation angles are kept.
//
// Channels: any count from 0 to 6 per joint, in any order and mix. Rotation
// channels compose in the order listed (the first listed is the outermost);
// position channels add to the joint's OFFSET, whatever their place in the
// list. End Sites are not segments; they become MotionClip::endSites.
//
// Units: `scaleToMillimetres` is the number of millimetres per file unit. The
// default (kBvhAutoScale) picks it from the rest skeleton's largest extent:
// of millimetres, centimetres, inches, the 1/0.45-inch unit of CMU-derived
// skeletons and metres, the one that makes the skeleton closest to 1.7 m
// tall. The choice is told in ClipResult::notes; pass a factor to override.
//
// Frame rate: 1 / Frame Time, snapped to a whole number of hertz when it is
// within 0.01 % of one (0.008333 s is 120 Hz written with six decimals).
//
// Frame rows: a row with too few or too many values is an error. A file with
// fewer rows than "Frames:" announces is read as far as it goes (a cut-off
// copy still loops well) and a note says how many frames were read; more
// rows than announced is an error, since then no count can be trusted.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {

inline constexpr double kBvhAutoScale = 0.0;

struct BvhOptions {
  double scaleToMillimetres = kBvhAutoScale;  // millimetres per file unit; kBvhAutoScale picks one
  std::size_t maxJoints = 1024;               // ROOTs and JOINTs, End Sites not counted
  std::size_t maxPoses = 8'000'000;           // frames x joints (about 450 MB of poses)
};

// Reads BVH text. `sourceName` names the file in errors; `subject` becomes the clip's subject.
ClipResult readBvh(std::string_view text, const std::string& sourceName, const std::string& subject,
                   const BvhOptions& options = {});

// Reads a BVH file; errors name the path as given.
ClipResult readBvhFile(const std::filesystem::path& path, const std::string& subject, const BvhOptions& options = {});

}  // namespace ravlo::clips
