/*
 * Checks before a run that a scene can be saved at a path, and saves it there afterwards. The
 * check tries the folder with a real temporary file, since an early refusal costs the user less
 * than a lost take. If the save fails all the same, SaveScene tries a free file name in the same
 * folder, then one in the temporary folder, and returns both the reason and the place used.
 */
#include "save_target.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace animhost::cli {
namespace {

using ORSDK2015::host::Status;

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  // A bare name such as walk.json has an empty parent, which stands for the current folder.
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Files that do not exist yet, next to path and then in the temporary
// folder: NAME.unsaved.EXT, NAME.unsaved-2.EXT, ...
std::vector<std::filesystem::path> RescuePlaces(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> folders{FolderOf(path)};
  std::error_code error;
  if (auto temporary = std::filesystem::temp_directory_path(error); !error) folders.push_back(temporary);
  std::vector<std::filesystem::path> places;
  for (const auto& folder : folders) {
    // Takes the first free name of nine, so each folder gives at most one place:
    // walk.unsaved.json, and if that exists walk.unsaved-2.json, up to -9.
    for (int n = 1; n <= 9; ++n) {
      const std::string suffix = n == 1 ? ".unsaved" : ".unsaved-" + std::to_string(n);
      const auto place = folder / (path.stem().string() + suffix + path.extension().string());
      // When the lookup itself fails, exists also answers false; the error test keeps such a name
      // from passing as free.
      if (!std::filesystem::exists(place, error) && !error) {
        places.push_back(place);
        break;
      }
    }
  }
  return places;
}

}  // namespace

Status CheckSaveTarget(const std::filesystem::path& path) {
  const std::filesystem::path folder = FolderOf(path);
  std::error_code error;
  const auto folderType = std::filesystem::status(folder, error).type();
  if (folderType == std::filesystem::file_type::not_found) {
    return Status::Error("the folder " + folder.string() + " does not exist");
  }
  if (folderType != std::filesystem::file_type::directory) return Status::Error(folder.string() + " is not a folder");
  const auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::directory) return Status::Error(path.string() + " is a folder");
  // A missing file is fine, as the save creates it. A path whose type cannot be read is refused
  // here too, being neither of the two.
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
    return Status::Error(path.string() + " is not a regular file");
  }
  std::string probe = (folder / ".animhost-save-check-XXXXXX").string();
  // Replaces the X's in probe with a unique name and creates that file, so no existing file is
  // touched; this needs a writable string.
  const int descriptor = mkstemp(probe.data());
  if (descriptor < 0) {
    return Status::Error("cannot write into the folder " + folder.string() + ": " + std::strerror(errno));
  }
  close(descriptor);
  unlink(probe.c_str());
  return Status::Ok();
}

SaveResult SaveScene(Host& host, const std::filesystem::path& path) {
  SaveResult result;
  const Status saved = host.Save(path, &result.report);
  if (saved) {
    result.savedTo = path;
    return result;
  }
  result.failure = saved.message();
  for (const auto& place : RescuePlaces(path)) {
    // A report of its own for each attempt, so that when every place fails the result keeps the
    // report of the first save and an empty savedTo.
    SceneFileReport report;
    if (host.Save(place, &report)) {
      result.savedTo = place;
      result.report = std::move(report);
      break;
    }
  }
  return result;
}

}  // namespace animhost::cli
