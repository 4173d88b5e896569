// ravlo-stream-probe: watches a data-stream server through the client
// library and says how its stream is doing.

#include <atomic>
#include <csignal>
#include <cstdio>

#include "probe_command_line.h"
#include "stream_monitor.h"

namespace {

// The flag is global because a signal handler receives nothing but the signal number. The monitor
// holds a reference to it and polls it.
std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  using namespace ravlo;
  probe::MonitorOptions options;
  std::string help;
  const cli::Parsed parsed = probe::ParseProbeCommandLine({argv + 1, argv + argc}, options, help);
  switch (parsed.outcome) {
    case cli::Outcome::UsageError:
      cli::printUsageError(probe::kProbeProgram, parsed.error);
      return cli::kExitUsage;
    case cli::Outcome::Help:
      std::fputs(help.c_str(), stdout);
      return 0;
    case cli::Outcome::Version:
      std::puts(cli::versionText(probe::kProbeProgram).c_str());
      return 0;
    case cli::Outcome::Run:
      break;
  }
  // The handlers go in only once a run is certain. They just set the flag, so Ctrl-C lets the
  // monitor leave its loop and still print its summary.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  probe::StreamMonitor monitor(std::move(options), stdout, gStop);
  return monitor.Run();
}
