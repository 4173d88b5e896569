#pragma once
// What the threads of a running server share: the options, the receive
// budget, the frame rate and the kinds policy, the current structure, the
// kinds that clients use, the client count and how far frames have gone out.
// Every member is thread-safe.

#include <array>
#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ravlo/protocol/codec.h"
#include "ravlo/protocol/message_reader.h"
#include "ravlo/streamserver/server.h"
#include "ravlo/thread_safety.h"

namespace ravlo::streamserver {

using SharedBytes = std::shared_ptr<const protocol::Bytes>;
using Clock = std::chrono::steady_clock;
inline constexpr std::size_t kKindCombinations = protocol::DataKind::All + 1;
// What one read from a client's socket takes at most.
inline constexpr std::size_t kReadChunkBytes = 1024;

// An encoded Structure message and the id it carries.
struct StructureMessage {
  std::uint32_t id = 0;
  SharedBytes bytes;
};

// A peer's address as the per-address client limit counts it: an IPv4 peer
// reached over IPv6 counts as its IPv4 address.
std::string peerAddress(const boost::asio::ip::address& address);

// A peer's text as it may go into a log line: no control characters (cli::displayText).
std::string printable(std::string text);

class ServerState {
 public:
  explicit ServerState(ServerOptions options);

  const ServerOptions& options() const { return mOptions; }
  protocol::ReceiveBudget& receiveBudget() { return mReceiveBudget; }
  const protocol::MessageSizeLimits& clientMessages() const { return mClientMessages; }
  // The most one client connection holds of what it sent.
  std::size_t maxBufferedPerClient() const;

  double frameRateHz() const { return mRateHz.load(); }
  void setFrameRate(double hz);

  // The kinds to acknowledge to a client that wants `wanted`.
  std::uint8_t kindsFor(std::uint8_t wanted) const;
  void forceKinds(std::optional<std::uint8_t> kinds);

  // Streaming sessions say which combination of kinds they take, so that the
  // frame thread encodes each frame once per combination in use.
  void kindsTaken(std::uint8_t kinds) { mKindsInUse[kinds].fetch_add(1); }
  void kindsReleased(std::uint8_t kinds) { mKindsInUse[kinds].fetch_sub(1); }
  bool kindsInUse(std::uint8_t kinds) const { return mKindsInUse[kinds].load() > 0; }

  void setStructure(StructureMessage structure) EXCLUDES(mStructureMutex);
  StructureMessage structure() const EXCLUDES(mStructureMutex);

  // ---- clients past the handshake
  // A slot is reserved when a Hello is accepted, and the client counts once
  // its streaming thread has taken it on. `address` is the peer's address
  // without its port (peerAddress).
  // Takes a slot; when none is free, the reason.
  std::optional<std::string> reserveClient(const std::string& address) EXCLUDES(mMutex);
  void clientStarted() EXCLUDES(mMutex);
  void clientEnded(const std::string& address, bool started) EXCLUDES(mMutex);
  std::size_t maxClientsPerAddress() const;
  std::size_t clientCount() const EXCLUDES(mMutex);
  bool waitForClientCount(std::size_t count, std::chrono::milliseconds timeout) const EXCLUDES(mMutex);

  // ---- frames handed to the clients
  void resetFrameProgress(std::size_t streamingThreads) EXCLUDES(mMutex);
  // Streaming thread `thread` has offered frame `frameNumber` (of scene
  // revision `revision`) to its clients, or has none to offer it to.
  void frameOffered(std::size_t thread, std::uint64_t frameNumber, std::uint64_t revision) EXCLUDES(mMutex);
  std::uint64_t lastSentFrameNumber() const EXCLUDES(mMutex);
  bool waitForFrameSent(std::uint64_t frameNumber, std::chrono::milliseconds timeout) const EXCLUDES(mMutex);
  std::optional<std::uint64_t> waitForRevisionSent(std::uint64_t revision, std::chrono::milliseconds timeout) const
      EXCLUDES(mMutex);

  void resetClients() EXCLUDES(mMutex);
  void log(const std::string& line) const EXCLUDES(mLogMutex);

 private:
  const ServerOptions mOptions;
  const protocol::MessageSizeLimits mClientMessages;
  protocol::ReceiveBudget mReceiveBudget;
  std::atomic<double> mRateHz;
  std::atomic<int> mForcedKinds{-1};
  std::array<std::atomic<int>, kKindCombinations> mKindsInUse{};

  mutable ravlo::Mutex mStructureMutex;
  StructureMessage mStructure GUARDED_BY(mStructureMutex);

  // Until `done()` or `deadline`; whether done.
  template <typename Done>
  bool waitUntil(Clock::time_point deadline, Done done) const REQUIRES(mMutex);

  mutable ravlo::Mutex mMutex;
  mutable ravlo::CondVar mChanged;
  std::size_t mReservedClients GUARDED_BY(mMutex) = 0;
  // Reserved slots by peer address.
  std::unordered_map<std::string, std::size_t> mReservedByAddress GUARDED_BY(mMutex);
  std::size_t mClientCount GUARDED_BY(mMutex) = 0;
  struct Offered {
    std::uint64_t frameNumber = 0;
    std::uint64_t revision = 0;
  };
  std::vector<Offered> mOfferedByThread GUARDED_BY(mMutex);
  // The least of mOfferedByThread: what every client has been offered.
  Offered mSent GUARDED_BY(mMutex);

  mutable ravlo::Mutex mLogMutex;  // one log call at a time
};

}  // namespace ravlo::streamserver
