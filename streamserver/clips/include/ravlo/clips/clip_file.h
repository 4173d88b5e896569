#pragma once
// Loads a clip from a file path, choosing the reader by extension (.bvh or
// .c3d, any case), for the server's --subject NAME=FILE.bvh and
// --markers FILE.c3d.

#include <filesystem>
#include <string>

#include "ravlo/clips/bvh_reader.h"
#include "ravlo/clips/c3d_reader.h"
#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {

struct ClipFileOptions {
  // BVH: the subject of the skeleton. C3D: the subject of labels that name
  // none. Empty: the file name without its extension.
  std::string subject;
  // BVH: also derive markers on the skeleton (jointMarkerLayout).
  bool deriveBvhMarkers = true;
  BvhOptions bvh;
  C3dOptions c3d;
};

ClipResult loadClipFile(const std::filesystem::path& path, const ClipFileOptions& options = {});

}  // namespace ravlo::clips
