#pragma once
// The page's files (its HTML, script and style, and the pinned three
// package's modules), which the build copies into share/animhost/view beside
// the program's bin folder.
#include <filesystem>
#include <map>
#include <string>

#include "fbsdk/host/status.h"
#include "view_server.h"

namespace animhost::view {

// $ANIMHOST_VIEW_DIR when set, else share/animhost/view beside the folder of
// the running program.
std::filesystem::path DefaultAssetFolder();

// Reads every file the page needs from the folder into resources, by the
// path the page asks for; fails naming the file that is missing.
ORSDK2015::host::Status LoadAssets(const std::filesystem::path& folder, std::map<std::string, ViewResource>& resources);

}  // namespace animhost::view
