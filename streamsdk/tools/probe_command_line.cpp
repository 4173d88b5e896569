/*
 * Turns the probe's arguments into monitor options with CLI11, or into an outcome that tells the
 * caller to print help, a version or an error instead. Two validators check the address and the
 * duration while parsing, so the code after it converts text already known to be well formed.
 * Optional values are first read into local strings and copied to the options only when the
 * outcome is to run.
 */
#include "probe_command_line.h"

#include <cmath>
#include <cstdlib>

namespace ravlo::probe {

namespace {

constexpr cli::ExitCode kExitCodes[] = {
    {0, "frames arrived during the run"},
    {1, "no frame arrived: the server could not be reached, or sent no data"},
    {2, "usage error"},
};

constexpr cli::Example kExamples[] = {
    {"ravlo-stream-probe 127.0.0.1:8801", "watch a server until Ctrl-C, reconnecting whenever it goes away"},
    {"ravlo-stream-probe 127.0.0.1:8801 --seconds 5 --values Actor1", "five seconds, with values of subject Actor1"},
    {"ravlo-stream-probe [::1]:8801 --values Walk --y-up", "an IPv6 server, values in the Y-up frame"},
};

// A positive number of seconds; "inf", or anything beyond a lifetime, runs until stopped.
CLI::Validator PositiveSeconds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // An empty text must be caught first, since it would also leave end at a terminator. "5s"
        // stops at the s and "abc" at its first letter, so both fail; "0" and "-1" fail the last
        // test, while "inf" passes.
        if (text.empty() || *end != '\0' || std::isnan(value) || !(value > 0.0))
          return "'" + text + "' is not a positive number of seconds";
        // For CLI11 an empty string means the value is valid; other text is the error message.
        return {};
      },
      "");
}

// HOST:PORT or [IPv6]:PORT, with a port from 1 to 65535; the client library judges the host.
CLI::Validator HostAndPortValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The last colon separates the port, because an IPv6 host has colons of its own:
        // "[::1]:8801" gives port "8801".
        const std::size_t colon = text.rfind(':');
        const std::string port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        char* end = nullptr;
        const long number = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
        // The order matters: end stays null when the port is empty, so port.empty() has to be
        // tested before *end is read. "8801x" fails on the leftover x, and a number too big for
        // long is clamped by strtol and so fails the upper limit.
        if (colon == 0 || colon == std::string::npos || port.empty() || *end != '\0' || number < 1 || number > 65535)
          return "'" + text + "' is not HOST:PORT (a port from 1 to 65535)";
        return {};
      },
      "");
}

}  // namespace

cli::Parsed ParseProbeCommandLine(const std::vector<std::string>& args, MonitorOptions& out, std::string& help) {
  // Empty means the option was not given, which leaves the matching optional in the options unset.
  std::string seconds, values;
  CLI::App app{
      "Watches a data-stream server and says how its stream is doing: \"cannot connect\", \"connected, no data\" "
      "or, once a second, \"receiving N Hz\" with the frame number (the rate comes from the server's frame "
      "numbers), the timecode, the dropped frames and the time from the server sending a frame to the client "
      "taking it. It lists the subjects when it connects and again when they change, reconnects after a loss, "
      "and prints a summary when it stops.",
      kProbeProgram};
  app.add_option("address", out.address, "the server, HOST:PORT or [IPv6]:PORT")
      ->required()
      ->check(HostAndPortValidator())
      ->type_name("HOST:PORT");
  app.add_option("--seconds", seconds, "stop after this long (default: run until Ctrl-C; inf is the same)")
      ->check(PositiveSeconds())
      ->type_name("N");
  app.add_option("--values", values, "show the first few segments' and markers' positions of SUBJECT once a second")
      ->type_name("SUBJECT");
  app.add_flag("--y-up", out.yUp, "report values in the Y-up frame (X forward, Y up) instead of Z-up");
  cli::applyConventions(app, kExitCodes, kExamples);

  const cli::Parsed parsed = cli::parse(app, args);
  // The help text is built from app, which ends with this function, so it is copied out here.
  if (parsed.outcome == cli::Outcome::Help) help = app.help();
  if (parsed.outcome != cli::Outcome::Run) return parsed;
  // The validator has accepted this text, so the conversion needs no second check. "inf" becomes
  // infinity, which the monitor treats as having no deadline.
  if (!seconds.empty()) out.seconds = std::strtod(seconds.c_str(), nullptr);
  if (!values.empty()) out.valuesOf = values;
  return parsed;
}

}  // namespace ravlo::probe
