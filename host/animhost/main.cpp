// animhost: a headless host for device plug-ins.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace {

using namespace animhost::cli;

constexpr const char* kDescription =
    "A headless host for device plug-ins: it loads the plug-ins, runs a device live, records takes, and saves and "
    "reads scene files.\n";

struct Command {
  const char* name;
  const char* help;
  int (*run)(const std::vector<std::string>&);
};
// Both the dispatch in Find and the list in Footer read this table. The help text of the COMMAND
// option in main names the commands separately, so a new row needs a change there too.
constexpr Command kCommands[] = {
    {"plugins", "list the entries that the plug-ins register, by group", PluginsCommand},
    {"run", "run a device live; record a take, save the scene", RunCommand},
    {"inspect", "print what a scene file holds", InspectCommand},
    {"panel", "draw a device's settings panel in the terminal or as an HTML page", PanelCommand},
    {"export", "write a take of a scene file as BVH or CSV", ExportCommand},
    {"view", "play a scene file's takes in the browser view", ViewCommand},
};

std::string Footer() {
  std::string text = "\nCommands (\"animhost COMMAND --help\" or \"animhost help COMMAND\" describes one):\n";
  for (const Command& command : kCommands) {
    char line[128];
    // Names are padded to nine columns so that the help texts line up; a row has to fit in 127
    // characters, or snprintf cuts its end and the newline with it.
    std::snprintf(line, sizeof(line), "  %-9s %s\n", command.name, command.help);
    text += line;
  }
  return text + "\n" +
         HelpFooter("the command's work failed (its --help says when)",
                    {{"animhost plugins"},
                     {"animhost run --device \"Ravlo Stream Device\" --seconds 10"},
                     {"animhost inspect take.json"},
                     {"animhost export take.json --model \"Walk:RootNode\" --bvh walk.bvh"},
                     {"animhost view take.json"}},
                    true);
}

// The match is exact and case-sensitive; null means that there is no such command.
const Command* Find(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

}  // namespace

// The first argument picks the path. A word that does not start with "-" is a command and gets the
// remaining arguments unparsed; anything else goes to the top-level parser below.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A command takes the rest of the command line as its own.
  if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
    std::string name = args[0];
    args.erase(args.begin());
    // "help run" becomes the command "run" with "--help" as its only argument, so each command
    // describes itself; words after the command name are dropped.
    if (name == "help" && !args.empty()) {
      name = args[0];
      args = {"--help"};
    }
    if (const Command* command = Find(name)) return command->run(args);
    // Only "help" without a known command after it gets past this line, and it then acts like a
    // top-level "--help".
    if (name != "help") return UsageError(nullptr, "no command \"" + name + "\"");
    args = {"--help"};
  }
  CLI::App app{kDescription, "animhost"};
  ravlo::cli::addVersionFlag(app);
  std::string name;
  app.add_option("COMMAND", name, "plugins, run, inspect, panel, export, view, or help COMMAND");
  app.footer(Footer());
  // A result of zero or more is the exit code. A negative one means that parsing left nothing to
  // return, which is still a usage error because no command ran.
  if (const int code = ParseCommandLine(app, nullptr, args); code >= 0) return code;
  return UsageError(nullptr, name.empty() ? "a command is missing" : "no command \"" + name + "\"");
}
