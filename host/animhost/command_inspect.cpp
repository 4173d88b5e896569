// animhost inspect: what a scene file holds, without loading any plug-in.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "animhost/scene_document.h"
#include "animhost/scene_printout.h"
#include "command_line.h"
#include "commands.h"
#include "fbsdk/host/files.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kInspectCommand = "inspect";
constexpr const char* kInspectDescription =
    "Prints what a scene file holds: its model tree, its devices with the records they stored for each phase, "
    "and its takes with their local and reference (timecode) spans and the keys of each model. Loads no plug-in.\n";

}  // namespace

// Reads the file, parses the text into a document and prints that. No Host takes part, so what it
// shows of a device is the stored records and no device is created.
int InspectCommand(const std::vector<std::string>& args) {
  std::string sceneText;
  CLI::App app{kInspectDescription, "animhost inspect"};
  app.add_option("SCENE", sceneText, "the scene file")->required();
  app.footer("\n" + HelpFooter("the file cannot be read or is not a scene file (the message says where)",
                               {{"animhost inspect take.json"}}, false));
  if (const int code = ParseCommandLine(app, kInspectCommand, args); code >= 0) return code;
  const std::filesystem::path path = sceneText;
  std::string text;
  // The read is bounded by the document's own size limit, so a file too big for a scene is refused
  // before it is parsed.
  if (const auto read = host::ReadFile(path, SceneDocument::kMaxFileBytes, text); !read) {
    return Failure(kInspectCommand, read.message());
  }
  SceneDocument document;
  if (const auto parsed = SceneDocument::Parse(text, path.string(), document); !parsed) {
    return Failure(kInspectCommand, parsed.message());
  }
  // Swapping with an empty string gives the text's memory back before the printing, which clear()
  // need not do. The document must therefore not point into text.
  std::string().swap(text);
  PrintSceneDocument(document, path.string(), stdout);
  return kExitOk;
}

}  // namespace animhost::cli
