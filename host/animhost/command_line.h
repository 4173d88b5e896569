#pragma once
// What the animhost commands add to the project's command-line conventions
// (ravlo/cli/command_line.h): their exit codes, 130 after Ctrl-C included,
// the "animhost <command>:" prefix of their messages, and the plug-in folder
// they load by default.
#include <filesystem>
#include <string>
#include <vector>

#include "ravlo/cli/command_line.h"

namespace animhost::cli {

using ravlo::cli::kExitFailure;
using ravlo::cli::kExitOk;
using ravlo::cli::kExitUsage;
inline constexpr int kExitInterrupted = 130;  // Ctrl-C

// The end of a command's --help: what the exit codes mean (failure says when
// it is 1; interruptible adds 130), then the examples.
std::string HelpFooter(const char* failure, const std::vector<ravlo::cli::Example>& examples, bool interruptible);

// Parses the arguments after the command's name (command null: the
// program's own). Answers -1 when the command goes on; otherwise the exit code
// after printing the help or the version (0) or a usage error (2).
int ParseCommandLine(CLI::App& app, const char* command, const std::vector<std::string>& args);

// Prints "animhost <command>: <message>" ("animhost: ..." for a null
// command) and "Run with --help for more information." on standard error;
// answers kExitUsage.
int UsageError(const char* command, const std::string& message);
// Prints "animhost <command>: <message>" on standard error; answers
// kExitFailure.
int Failure(const char* command, const std::string& message);

// The folder of the built plug-ins: "plugins" beside the program's own
// folder (build/bin/animhost loads build/plugins).
std::filesystem::path DefaultPluginFolder();

}  // namespace animhost::cli
