/*
 * Gives the animhost commands one form of help ending, argument parsing and error message on top
 * of the ravlo::cli helpers. A command adds HelpFooter's text to its CLI::App and passes the app
 * to ParseCommandLine, which prints help, version or a usage error itself and says whether to go
 * on. UsageError and Failure return the exit code that fits their message, so a caller can report
 * and leave in one statement.
 */
#include "command_line.h"

#include <cstdio>
#include <system_error>

#include "ravlo/cli/display_text.h"

namespace animhost::cli {

namespace {

std::string Prefix(const char* command) { return command ? std::string("animhost ") + command : "animhost"; }

}  // namespace

std::string HelpFooter(const char* failure, const std::vector<ravlo::cli::Example>& examples, bool interruptible) {
  std::vector<ravlo::cli::ExitCode> exitCodes = {
      {kExitOk, "done as asked"}, {kExitFailure, failure}, {kExitUsage, "the command line is wrong"}};
  if (interruptible) exitCodes.push_back({kExitInterrupted, "ended early with Ctrl-C"});
  return ravlo::cli::helpFooter(exitCodes, examples);
}

int ParseCommandLine(CLI::App& app, const char* command, const std::vector<std::string>& args) {
  const ravlo::cli::Parsed parsed = ravlo::cli::parse(app, args);
  switch (parsed.outcome) {
    case ravlo::cli::Outcome::Help:
      std::fputs(app.help().c_str(), stdout);
      return kExitOk;
    case ravlo::cli::Outcome::Version:
      std::puts(ravlo::cli::versionText(app.get_name()).c_str());
      return kExitOk;
    case ravlo::cli::Outcome::UsageError:
      return UsageError(command, parsed.error);
    case ravlo::cli::Outcome::Run:
      break;
  }
  // Exit codes are not negative, so callers test for code >= 0 to see that the command is over.
  return -1;
}

int UsageError(const char* command, const std::string& message) {
  ravlo::cli::printUsageError(Prefix(command), message);
  return kExitUsage;
}

int Failure(const char* command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Prefix(command).c_str(), ravlo::cli::displayText(message).c_str());
  return kExitFailure;
}

// Linux's link to the running program is read and two path parts dropped: /x/build/bin/animhost
// gives /x/build/plugins. If the link cannot be read, the answer is relative to the working
// folder.
std::filesystem::path DefaultPluginFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "plugins";
  return (program.parent_path().parent_path() / "plugins").lexically_normal();
}

}  // namespace animhost::cli
