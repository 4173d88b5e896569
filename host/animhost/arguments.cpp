/*
 * Sorts a command's arguments into named values and positional ones, checking each option against
 * the list the command passes in. Parse fills both stores and the accessors read them afterwards;
 * turning a value into a number or a window is a separate step. The two message helpers return the
 * exit code that belongs to their kind of error, so a command can print and leave in one
 * statement.
 */
#include "arguments.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace animhost::cli {

// Stops at the first error and keeps what was stored up to then, so the contents count only after
// true. Nothing is cleared at the start.
bool Arguments::Parse(const std::vector<std::string>& args, const std::vector<OptionDefinition>& specs,
                      std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is positional, but "-5" is refused as an option unless it follows "--" or is
    // taken as an option's value.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        error = "unknown option " + arg;
        return false;
      }
      mPositional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    // For "--rate=30" the equals sign is at 6, so 4 characters from position 2 give "rate".
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionDefinition* option = nullptr;
    for (const OptionDefinition& candidate : specs) {
      if (name == candidate.name) option = &candidate;
    }
    if (!option) {
      error = "unknown option --" + name;
      return false;
    }
    if (mValues.count(name)) {
      error = "--" + name + " is given twice";
      return false;
    }
    if (!option->valueName) {
      if (equals != std::string::npos) {
        error = "--" + name + " takes no value";
        return false;
      }
      // Creates an empty entry, which is enough for Has to answer true.
      mValues[name];
      continue;
    }
    if (equals != std::string::npos) {
      // Only the first equals sign splits, so the value may contain others or be empty.
      mValues[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as it is, even if it starts with "--", and is skipped by the
      // loop.
      mValues[name] = args[++i];
    } else {
      error = "--" + name + " needs a value (" + option->valueName + ")";
      return false;
    }
  }
  return true;
}

std::string Arguments::Value(std::string_view name, std::string_view fallback) const {
  const auto found = mValues.find(std::string(name));
  return found == mValues.end() ? std::string(fallback) : found->second;
}

bool ParseNumber(std::string_view text, double& value) {
  if (text.empty() || text.front() == '+') return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Refuses trailing text as in "1.5x", and also "inf" and "nan", which from_chars reads. value
  // changes only on success.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ParseWindow(std::string_view text, double& from, double& to) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // "1:2:3" fails because "2:3" is not a number. from may already be set when the second part
  // fails.
  return ParseNumber(text.substr(0, colon), from) && ParseNumber(text.substr(colon + 1), to);
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "animhost %s: %s\n(see animhost %s --help)\n", command, message.c_str(), command);
  return kExitUsage;
}

int Failure(const char* command, const std::string& message) {
  std::fprintf(stderr, "animhost %s: %s\n", command, message.c_str());
  return kExitFailure;
}

std::filesystem::path DefaultPluginFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "plugins";
  return (program.parent_path().parent_path() / "plugins").lexically_normal();
}

}  // namespace animhost::cli
