// The stream's hot paths, side by side: a query by names, encoding and
// decoding a frame, one-way latency from the server to 1, 16 and 64 clients
// next to a paced raw TCP sender of the same bytes, and one server feeding 16
// clients at 240 Hz.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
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

// ---- one-way latency, paced, beside a raw TCP baseline of the same payload

constexpr double kLatencyRateHz = 240.0;
constexpr auto kLatencyWindow = 750ms;

std::int64_t systemNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool readAll(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads Frame messages until the peer closes, noting for each the time from
// its send stamp to its last byte arriving, in microseconds.
class LatencyReceiver {
 public:
  explicit LatencyReceiver(int fd) : mFd(fd) {
    mSamples.reserve(4096);
    mThread = std::thread([this] {
      std::uint8_t header[protocol::kHeaderBytes];
      std::vector<std::uint8_t> payload;
      while (readAll(mFd, header, sizeof header)) {
        protocol::Header h;
        if (!protocol::decodeHeader(header, {}, h).ok()) return;
        payload.resize(h.payloadBytes);
        if (!readAll(mFd, payload.data(), payload.size())) return;
        if (h.type != protocol::MessageType::Frame || payload.size() < 20) continue;
        std::int64_t sentNs = 0;
        std::memcpy(&sentNs, payload.data() + 12, sizeof sentNs);  // after structure id and frame number
        if (mCounting.load()) mSamples.push_back(static_cast<double>(systemNowNs() - sentNs) * 1e-3);
      }
    });
  }
  ~LatencyReceiver() {
    ::shutdown(mFd, SHUT_RDWR);
    mThread.join();
    ::close(mFd);
  }
  void count(bool on) { mCounting.store(on); }
  int fd() const { return mFd; }
  // After the thread has ended (the destructor) or while counting is off.
  const std::vector<double>& samples() const { return mSamples; }

 private:
  int mFd;
  std::atomic<bool> mCounting{false};
  std::vector<double> mSamples;
  std::thread mThread;
};

struct Percentiles {
  double p50 = 0.0, p99 = 0.0;
};

Percentiles percentiles(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
  return {at(0.5), at(0.99)};
}

// Collects the latencies of `receivers` for one window.
std::vector<double> collect(std::vector<std::unique_ptr<LatencyReceiver>>& receivers) {
  for (auto& r : receivers) r->count(true);
  std::this_thread::sleep_for(kLatencyWindow);
  for (auto& r : receivers) r->count(false);
  std::this_thread::sleep_for(20ms);  // a frame in flight lands uncounted
  std::vector<double> all;
  for (auto& r : receivers) all.insert(all.end(), r->samples().begin(), r->samples().end());
  return all;
}

// The baseline: one thread, paced like the server's frame thread, writes the
// frame's bytes to every receiver in turn with plain blocking sends.
std::vector<double> rawOneWay(int clients) {
  protocol::Bytes frame;
  protocol::encode(sceneFrame(), protocol::DataKind::All, frame);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len);
  ::listen(listener, clients);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<std::unique_ptr<LatencyReceiver>> receivers;
  std::vector<int> peers;
  for (int i = 0; i < clients; ++i) {
    receivers.push_back(std::make_unique<LatencyReceiver>(connectTo(ntohs(addr.sin_port))));
    peers.push_back(::accept(listener, nullptr, nullptr));
    const int one = 1;
    ::setsockopt(peers.back(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / kLatencyRateHz));
    auto next = std::chrono::steady_clock::now();
    while (sending.load()) {
      const std::int64_t now = systemNowNs();
      std::memcpy(frame.data() + protocol::kHeaderBytes + 12, &now, sizeof now);
      for (const int peer : peers) ::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL);
      next += period;
      std::this_thread::sleep_until(next);
    }
  });
  std::vector<double> samples = collect(receivers);
  sending.store(false);
  sender.join();
  for (const int peer : peers) ::close(peer);
  receivers.clear();
  ::close(listener);
  return samples;
}

// The server, paced at the same rate, with `threads` streaming threads.
std::vector<double> serverOneWay(int clients, std::size_t threads) {
  ss::ServerOptions options;
  options.port = 0;
  options.frameRateHz = kLatencyRateHz;
  options.streamingThreads = threads;
  options.maxClients = static_cast<std::size_t>(clients);
  options.maxClientsPerAddress = options.maxClients;  // every client comes from loopback
  ss::StreamServer server(options);
  fillScene(server.scene());
  server.start();
  std::vector<std::unique_ptr<LatencyReceiver>> receivers;
  protocol::Bytes hello;
  protocol::encode(protocol::Hello{protocol::kVersion, protocol::kVersion, protocol::DataKind::All, "bench"}, hello);
  for (int i = 0; i < clients; ++i) {
    receivers.push_back(std::make_unique<LatencyReceiver>(connectTo(server.port())));
    ::send(receivers.back()->fd(), hello.data(), hello.size(), MSG_NOSIGNAL);
  }
  server.waitForClientCount(static_cast<std::size_t>(clients), 5s);
  std::vector<double> samples = collect(receivers);
  server.stop();
  receivers.clear();
  return samples;
}

// From the sender stamping a frame to its last byte reaching each client, at
// 240 Hz: the server against a raw TCP sender of the same bytes at the same
// rate, in the same run, alternating so that both meet the same machine load.
// Arguments: clients, the server's streaming threads (1: one after another,
// as a single network thread sends; 0: the default).
void BM_OneWayLatencyAt240Hz(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const auto threads = static_cast<std::size_t>(state.range(1));
  Percentiles raw, server;
  for (auto _ : state) {
    raw = percentiles(rawOneWay(clients));
    server = percentiles(serverOneWay(clients, threads));
  }
  state.counters["raw_p50_us"] = raw.p50;
  state.counters["raw_p99_us"] = raw.p99;
  state.counters["server_p50_us"] = server.p50;
  state.counters["server_p99_us"] = server.p99;
  state.counters["p50_vs_raw"] = raw.p50 > 0.0 ? server.p50 / raw.p50 : 0.0;
}
BENCHMARK(BM_OneWayLatencyAt240Hz)
    ->ArgNames({"clients", "threads"})
    ->Args({1, 0})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({64, 1})
    ->Args({64, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One paced server at 240 Hz and 16 clients taking every frame, for two
// seconds: the server's network-thread CPU, as a share of one core.
void BM_Server16ClientsAt240Hz(benchmark::State& state) {
  constexpr int kClients = 16;
  ss::ServerOptions options;
  options.port = 0;
  options.frameRateHz = 240.0;
  options.maxClientsPerAddress = kClients;  // every client comes from loopback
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
