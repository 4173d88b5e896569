#pragma once
// animhost run --config FILE:SECTION:KEY=VALUE: a setting the host writes
// into one of its configuration files before it creates the device that
// reads it (for instance where the device's server is).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/host/status.h"

namespace CLI {
class App;
}

namespace animhost::cli {

struct ConfigAssignment {
  std::string file;  // a plain file name in the config folder, without the "@" the devices write
  std::string section;
  std::string key;
  std::string value;  // everything after the first "=", colons and all; may be empty
};

// FILE:SECTION:KEY=VALUE, FILE with or without a leading "@"; error says
// what is wrong.
bool ParseConfigAssignment(std::string_view text, ConfigAssignment& assignment, std::string& error);

// Adds --config FILE:SECTION:KEY=VALUE to the command: repeatable, each value
// checked while the command line is parsed.
void AddConfigOption(CLI::App& app, std::vector<std::string>& texts);

// Writes the setting into the file in the folder.
ORSDK2015::host::Status ApplyConfigAssignment(const ConfigAssignment& assignment, const std::filesystem::path& folder);

}  // namespace animhost::cli
