// The stream's hot paths, side by side: a query by names, encoding and
// decoding a frame, server-to-client latency next to a raw TCP round trip of
// the same size, and one server feeding 16 clients at 240 Hz.
//
// Scene throughout: 8 subjects x 60 segments, 60 labelled markers each and
// 100 unlabelled markers.

#include <RavloDataStreamSDK/Client.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ravlo/protocol/codec.h"
#include "ravlo/streamserver/server.h"

namespace {

namespace sdk = RavloDataStreamSDK::CPP;
namespace protocol = ravlo::protocol;
namespace ss = ravlo::streamserver;
using namespace std::chrono_literals;

constexpr int kSubjects = 8;
constexpr int kSegments = 60;
constexpr int kMarkers = 60;
constexpr int kUnlabeled = 100;

std::string subjectName(int s) { return "Subject" + std::to_string(s); }
std::string segmentName(int g) { return "Segment" + std::to_string(g); }

void fillScene(ss::Scene& scene) {
  std::vector<ss::SubjectDefinition> subjects;
  for (int s = 0; s < kSubjects; ++s) {
    ss::SubjectDefinition subject{subjectName(s), {}, {}};
    for (int g = 0; g < kSegments; ++g) subject.segments.push_back({segmentName(g), g == 0 ? "" : segmentName(g - 1)});
    for (int m = 0; m < kMarkers; ++m) subject.markers.push_back("Marker" + std::to_string(m));
    subjects.push_back(std::move(subject));
  }
  scene.setSubjects(std::move(subjects));
  scene.setUnlabeledCount(kUnlabeled);
}

protocol::Frame sceneFrame() {
  ss::Scene scene;
  fillScene(scene);
  protocol::Frame frame;
  protocol::Structure structure;
  scene.sample(1, 0.0, 120.0, frame, 0, structure);
  return frame;
}

std::string address(const ss::StreamServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

bool waitForFrame(sdk::Client& client, std::uint64_t frameNumber) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < deadline)
    if (client.GetFrame().Result == sdk::Result::Success && client.GetFrameNumber().FrameNumber >= frameNumber)
      return true;
  return false;
}

// An unpaced server with the scene and one client with every kind enabled.
struct Connected {
  Connected() : server(options()) {
    fillScene(server.scene());
    server.start();
    client.Connect(address(server).c_str());
    client.EnableSegmentData();
    client.EnableMarkerData();
    client.EnableUnlabeledMarkerData();
  }
  static ss::ServerOptions options() {
    ss::ServerOptions o;
    o.port = 0;
    o.paced = false;
    return o;
  }
  ss::StreamServer server;
  sdk::Client client;
};

void BM_GetSegmentLocalTranslationByNames(benchmark::State& state) {
  Connected c;
  const auto sent = c.server.sendFrame();
  if (!sent || !waitForFrame(c.client, *sent)) return state.SkipWithError("no frame");
  // The names as the reader holds them: std::string, turned into String per call.
  std::vector<std::pair<std::string, std::string>> names;
  for (int s = 0; s < kSubjects; ++s)
    for (int g = 0; g < kSegments; ++g) names.emplace_back(subjectName(s), segmentName(g));
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [subject, segment] = names[i];
    benchmark::DoNotOptimize(c.client.GetSegmentLocalTranslation(subject, segment));
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_GetSegmentLocalTranslationByNames)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameEncodeDecode(benchmark::State& state) {
  const protocol::Frame frame = sceneFrame();
  protocol::Bytes bytes;
  protocol::Frame decoded;
  for (auto _ : state) {
    protocol::encode(frame, protocol::DataKind::All, bytes);
    const bool ok = protocol::decode(protocol::Payload(bytes).subspan(protocol::kHeaderBytes), {}, decoded).ok();
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["frame_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_FrameEncodeDecode)->Repetitions(5)->ReportAggregatesOnly(true);

// Server encoding the frame to the client's GetFrame showing it.
void BM_ServerSendToClientVisible(benchmark::State& state) {
  Connected c;
  for (auto _ : state) {
    const auto sent = c.server.sendFrame();
    if (!sent || !waitForFrame(c.client, *sent)) return state.SkipWithError("frame lost");
    state.SetIterationTime(c.client.GetLatency().Seconds);
  }
}
BENCHMARK(BM_ServerSendToClientVisible)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A raw TCP loopback round trip of one frame's bytes (there and back).
void BM_RawTcpRoundTripSamePayload(benchmark::State& state) {
  protocol::Bytes payload;
  protocol::encode(sceneFrame(), protocol::DataKind::All, payload);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&addr), len);
  const int peer = ::accept(listener, nullptr, nullptr);
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto readAll = [](int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::recv(fd, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  };
  std::thread echo([&] {
    std::vector<std::uint8_t> buffer(payload.size());
    while (readAll(peer, buffer.data(), buffer.size())) ::send(peer, buffer.data(), buffer.size(), MSG_NOSIGNAL);
  });
  std::vector<std::uint8_t> back(payload.size());
  for (auto _ : state) {
    ::send(client, payload.data(), payload.size(), MSG_NOSIGNAL);
    readAll(client, back.data(), back.size());
  }
  ::shutdown(client, SHUT_RDWR);
  echo.join();
  ::close(peer);
  ::close(client);
  ::close(listener);
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
}
BENCHMARK(BM_RawTcpRoundTripSamePayload)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One paced server at 240 Hz and 16 clients taking every frame, for two
// seconds: the server's network-thread CPU, as a share of one core.
void BM_Server16ClientsAt240Hz(benchmark::State& state) {
  constexpr int kClients = 16;
  ss::ServerOptions options;
  options.port = 0;
  options.frameRateHz = 240.0;
  ss::StreamServer server(options);
  fillScene(server.scene());
  server.start();
  std::vector<std::unique_ptr<sdk::Client>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<sdk::Client>());
    clients.back()->Connect(address(server).c_str());
    clients.back()->EnableSegmentData();
    clients.back()->EnableMarkerData();
    clients.back()->EnableUnlabeledMarkerData();
  }
  if (!server.waitForClientCount(kClients, 5s)) return state.SkipWithError("clients did not connect");
  for (auto _ : state) {
    const double cpuBefore = server.networkThreadCpuSeconds();
    const std::uint64_t framesBefore = server.lastSentFrameNumber();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    state.counters["server_cpu_percent_of_core"] = 100.0 * (server.networkThreadCpuSeconds() - cpuBefore) / wall;
    state.counters["frames_per_s"] = static_cast<double>(server.lastSentFrameNumber() - framesBefore) / wall;
  }
  std::uint64_t sent = 0, dropped = 0;
  for (const ss::ClientStats& stats : server.clientStats()) {
    sent += stats.framesSent;
    dropped += stats.framesDropped;
  }
  state.counters["client_frames_sent"] = static_cast<double>(sent);
  state.counters["client_frames_dropped"] = static_cast<double>(dropped);
}
BENCHMARK(BM_Server16ClientsAt240Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
