// animhost: a headless host for device plug-ins.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"

namespace {

constexpr const char* kUsage =
    "Usage: animhost <command> [options]\n"
    "\n"
    "A headless host for device plug-ins: it loads the plug-ins, runs a device\n"
    "live, records takes, and saves and reads scene files.\n"
    "\n"
    "Commands:\n"
    "  plugins   list the entries that the plug-ins register, by group\n"
    "  run       run a device live; optionally record a take and save the scene\n"
    "  inspect   print what a scene file holds\n"
    "\n"
    "\"animhost <command> --help\" describes a command.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};
constexpr Command kCommands[] = {
    {"plugins", animhost::cli::PluginsCommand},
    {"run", animhost::cli::RunCommand},
    {"inspect", animhost::cli::InspectCommand},
};

}  // namespace

int main(int argc, char** argv) {
  using namespace animhost::cli;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (name == "--help" || name == "-h" || name == "help") {
    if (name == "help" && !args.empty()) {
      // "animhost help run" is "animhost run --help".
      for (const Command& command : kCommands) {
        if (args[0] == command.name) return command.run({"--help"});
      }
      std::fprintf(stderr, "animhost: no command \"%s\"\n\n%s", args[0].c_str(), kUsage);
      return kExitUsage;
    }
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  for (const Command& command : kCommands) {
    if (name == command.name) return command.run(args);
  }
  std::fprintf(stderr, "animhost: no command \"%s\"\n\n%s", name.c_str(), kUsage);
  return kExitUsage;
}
