#pragma once
// Where animhost run saves its scene. The place is checked before the run,
// so that a run never records a take it cannot keep; when the save at the
// end fails all the same, the scene goes to a new file next to the place
// asked for, else to the temporary folder, and the user is told where.
#include <filesystem>
#include <string>

#include "animhost/host.h"
#include "animhost/scene_report.h"
#include "fbsdk/host/status.h"

namespace animhost::cli {

// The folder exists and takes a new file, and path is not a folder or
// another non-regular file. Creates nothing.
ORSDK2015::host::Status CheckSaveTarget(const std::filesystem::path& path);

struct SaveResult {
  std::filesystem::path savedTo;  // path, another file, or empty when nothing could be written
  std::string failure;            // why path was not written; empty when it was
  SceneFileReport report;
};

// User-interface thread.
SaveResult SaveScene(Host& host, const std::filesystem::path& path);

}  // namespace animhost::cli
