#pragma once
// The conventions every program of the project follows on its command line
// (the programs describe their options with CLI11):
// - `--opt value` and `--opt=value` both work;
// - `--help` describes the options and ends with the exit codes and a few
//   examples; `--version` prints the program's name and the project version;
// - a usage error prints one line that names the option and what is wrong,
//   then "Run with --help for more information.", and exits with 2.

#include <CLI/CLI.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravlo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the program could not do its work
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr const char* kRunWithHelp = "Run with --help for more information.";

struct ExitCode {
  int code;
  const char* meaning;
};

struct Example {
  const char* command;
  const char* what = nullptr;  // shown below the command; null: the command alone
};

// "Exit codes:", each code with its meaning, then "Examples:", each command
// with what it does.
std::string helpFooter(std::span<const ExitCode> exitCodes, std::span<const Example> examples);

// Adds --version, which prints versionText of the app's name.
void addVersionFlag(CLI::App& app);

// Adds --version and a footer with the exit codes and the examples.
void applyConventions(CLI::App& app, std::span<const ExitCode> exitCodes, std::span<const Example> examples);

enum class Outcome { Run, Help, Version, UsageError };

struct Parsed {
  Outcome outcome = Outcome::Run;
  std::string error;  // for a usage error: one line, naming the option
};

// Parses `args` (argv[1] onwards). Never throws.
Parsed parse(CLI::App& app, const std::vector<std::string>& args);

// "<program> <version>".
std::string versionText(std::string_view program);

// The usage error as main prints it to standard error: "<program>: <error>"
// (as displayText shows it), then kRunWithHelp.
void printUsageError(std::string_view program, std::string_view error);

}  // namespace ravlo::cli
