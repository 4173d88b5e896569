#pragma once
// What every animhost command shares on its command line: the exit codes,
// parsing with CLI11 (so "--opt=value" and "--opt value" both work), the
// end of each --help (exit codes, examples), and the one-line messages of a
// wrong command line and of failed work.
#include <filesystem>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace animhost::cli {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;        // the command could not do its work
inline constexpr int kExitUsage = 2;          // the command line is wrong
inline constexpr int kExitInterrupted = 130;  // Ctrl-C

// "animhost 1.0.0": the project's version.
std::string VersionText();

// The end of a command's --help: what the exit codes mean (failure says when
// it is 1), then the examples, one a line.
std::string HelpFooter(const std::string& failure, const std::vector<std::string>& examples, bool interruptible);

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
