// ravlo-stream-probe: connects to a data-stream server with the client
// library, lists what it streams, then reports the stream once a second.

#include <RavloDataStreamSDK/Client.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

namespace sdk = RavloDataStreamSDK::CPP;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: ravlo-stream-probe HOST:PORT [--seconds N]\n"
    "\n"
    "Connects to a data-stream server, prints its subjects with their segment\n"
    "and marker counts, then once a second the frame rate, the timecode, the\n"
    "dropped frames and the time from the server sending a frame to GetFrame.\n"
    "\n"
    "  --seconds N   stop after N seconds (default: run until interrupted)\n"
    "  --help        show this text\n";

std::atomic<bool> gStop{false};

void onSignal(int) { gStop.store(true); }

const char* standardName(sdk::TimecodeStandard::Enum standard) {
  switch (standard) {
    case sdk::TimecodeStandard::PAL:
      return "PAL 25";
    case sdk::TimecodeStandard::NTSC:
      return "NTSC 30";
    case sdk::TimecodeStandard::NTSCDrop:
      return "NTSC drop";
    case sdk::TimecodeStandard::Film:
      return "film 24";
    case sdk::TimecodeStandard::None:
      break;
  }
  return "none";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "ravlo-stream-probe: %s\n", message.c_str());
  return 1;
}

void printStructure(const sdk::Client& client) {
  const std::uint32_t subjects = client.GetSubjectCount().Count;
  std::printf("%u subject(s)\n", subjects);
  for (std::uint32_t i = 0; i < subjects; ++i) {
    const sdk::String name = client.GetSubjectName(i).Name;
    std::printf("  subject '%s': %u segments, %u markers\n", name.c_str(), client.GetSegmentCount(name).Count,
                client.GetMarkerCount(name).Count);
  }
  std::printf("  unlabelled markers: %u\n", client.GetUnlabeledMarkerCount().Count);
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  double seconds = 0.0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--seconds") {
      char* end = nullptr;
      if (i + 1 >= argc || (seconds = std::strtod(argv[i + 1], &end), *end != '\0') || !(seconds > 0.0))
        return fail("--seconds needs a positive number\n" + std::string(kUsage));
      ++i;
    } else if (!arg.empty() && arg[0] != '-' && address.empty()) {
      address = arg;
    } else {
      return fail("unexpected argument '" + std::string(arg) + "'\n" + kUsage);
    }
  }
  if (address.empty()) return fail("which server? give HOST:PORT\n" + std::string(kUsage));
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  sdk::Client client;
  if (const auto r = client.Connect(address.c_str()); r.Result != sdk::Result::Success)
    return fail("cannot connect to " + address + ": " + client.GetLastErrorText().Name.c_str());
  client.EnableSegmentData();
  client.EnableMarkerData();
  client.EnableUnlabeledMarkerData();
  const Clock::time_point start = Clock::now();
  while (client.GetFrame().Result != sdk::Result::Success) {
    if (!client.IsConnected().Connected)
      return fail(std::string("connection lost: ") + client.GetLastErrorText().Name.c_str());
    if (Clock::now() - start > std::chrono::seconds(2))
      return fail("connected to " + address + " but no frame arrived in 2 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("connected to %s, server rate %.1f Hz\n", address.c_str(), client.GetFrameRate().FrameRateHz);
  printStructure(client);
  std::fflush(stdout);

  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::uint64_t lastFrame = client.GetFrameNumber().FrameNumber;
  std::uint64_t frames = 0;
  double latencySum = 0.0, latencyMax = 0.0;
  Clock::time_point windowStart = Clock::now();
  while (!gStop.load() && (seconds == 0.0 || Clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (client.GetFrame().Result != sdk::Result::Success) {
      if (!client.IsConnected().Connected)
        return fail(std::string("connection lost: ") + client.GetLastErrorText().Name.c_str());
      continue;
    }
    const std::uint64_t frame = client.GetFrameNumber().FrameNumber;
    if (frame != lastFrame) {
      lastFrame = frame;
      ++frames;
      const double latency = client.GetLatency().Seconds;
      latencySum += latency;
      if (latency > latencyMax) latencyMax = latency;
    }
    const double window = std::chrono::duration<double>(Clock::now() - windowStart).count();
    if (window >= 1.0) {
      const sdk::TimecodeResult tc = client.GetTimecode();
      std::printf(
          "frame %llu  %.1f frames/s  timecode %02u:%02u:%02u:%02u (%s)  dropped %llu  send->GetFrame avg %.3f ms max "
          "%.3f ms\n",
          static_cast<unsigned long long>(frame), static_cast<double>(frames) / window, tc.Hours, tc.Minutes,
          tc.Seconds, tc.Frames, standardName(tc.Standard),
          static_cast<unsigned long long>(client.GetDroppedFrameCount().DroppedFrames),
          frames ? latencySum / static_cast<double>(frames) * 1e3 : 0.0, latencyMax * 1e3);
      std::fflush(stdout);
      frames = 0;
      latencySum = latencyMax = 0.0;
      windowStart = Clock::now();
    }
  }
  client.Disconnect();
  return 0;
}
