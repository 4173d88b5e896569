#pragma once
// The command line of an animhost command: options ("--name value",
// "--name=value", flags) and positional arguments, checked against what the
// command accepts.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace animhost::cli {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command could not do its work
inline constexpr int kExitUsage = 2;    // the command line is wrong

struct OptionDefinition {
  const char* name;       // without the leading "--"
  const char* valueName;  // null for a flag
};

class Arguments {
 public:
  // Reads the arguments after the command; "--" ends the options. False, with
  // the reason, for an unknown option, a missing value, a value given to a
  // flag or an option given twice.
  bool Parse(const std::vector<std::string>& args, const std::vector<OptionDefinition>& specs, std::string& error);

  bool Has(std::string_view name) const { return mValues.count(std::string(name)) > 0; }
  // The option's value, or fallback when it was not given.
  std::string Value(std::string_view name, std::string_view fallback = {}) const;
  const std::vector<std::string>& Positional() const { return mPositional; }

 private:
  std::map<std::string, std::string> mValues;
  std::vector<std::string> mPositional;
};

// A decimal number, the whole text, finite.
bool ParseNumber(std::string_view text, double& value);
// "FROM:TO" with two numbers.
bool ParseWindow(std::string_view text, double& from, double& to);

// Prints "animhost <command>: <message>" and where the help is on standard
// error; answers kExitUsage.
int UsageError(const char* command, const std::string& message);
// Prints "animhost <command>: <message>" on standard error; answers
// kExitFailure.
int Failure(const char* command, const std::string& message);

// The folder of the built plug-ins: "plugins" beside the program's own
// folder (build/bin/animhost loads build/plugins).
std::filesystem::path DefaultPluginFolder();

}  // namespace animhost::cli
