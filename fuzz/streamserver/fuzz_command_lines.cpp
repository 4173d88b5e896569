// Fuzzes the command lines of ravlo-stream-server and ravlo-stream-probe:
// the input is the arguments, separated by NUL bytes. Parsing never throws
// or crashes, and what it accepts is in range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe_command_line.h"
#include "ravlo/streamserver/program_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxArguments = 32;
  // Begins with one empty argument so that back() is valid from the first byte. Empty input
  // therefore still gives one empty argument, and "a", NUL, "b" gives two.
  std::vector<std::string> args(1);
  // The loop ends as soon as a 33rd argument is opened, so that last one stays empty.
  for (std::size_t i = 0; i < size && args.size() <= kMaxArguments; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }

  ravlo::streamserver::ProgramOptions server;
  // The views point into the strings of args, which must stay unchanged while they are in use.
  const std::vector<std::string_view> views(args.begin(), args.end());
  if (ravlo::streamserver::parseProgramOptions(views, server).ok() && !server.help && !server.version) {
    const double rate = server.server.frameRateHz;
    // Written as a negated range so that NaN, which fails both comparisons, aborts as well.
    if (!(rate >= ravlo::streamserver::kMinProgramRateHz && rate <= ravlo::streamserver::kMaxProgramRateHz))
      std::abort();
    for (const auto& subject : server.bvhSubjects)
      if (subject.subject.empty() || subject.path.empty()) std::abort();
  }

  ravlo::probe::MonitorOptions probe;
  std::string help;
  const ravlo::cli::Parsed parsed = ravlo::probe::parseProbeCommandLine(args, probe, help);
  // A duration is optional, but one that was given must be above zero; NaN fails this too.
  if (parsed.outcome == ravlo::cli::Outcome::Run && (probe.address.empty() || (probe.seconds && !(*probe.seconds > 0))))
    std::abort();
  if (parsed.outcome == ravlo::cli::Outcome::UsageError && parsed.error.find('\n') != std::string::npos) std::abort();
  return 0;
}
