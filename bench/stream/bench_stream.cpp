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
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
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

// Seconds of processor time `thread` has used.
double cpuSeconds(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return 0.0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

// What one paced run measured in its window.
struct Run {
  std::vector<double> latencyUs;  // from each frame's stamp to its last byte at each receiver
  double cpuSeconds = 0.0;        // of the sending threads
  double wallSeconds = 0.0;
  std::uint64_t frames = 0;  // produced (per sending thread, for the raw sender)
  std::size_t threads = 0;   // sending threads
};

// Counts the receivers' latencies for one window; `cpu` reads the senders'
// processor time and `frames` their frame count.
template <typename Cpu, typename Frames>
void measure(std::vector<std::unique_ptr<LatencyReceiver>>& receivers, std::chrono::milliseconds window, Cpu cpu,
             Frames frames, Run& run) {
  for (auto& r : receivers) r->count(true);
  const double cpuBefore = cpu();
  const std::uint64_t framesBefore = frames();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(window);
  run.cpuSeconds = cpu() - cpuBefore;
  run.frames = frames() - framesBefore;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  for (auto& r : receivers) r->count(false);
  std::this_thread::sleep_for(20ms);  // a frame in flight lands uncounted
  for (auto& r : receivers) run.latencyUs.insert(run.latencyUs.end(), r->samples().begin(), r->samples().end());
}

// The baseline, the least work a sender can do: `threads` threads, each paced
// at the rate on absolute deadlines like the server's frame thread, write the
// frame's bytes to their share of the receivers in turn with plain blocking
// sends.
Run rawPaced(int clients, std::size_t threads, std::chrono::milliseconds window) {
  protocol::Bytes encoded;
  protocol::encode(sceneFrame(), protocol::DataKind::All, encoded);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len);
  ::listen(listener, clients);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<std::unique_ptr<LatencyReceiver>> receivers;
  std::vector<std::vector<int>> peersByThread(threads);
  for (int i = 0; i < clients; ++i) {
    receivers.push_back(std::make_unique<LatencyReceiver>(connectTo(ntohs(addr.sin_port))));
    const int peer = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    peersByThread[static_cast<std::size_t>(i) % threads].push_back(peer);
  }
  std::atomic<bool> sending{true};
  std::atomic<std::uint64_t> frames{0};
  std::vector<std::thread> senders;
  for (std::size_t t = 0; t < threads; ++t)
    senders.emplace_back([&, t, frame = encoded]() mutable {
      const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / kLatencyRateHz));
      auto next = std::chrono::steady_clock::now();
      while (sending.load()) {
        const std::int64_t now = systemNowNs();
        std::memcpy(frame.data() + protocol::kHeaderBytes + 12, &now, sizeof now);
        for (const int peer : peersByThread[t]) ::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (t == 0) frames.fetch_add(1);
        next += period;
        std::this_thread::sleep_until(next);
      }
    });
  Run run;
  run.threads = threads;
  measure(
      receivers, window,
      [&] {
        double seconds = 0.0;
        for (auto& sender : senders) seconds += cpuSeconds(sender);
        return seconds;
      },
      [&] { return frames.load(); }, run);
  sending.store(false);
  for (auto& sender : senders) sender.join();
  for (const auto& peers : peersByThread)
    for (const int peer : peers) ::close(peer);
  receivers.clear();
  ::close(listener);
  return run;
}

// The server, paced at the same rate, with at most `maxThreads` streaming
// threads (0: its default), its clients the same receivers as the baseline's.
Run serverPaced(int clients, std::size_t maxThreads, std::chrono::milliseconds window) {
  ss::ServerOptions options;
  options.port = 0;
  options.frameRateHz = kLatencyRateHz;
  options.streamingThreads = maxThreads;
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
  std::this_thread::sleep_for(50ms);  // past the welcome and the structure
  Run run;
  run.threads = server.streamingThreadsInUse();
  measure(
      receivers, window, [&] { return server.networkThreadCpuSeconds(); }, [&] { return server.lastSentFrameNumber(); },
      run);
  server.stop();
  receivers.clear();
  return run;
}

// Rounds of the server and the baseline, alternating so that both meet the
// same machine load; the baseline sends with as many threads as the server
// streamed with.
constexpr int kRounds = 5;

struct SideBySide {
  Run server, raw;
};

void append(Run& all, const Run& run) {
  all.latencyUs.insert(all.latencyUs.end(), run.latencyUs.begin(), run.latencyUs.end());
  all.cpuSeconds += run.cpuSeconds;
  all.wallSeconds += run.wallSeconds;
  all.frames += run.frames;
  all.threads = std::max(all.threads, run.threads);
}

SideBySide sideBySide(int clients, std::size_t maxThreads, std::chrono::milliseconds window) {
  SideBySide all;
  for (int round = 0; round < kRounds; ++round) {
    const Run server = serverPaced(clients, maxThreads, window);
    append(all.server, server);
    append(all.raw, rawPaced(clients, std::max<std::size_t>(1, server.threads), window));
  }
  return all;
}

// From the sender stamping a frame to its last byte reaching each client, at
// 240 Hz: the server against the raw sender of the same bytes at the same
// rate with the same number of sending threads, in the same run. Arguments:
// clients, the server's most streaming threads (1: the frame thread sends to
// every client; 0: the default).
void BM_OneWayLatencyAt240Hz(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const auto maxThreads = static_cast<std::size_t>(state.range(1));
  SideBySide runs;
  for (auto _ : state) runs = sideBySide(clients, maxThreads, kLatencyWindow);
  const Percentiles raw = percentiles(runs.raw.latencyUs), server = percentiles(runs.server.latencyUs);
  state.counters["threads"] = static_cast<double>(runs.server.threads);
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

// The server's processor time (every thread of it) with 16 clients taking
// every frame at 240 Hz, beside the raw sender's with the same number of
// sending threads: per frame, and as a share of one core.
void BM_Server16ClientsAt240Hz(benchmark::State& state) {
  constexpr int kClients = 16;
  SideBySide runs;
  for (auto _ : state) runs = sideBySide(kClients, 0, 2s);
  auto perFrameUs = [](const Run& run) {
    return run.frames > 0 ? 1e6 * run.cpuSeconds / static_cast<double>(run.frames) : 0.0;
  };
  auto percentOfCore = [](const Run& run) {
    return run.wallSeconds > 0 ? 100.0 * run.cpuSeconds / run.wallSeconds : 0.0;
  };
  state.counters["threads"] = static_cast<double>(runs.server.threads);
  state.counters["server_cpu_us_per_frame"] = perFrameUs(runs.server);
  state.counters["raw_cpu_us_per_frame"] = perFrameUs(runs.raw);
  state.counters["server_cpu_percent_of_core"] = percentOfCore(runs.server);
  state.counters["raw_cpu_percent_of_core"] = percentOfCore(runs.raw);
  state.counters["cpu_vs_raw"] = runs.raw.cpuSeconds > 0.0 ? perFrameUs(runs.server) / perFrameUs(runs.raw) : 0.0;
}
BENCHMARK(BM_Server16ClientsAt240Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
