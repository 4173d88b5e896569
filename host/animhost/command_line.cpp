#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "ravlo/version.h"

namespace animhost::cli {

std::string VersionText() { return std::string("animhost ") + ravlo::kVersion; }

std::string HelpFooter(const std::string& failure, const std::vector<std::string>& examples, bool interruptible) {
  std::string text = "Exit codes:\n  0    done as asked\n  1    " + failure + "\n  2    the command line is wrong\n";
  if (interruptible) text += "  130  ended early with Ctrl-C\n";
  text += "\nExamples:\n";
  for (const std::string& example : examples) text += "  " + example + "\n";
  return text;
}

int ParseCommandLine(CLI::App& app, const char* command, const std::vector<std::string>& args) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    return UsageError(command, error.what());
  }
  return -1;
}

namespace {

std::string Prefix(const char* command) { return command ? std::string("animhost ") + command : "animhost"; }

}  // namespace

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", Prefix(command).c_str(), message.c_str());
  return kExitUsage;
}

int Failure(const char* command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Prefix(command).c_str(), message.c_str());
  return kExitFailure;
}

std::filesystem::path DefaultPluginFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "plugins";
  return (program.parent_path().parent_path() / "plugins").lexically_normal();
}

}  // namespace animhost::cli
