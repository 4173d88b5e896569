/*
 * Finds the folder with the page's files and reads them all into memory, keyed by the path a
 * browser asks for. kAssets is the complete list, so a file added to the page must be added there
 * too.
 */
#include "view_assets.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace animhost::view {
namespace {

struct AssetFile {
  const char* path;  // as the page asks for it, and below the folder
  const char* contentType;
};

constexpr AssetFile kAssets[] = {
    {"/index.html", "text/html; charset=utf-8"},
    {"/view.js", "text/javascript; charset=utf-8"},
    {"/view_stream.js", "text/javascript; charset=utf-8"},
    {"/view.css", "text/css; charset=utf-8"},
    {"/three/three.module.js", "text/javascript; charset=utf-8"},
    {"/three/three.core.js", "text/javascript; charset=utf-8"},
    {"/three/OrbitControls.js", "text/javascript; charset=utf-8"},
};

}  // namespace

std::filesystem::path DefaultAssetFolder() {
  // A variable that is set but empty counts as not set.
  if (const char* set = std::getenv("ANIMHOST_VIEW_DIR"); set && *set) return set;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "share/animhost/view";
  // Two steps up: /opt/a/bin/program gives /opt/a/share/animhost/view.
  return program.parent_path().parent_path() / "share" / "animhost" / "view";
}

ORSDK2015::host::Status LoadAssets(const std::filesystem::path& folder,
                                   std::map<std::string, ViewResource>& resources) {
  for (const AssetFile& asset : kAssets) {
    // The + 1 skips the leading slash; with it the path would be absolute and replace the folder.
    const std::filesystem::path file = folder / (asset.path + 1);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    if (in) body << in.rdbuf();
    // An empty file sets the fail bit of body, not of in, so it loads as an empty resource. On
    // failure, files read before this one stay in resources.
    if (!in || in.bad()) {
      return ORSDK2015::host::Status::Error("the view's file " + file.string() +
                                            " cannot be read (make build copies it there; the three package comes "
                                            "from scripts/setup)");
    }
    resources[asset.path] = ViewResource{asset.contentType, body.str()};
  }
  // The root path serves a copy of the index page, so this must follow the loop.
  resources["/"] = resources["/index.html"];
  return ORSDK2015::host::Status::Ok();
}

}  // namespace animhost::view
