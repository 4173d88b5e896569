#pragma once
// The command line of ravlo-stream-probe.

#include <string>
#include <vector>

#include "ravlo/cli/command_line.h"
#include "stream_monitor.h"

namespace ravlo::probe {

inline constexpr const char* kProbeProgram = "ravlo-stream-probe";

// Parses argv[1..] into `out`; `help` receives the text for --help.
cli::Parsed ParseProbeCommandLine(const std::vector<std::string>& args, MonitorOptions& out, std::string& help);

}  // namespace ravlo::probe
