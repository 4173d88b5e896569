// ravlo-stream-probe: watches a data-stream server through the client
// library and says how its stream is doing.

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ravlo/cli/command_line.h"
#include "stream_monitor.h"

namespace {

constexpr const char* kProgram = "ravlo-stream-probe";

constexpr ravlo::cli::ExitCode kExitCodes[] = {
    {0, "frames arrived during the run"},
    {1, "no frame arrived: the server could not be reached, or sent no data"},
    {2, "usage error"},
};

constexpr ravlo::cli::Example kExamples[] = {
    {"ravlo-stream-probe 127.0.0.1:8801", "watch a server until Ctrl-C, reconnecting whenever it goes away"},
    {"ravlo-stream-probe 127.0.0.1:8801 --seconds 5 --values Actor1", "five seconds, with values of subject Actor1"},
    {"ravlo-stream-probe [::1]:8801 --values Walk --y-up", "an IPv6 server, values in the Y-up frame"},
};

std::atomic<bool> gStop{false};

void onSignal(int) { gStop.store(true); }

// A positive number of seconds; "inf" and anything beyond a lifetime mean until stopped.
CLI::Validator positiveSeconds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || std::isnan(value) || !(value > 0.0))
          return "'" + text + "' is not a positive number of seconds";
        return {};
      },
      "");
}

}  // namespace

int main(int argc, char** argv) {
  ravlo::probe::MonitorOptions options;
  std::string seconds, values;
  CLI::App app{
      "Watches a data-stream server and says how its stream is doing: \"cannot connect\", \"connected, no data\" "
      "or, once a second, \"receiving N Hz\" with the frame number (the rate comes from the server's frame "
      "numbers), the timecode, the dropped frames and the time from the server sending a frame to the client "
      "taking it. It lists the subjects when it connects and again when they change, reconnects after a loss, "
      "and prints a summary when it stops.",
      kProgram};
  app.add_option("address", options.address, "the server, HOST:PORT or [IPv6]:PORT")
      ->required()
      ->type_name("HOST:PORT");
  app.add_option("--seconds", seconds, "stop after this long (default: run until Ctrl-C; inf is the same)")
      ->check(positiveSeconds())
      ->type_name("N");
  app.add_option("--values", values, "show the first few segments' and markers' positions of SUBJECT once a second")
      ->type_name("SUBJECT");
  app.add_flag("--y-up", options.yUp, "report values in the Y-up frame (X forward, Y up) instead of Z-up");
  ravlo::cli::applyConventions(app, kExitCodes, kExamples);

  const ravlo::cli::Parsed parsed = ravlo::cli::parse(app, std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.outcome) {
    case ravlo::cli::Outcome::UsageError:
      ravlo::cli::printUsageError(kProgram, parsed.error);
      return ravlo::cli::kUsageErrorExit;
    case ravlo::cli::Outcome::Help:
      std::fputs(app.help().c_str(), stdout);
      return 0;
    case ravlo::cli::Outcome::Version:
      std::puts(ravlo::cli::versionText(kProgram).c_str());
      return 0;
    case ravlo::cli::Outcome::Run:
      break;
  }
  if (!seconds.empty()) options.seconds = std::strtod(seconds.c_str(), nullptr);
  if (!values.empty()) options.valuesOf = values;

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  ravlo::probe::StreamMonitor monitor(std::move(options), stdout, gStop);
  return monitor.run();
}
