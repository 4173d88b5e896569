// ravlo-stream-server: streams procedural, BVH or C3D motion to stream clients.

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ravlo/cli/command_line.h"
#include "ravlo/cli/display_text.h"
#include "ravlo/streamserver/program_options.h"
#include "ravlo/streamserver/server.h"

namespace {

void printLine(const std::string& line) {
  // Lines quote names from files and peers: shown as text, never obeyed by the terminal.
  std::fprintf(stderr, "%s: %s\n", ravlo::streamserver::kServerProgram, ravlo::cli::displayText(line).c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravlo::streamserver;
  ProgramOptions options;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (auto s = parseProgramOptions(args, options); !s) {
    ravlo::cli::printUsageError(kServerProgram, s.message());
    return ravlo::cli::kExitUsage;
  }
  if (options.help) {
    std::fputs(serverHelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts(ravlo::cli::versionText(kServerProgram).c_str());
    return 0;
  }
  options.server.log = printLine;
  std::signal(SIGPIPE, SIG_IGN);

  // Loading runs with the stop signals as they are, so that Ctrl-C ends it.
  StreamServer server(options.server);
  if (auto s = loadScene(
          options, server.scene(), [](const std::string& note) { printLine("note: " + note); }, printLine);
      !s) {
    printLine(s.message());
    return 2;
  }
  for (const SubjectDefinition& subject : server.scene().subjects())
    printLine("subject '" + subject.name + "': " + std::to_string(subject.segments.size()) + " segments, " +
              std::to_string(subject.markers.size()) + " markers");

  // From here on the signals are taken by sigwait below, never by the server's threads.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  if (auto s = server.start(); !s) {
    printLine(s.message());
    return 1;
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stop();
  return 0;
}
