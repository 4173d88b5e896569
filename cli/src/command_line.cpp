#include "ravlo/cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include "ravlo/cli/display_text.h"
#include "ravlo/version.h"

namespace ravlo::cli {

std::string helpFooter(std::span<const ExitCode> exitCodes, std::span<const Example> examples) {
  // Codes are padded to the longest one: with 0 and 10 the width is 2, so 0 gets one extra space.
  std::size_t width = 1;
  for (const ExitCode& exit : exitCodes) width = std::max(width, std::to_string(exit.code).size());
  std::string footer = "Exit codes:\n";
  for (const ExitCode& exit : exitCodes) {
    std::string code = std::to_string(exit.code);
    code.resize(width, ' ');
    footer += "  " + code + "  " + exit.meaning + "\n";
  }
  footer += "\nExamples:\n";
  for (const Example& example : examples) {
    footer += "  " + std::string(example.command) + "\n";
    if (example.what) footer += "      " + std::string(example.what) + "\n";
  }
  return footer;
}

void addVersionFlag(CLI::App& app) {
  // The name is read here, so the app must be named before this call.
  app.set_version_flag("--version", versionText(app.get_name()), "Print the program's name and version and exit");
}

void applyConventions(CLI::App& app, std::span<const ExitCode> exitCodes, std::span<const Example> examples) {
  addVersionFlag(app);
  app.footer(helpFooter(exitCodes, examples));
}

Parsed parse(CLI::App& app, const std::vector<std::string>& args) {
  // Left-over arguments get a message of ours, naming the first as given.
  app.allow_extras();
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
    // CLI11 breaks some messages into lines of its own; an argument's own control characters are shown replaced.
    std::string error = e.what();
    std::replace(error.begin(), error.end(), '\n', ' ');
    return {Outcome::UsageError, displayText(error)};
  }
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty())
    return {Outcome::UsageError, "The following argument was not expected: " + displayText(extras.front())};
  return {};
}

std::string versionText(std::string_view program) { return std::string(program) + " " + ravlo::kVersion; }

void printUsageError(std::string_view program, std::string_view error) {
  // Messages that callers build may quote an argument: one line whatever it holds.
  const std::string shown = displayText(error);
  std::fprintf(stderr, "%.*s: %s\n%s\n", static_cast<int>(program.size()), program.data(), shown.c_str(), kRunWithHelp);
}

}  // namespace ravlo::cli
