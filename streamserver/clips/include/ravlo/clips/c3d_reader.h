#pragma once
// Reads the 3D points of a C3D file into a marker-only MotionClip.
//
// Read: the header, the parameter section (POINT:USED, SCALE, RATE, UNITS,
// DATA_START, FRAMES, LABELS and LABELS2, LABELS3, ...), float (negative
// scale) and integer point data, processor types Intel (84), DEC (85, VAX
// floats) and MIPS (86, big-endian). Analog samples that follow the points of
// each frame are skipped. Parameters win over the header where both exist,
// except that the larger of the two frame counts is taken.
//
// Samples: a negative residual marks the point occluded in that frame (so do
// coordinates that are not finite). Units mm, cm and m become millimetres;
// an unknown unit is taken as millimetres with a note.
//
// Axes: the file's axes are taken as the native ones (Z up, which most
// systems write); C3dUpAxis::kY turns a Y-up file the way BVH files are turned
// (file X, Y, Z become native Y, Z, X).
//
// Labels: "Subject:Marker" gives subject and marker. When every label of the
// file shares one prefix before its first "_" (Skeleton_Hip1, Skeleton_RFoot2,
// ...), that prefix is the subject and the rest the marker; otherwise labels
// without a colon stay whole under `defaultSubject`. Empty labels and
// labels starting with "*" become unlabelled points. A repeated name within a
// subject gets "_2", "_3", ... with a note.
//
// Frames: a file whose header announces more frames than its data holds is
// read as far as complete frames go, with a note saying how many were read.
// Every count, offset and size is checked against the file's size first;
// errors name the file, the byte offset or the parameter, and the reason.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {

enum class C3dUpAxis { kZ, kY };

struct C3dOptions {
  C3dUpAxis upAxis = C3dUpAxis::kZ;
};

// `sourceName` names the file in errors; `defaultSubject` owns labels that name no subject.
ClipResult readC3d(std::span<const std::uint8_t> bytes, const std::string& sourceName,
                   const std::string& defaultSubject, const C3dOptions& options = {});

ClipResult readC3dFile(const std::filesystem::path& path, const std::string& defaultSubject,
                       const C3dOptions& options = {});

}  // namespace ravlo::clips
