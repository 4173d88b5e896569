/*
 * Loads a clip with the reader its file extension selects, in any letter case, names the subject
 * after the file when the options give none, and on request adds derived markers to BVH clips.
 */
#include "ravlo/clips/clip_file.h"

#include <algorithm>
#include <cctype>

#include "ravlo/clips/derived_markers.h"

namespace ravlo::clips {

ClipResult loadClipFile(const std::filesystem::path& path, const ClipFileOptions& options) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string subject = options.subject.empty() ? path.stem().string() : options.subject;

  if (extension == ".c3d") return readC3dFile(path, subject, options.c3d);
  if (extension != ".bvh") {
    ClipResult result;
    result.error = ClipError{path.string(), "", "unknown clip file type '" + extension + "' (expected .bvh or .c3d)"};
    return result;
  }
  ClipResult result = readBvhFile(path, subject, options.bvh);
  if (result.ok() && options.deriveBvhMarkers) {
    // A failure here discards the whole clip that was read, so a caller never gets joints without
    // the markers it asked for.
    if (auto error = deriveMarkers(result.clip, jointMarkerLayout(result.clip))) {
      result.clip = {};
      result.error = std::move(error);
    }
  }
  return result;
}

}  // namespace ravlo::clips
