// animhost inspect: what a scene file holds, without loading any plug-in.
#include <cstdio>
#include <string>
#include <vector>

#include "animhost/scene_document.h"
#include "animhost/scene_printout.h"
#include "arguments.h"
#include "commands.h"
#include "fbsdk/host/files.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kCommand = "inspect";
constexpr const char* kUsage =
    "Usage: animhost inspect SCENE\n"
    "\n"
    "Prints what a scene file holds: its model tree, its devices with the\n"
    "records they stored for each phase, and its takes with their key counts.\n"
    "Loads no plug-in.\n"
    "\n"
    "Options:\n"
    "  --help   this text\n";

}  // namespace

int InspectCommand(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string error;
  if (!arguments.Parse(args, {{"help", nullptr}}, error)) return UsageError(kCommand, error);
  if (arguments.Has("help")) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (arguments.Positional().size() != 1) {
    return UsageError(
        kCommand, arguments.Positional().empty() ? "the scene file to inspect is missing" : "one scene file at a time");
  }
  const std::filesystem::path path = arguments.Positional()[0];
  std::string text;
  if (const auto read = host::ReadFile(path, SceneDocument::kMaxFileBytes, text); !read) {
    return Failure(kCommand, read.message());
  }
  SceneDocument document;
  if (const auto parsed = SceneDocument::Parse(text, path.string(), document); !parsed) {
    return Failure(kCommand, parsed.message());
  }
  std::string().swap(text);
  PrintSceneDocument(document, path.string(), stdout);
  return kExitOk;
}

}  // namespace animhost::cli
