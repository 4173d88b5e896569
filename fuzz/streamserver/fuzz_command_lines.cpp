// Fuzzes the command lines of ravlo-stream-server and ravlo-stream-probe:
// the input is the arguments, separated by NUL bytes. Parsing never throws
// or crashes, what it accepts is in range, and a usage error is one line
// with no control character in it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe_command_line.h"
#include "ravlo/streamserver/program_options.h"

namespace {
bool oneShowableLine(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxArguments = 32;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() <= kMaxArguments; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }

  ravlo::streamserver::ProgramOptions server;
  const std::vector<std::string_view> views(args.begin(), args.end());
  const ravlo::streamserver::Status parsedServer = ravlo::streamserver::parseProgramOptions(views, server);
  if (!parsedServer.ok() && !oneShowableLine(parsedServer.message())) std::abort();
  if (parsedServer.ok() && !server.help && !server.version) {
    const double rate = server.server.frameRateHz;
    if (!(rate >= ravlo::streamserver::kMinProgramRateHz && rate <= ravlo::streamserver::kMaxProgramRateHz))
      std::abort();
    for (const auto& subject : server.bvhSubjects)
      if (subject.subject.empty() || subject.path.empty()) std::abort();
  }

  ravlo::probe::MonitorOptions probe;
  std::string help;
  const ravlo::cli::Parsed parsed = ravlo::probe::ParseProbeCommandLine(args, probe, help);
  if (parsed.outcome == ravlo::cli::Outcome::Run && (probe.address.empty() || (probe.seconds && !(*probe.seconds > 0))))
    std::abort();
  if (parsed.outcome == ravlo::cli::Outcome::UsageError && !oneShowableLine(parsed.error)) std::abort();
  return 0;
}
