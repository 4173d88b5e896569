// ravlo-stream-server: streams procedural, BVH or C3D motion to stream clients.

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ravlo/streamserver/program_options.h"
#include "ravlo/streamserver/server.h"

namespace {

void printLine(const std::string& line) {
  std::fprintf(stderr, "ravlo-stream-server: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravlo::streamserver;
  ProgramOptions options;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (auto s = parseProgramOptions(args, options); !s) {
    printLine(s.message());
    return 2;
  }
  if (options.help) {
    std::fputs(kServerUsage, stdout);
    return 0;
  }
  options.server.log = printLine;

  // Signals are taken by sigwait below, never by the network thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  StreamServer server(options.server);
  if (auto s = loadScene(options, server.scene(), [](const std::string& note) { printLine("note: " + note); }); !s) {
    printLine(s.message());
    return 2;
  }
  for (const SubjectDefinition& subject : server.scene().subjects())
    printLine("subject '" + subject.name + "': " + std::to_string(subject.segments.size()) + " segments, " +
              std::to_string(subject.markers.size()) + " markers");
  if (auto s = server.start(); !s) {
    printLine(s.message());
    return 1;
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stop();
  return 0;
}
