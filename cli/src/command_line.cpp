#include "ravlo/cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include "ravlo/version.h"

namespace ravlo::cli {

void applyConventions(CLI::App& app, std::span<const ExitCode> exitCodes, std::span<const Example> examples) {
  app.set_version_flag("--version", versionText(app.get_name()), "Print the program's name and version and exit");
  std::string footer = "Exit codes:\n";
  for (const ExitCode& exit : exitCodes) footer += "  " + std::to_string(exit.code) + "  " + exit.meaning + "\n";
  footer += "\nExamples:\n";
  for (const Example& example : examples)
    footer += "  " + std::string(example.command) + "\n      " + example.what + "\n";
  app.footer(footer);
  // Left-over arguments get a message of ours, naming the first.
  app.allow_extras();
}

Parsed parse(CLI::App& app, const std::vector<std::string>& args) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {Outcome::Help, {}};
  } catch (const CLI::CallForAllHelp&) {
    return {Outcome::Help, {}};
  } catch (const CLI::CallForVersion&) {
    return {Outcome::Version, {}};
  } catch (const CLI::ParseError& e) {
    std::string error = e.what();
    std::replace(error.begin(), error.end(), '\n', ' ');
    return {Outcome::UsageError, error};
  }
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    const std::string& first = extras.front();
    return {Outcome::UsageError,
            (first.size() > 1 && first[0] == '-' ? "unknown option '" : "unexpected argument '") + first + "'"};
  }
  return {};
}

std::string versionText(std::string_view program) { return std::string(program) + " " + ravlo::kVersion; }

void printUsageError(std::string_view program, std::string_view error) {
  std::fprintf(stderr, "%.*s: %.*s\n%s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(error.size()), error.data(), kRunWithHelp);
}

}  // namespace ravlo::cli
