/*
 * Turns the text of a --config option into a file, section, key and value, and writes them through
 * the host's configuration functions. The text is parsed twice by the same function: once as the
 * option's check, where only the error counts, and again by the run command, which keeps the
 * result. Writing is a separate step, so a malformed setting is refused before any file is
 * touched.
 */
#include "config_assignment.h"

#include <CLI/CLI.hpp>

#include "fbsdk/host/config_files.h"

namespace animhost::cli {

bool ParseConfigAssignment(std::string_view text, ConfigAssignment& assignment, std::string& error) {
  const std::size_t equals = text.find('=');
  // Colons are looked for only before the first "=", so the value may hold colons and further
  // equals signs.
  const std::string_view place = text.substr(0, equals);
  const std::size_t first = place.find(':');
  // Without a first colon there is no second, and the search from first + 1 is skipped.
  const std::size_t second = first == std::string_view::npos ? first : place.find(':', first + 1);
  if (equals == std::string_view::npos || second == std::string_view::npos) {
    error = "expected FILE:SECTION:KEY=VALUE, not \"" + std::string(text) + "\"";
    return false;
  }
  std::string_view file = place.substr(0, first);
  if (!file.empty() && file.front() == '@') file.remove_prefix(1);
  // "@A.txt:S:K=x:y=z" gives the file A.txt, section S, key K and value "x:y=z".
  ConfigAssignment parsed{std::string(file), std::string(place.substr(first + 1, second - first - 1)),
                          std::string(place.substr(second + 1)), std::string(text.substr(equals + 1))};
  // Refusing slashes, "." and ".." keeps the name a plain entry of the config folder. The test
  // runs after the "@" is removed, so "@.." is refused as well.
  if (parsed.file.empty() || parsed.file == "." || parsed.file == ".." || parsed.file.find('/') != std::string::npos) {
    error = "\"" + std::string(text.substr(0, first)) + "\" is not a file name of the config folder";
    return false;
  }
  if (parsed.section.empty() || parsed.key.empty()) {
    error =
        "the " + std::string(parsed.section.empty() ? "section" : "key") + " in \"" + std::string(text) + "\" is empty";
    return false;
  }
  // Set only once every check has passed; on failure the caller's assignment is unchanged.
  assignment = std::move(parsed);
  return true;
}

ORSDK2015::host::Status ApplyConfigAssignment(const ConfigAssignment& assignment, const std::filesystem::path& folder) {
  return ORSDK2015::host::SetConfigValue(folder, assignment.file, assignment.section, assignment.key, assignment.value);
}

void AddConfigOption(CLI::App& app, std::vector<std::string>& texts) {
  app.add_option("--config", texts, "a setting written before the device is created (repeatable)")
      ->type_name("FILE:SECTION:KEY=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator(
          [](std::string& text) {
            // The parsed result is thrown away; an empty string tells CLI11 that the text is
            // valid.
            ConfigAssignment assignment;
            std::string error;
            return ParseConfigAssignment(text, assignment, error) ? std::string() : error;
          },
          "", "setting"));
}

}  // namespace animhost::cli
