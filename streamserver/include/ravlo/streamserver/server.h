#pragma once
// The data-stream server as a library: ravlo-stream-server is a thin main
// around it, and tests run it in-process on an ephemeral loopback port.
//
// Threads (started by start()): a frame thread produces frames on its own
// schedule, never waiting for a socket, and writes each frame to its own
// clients at once; an admission thread accepts connections and reads their
// Hello; more streaming threads start as more clients need them, each serving
// a share of the clients. Every public member is thread-safe. A client that
// falls behind gets the newest frame, never a queue of old ones; a client
// that sends garbage is dropped with a reason and the others stream on.
//
// What a stranger can cost the server is bounded: memory grows with the bytes
// a client has sent, never with a length it announces (each client message
// has a small size limit, and all connections together share a receive
// budget); connections that have not said Hello are few and short-lived; a
// message once begun must be finished in time; and when the process runs out
// of file descriptors, new connections are refused with a reason until some
// close.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ravlo/protocol/status.h"
#include "ravlo/protocol/wire.h"
#include "ravlo/streamserver/scene.h"

namespace ravlo::streamserver {

using protocol::Status;

// The most clients one streaming thread serves before the next one starts.
inline constexpr std::size_t kClientsPerStreamingThread = 16;

struct ServerOptions {
  std::string bindAddress = "127.0.0.1";  // loopback unless asked otherwise
  std::uint16_t port = 801;               // 0: an ephemeral port, kept across stop() and start()
  double frameRateHz = 120.0;
  // Paced: frames go out at frameRateHz. Unpaced (for tests): only when
  // sendFrame() is called; clips still advance 1/frameRateHz per frame.
  bool paced = true;
  std::string serverName = "ravlo-stream-server";
  // Applied to what clients send; each client message is further limited to
  // what its fields can hold (a Hello to about 1 KiB).
  protocol::Limits limits;
  std::size_t maxClients = 64;
  // Clients from one address at once, so that one peer cannot take every
  // slot. Unset: a quarter of maxClients (at least 1).
  std::optional<std::size_t> maxClientsPerAddress;
  // Connections that have not finished their Hello; when one more arrives,
  // the one that has waited longest is dropped.
  std::size_t maxPendingConnections = 16;
  // Bytes of partly received client messages that all connections together
  // may hold.
  std::size_t receiveBudgetBytes = 4u << 20;
  // The most threads that write frames to clients, the frame thread (which
  // writes to its own clients as soon as it makes a frame) included. The
  // others start as clients need them: a thread serves up to
  // kClientsPerStreamingThread clients while its writes of a frame take
  // less than a quarter of the frame period; more clients start the next
  // thread, so that the last of many clients is not kept waiting behind all
  // the others. 0: half the processor cores, 1 to 8.
  std::size_t streamingThreads = 0;
  std::chrono::milliseconds handshakeTimeout{5000};  // a connection must say Hello within this
  std::chrono::milliseconds messageTimeout{2000};    // a client message, once begun, must be whole within this
  std::chrono::milliseconds stallTimeout{10000};     // a client that takes no bytes for this long is dropped
  std::chrono::milliseconds heartbeatPeriod{250};    // longest silence towards a client
  // Kernel send buffer per client: small, so that a slow client is not
  // sitting on megabytes of old frames inside the kernel.
  int sendBufferBytes = 256 * 1024;
  // Receives one line per event worth telling (client joined, dropped, why).
  // Called from the server's threads, one call at a time; null: quiet.
  std::function<void(const std::string&)> log;
};

struct ClientStats {
  std::string peer;  // "address:port"
  std::uint8_t acknowledgedKinds = 0;
  std::uint64_t framesSent = 0;
  // Produced while the client streamed but not sent to it: replaced by a
  // newer frame before the client could take it, skipped by a streaming
  // thread that fell behind, or made for data kinds it had just left.
  std::uint64_t framesDropped = 0;
  // Numbers of the first and last frame written to the client (0: none yet).
  std::uint64_t firstFrameSent = 0;
  std::uint64_t lastFrameSent = 0;
};

class StreamServer {
 public:
  explicit StreamServer(ServerOptions options = {});
  ~StreamServer();  // stops
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  // Binds and starts streaming. Fails with a message for an address in use, a
  // port that needs privilege, or a bad address. Restarting after stop()
  // binds the same port again.
  Status start();
  // Closes every client and the listening socket; the scene is kept.
  void stop();
  bool running() const;
  std::uint16_t port() const;  // the bound port; 0 before the first start

  // What is streamed; change it at any time.
  Scene& scene();

  void setFrameRate(double frameRateHz);
  // Makes the server acknowledge (and send) exactly `kinds` (protocol::DataKind
  // bits) to every client, whatever they ask for; nullopt: what they ask.
  void forceDataKinds(std::optional<std::uint8_t> kinds);

  // Unpaced servers: produces and sends one frame now; returns its number
  // once handed to the clients (nullopt when not running).
  std::optional<std::uint64_t> sendFrame(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

  // ---- waiting on conditions (bounded; false or nullopt on timeout)

  // The number of the last frame handed to the clients (0: none yet).
  std::uint64_t lastSentFrameNumber() const;
  bool waitForFrameSent(std::uint64_t frameNumber, std::chrono::milliseconds timeout) const;
  // Waits until a frame that includes every scene change made before the
  // call has been handed to the clients; returns that frame's number.
  std::optional<std::uint64_t> waitForChangesSent(std::chrono::milliseconds timeout) const;
  // Clients past the handshake.
  std::size_t clientCount() const;
  bool waitForClientCount(std::size_t count, std::chrono::milliseconds timeout) const;
  std::vector<ClientStats> clientStats() const;
  // Threads writing frames to clients now (the frame thread counts always);
  // 0 when not running.
  std::size_t streamingThreadsInUse() const;
  // Processor time the server's threads (frames, admission, streaming) have
  // used since start(), in seconds.
  double networkThreadCpuSeconds() const;

 private:
  class Core;
  std::unique_ptr<Core> mCore;
};

}  // namespace ravlo::streamserver
