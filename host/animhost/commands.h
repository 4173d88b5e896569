#pragma once
// The animhost commands. Each takes the arguments after its name, writes
// what it does to standard output and what went wrong to standard error, and
// answers an exit code (command_line.h).
#include <string>
#include <vector>

namespace animhost::cli {

int PluginsCommand(const std::vector<std::string>& args);
int RunCommand(const std::vector<std::string>& args);
int InspectCommand(const std::vector<std::string>& args);
int PanelCommand(const std::vector<std::string>& args);
int ExportCommand(const std::vector<std::string>& args);
int ViewCommand(const std::vector<std::string>& args);

}  // namespace animhost::cli
