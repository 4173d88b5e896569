/*
 * Keeps the counts and settings that the server's threads share. A client's slot is taken in
 * reserveClient, counted as a client in clientStarted and given back in clientEnded. Streaming
 * threads report progress through frameOffered, which moves the mark in mSent forward when the
 * slowest thread advances. Both kinds of change wake mChanged, on which the waitFor functions
 * sleep. The structure and the log have mutexes of their own, while the frame rate and the forced
 * kinds are atomics.
 */
#include "server_state.h"

#include <algorithm>

#include "ravlo/cli/display_text.h"

namespace ravlo::streamserver {

namespace {
constexpr double kMinRateHz = 0.1;
constexpr double kMaxRateHz = 10000.0;

double clampRate(double hz) { return std::clamp(hz, kMinRateHz, kMaxRateHz); }
}  // namespace

std::string printable(std::string text) { return cli::displayText(text); }

ServerState::ServerState(ServerOptions options)
    : mOptions(std::move(options)),
      mClientMessages(protocol::clientMessageLimits(mOptions.limits)),
      mReceiveBudget(mOptions.receiveBudgetBytes),
      mRateHz(clampRate(mOptions.frameRateHz)) {}

// With limits of 100 and 4000 the result is the header size plus 4000 plus 1024.
std::size_t ServerState::maxBufferedPerClient() const {
  std::uint32_t largest = 0;
  for (const auto& limit : mClientMessages)
    if (limit) largest = std::max(largest, *limit);
  // The start of one message, and one read's worth of what follows it.
  return protocol::kHeaderBytes + largest + kReadChunkBytes;
}

void ServerState::setFrameRate(double hz) { mRateHz.store(clampRate(hz)); }

std::uint8_t ServerState::kindsFor(std::uint8_t wanted) const {
  const int forced = mForcedKinds.load();
  return forced < 0 ? wanted : static_cast<std::uint8_t>(forced);
}

void ServerState::forceKinds(std::optional<std::uint8_t> kinds) {
  // -1 means that no policy is in force, so a forced 0 still overrides the client's wish. The mask
  // drops bits outside All, which keeps the value within the indexes of mKindsInUse.
  mForcedKinds.store(kinds ? static_cast<int>(*kinds & protocol::DataKind::All) : -1);
}

void ServerState::setStructure(StructureMessage structure) {
  MutexLock lock(mStructureMutex);
  mStructure = std::move(structure);
}

StructureMessage ServerState::structure() const {
  MutexLock lock(mStructureMutex);
  return mStructure;
}

std::string peerAddress(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

std::size_t ServerState::maxClientsPerAddress() const {
  // Without an explicit limit one address gets a quarter of the slots: 10 gives 2, while 3 gives 0
  // and is raised to 1.
  return mOptions.maxClientsPerAddress.value_or(std::max<std::size_t>(1, mOptions.maxClients / 4));
}

std::optional<std::string> ServerState::reserveClient(const std::string& address) {
  MutexLock lock(mMutex);
  if (mReservedClients >= mOptions.maxClients)
    return "the server already serves its limit of " + std::to_string(mOptions.maxClients) + " clients";
  std::size_t& fromAddress = mReservedByAddress[address];
  if (fromAddress >= maxClientsPerAddress()) {
    if (fromAddress == 0) mReservedByAddress.erase(address);
    return "the server already serves " + std::to_string(fromAddress) + " clients from " + address +
           ", its limit for one address";
  }
  ++fromAddress;
  ++mReservedClients;
  return std::nullopt;
}

void ServerState::clientStarted() {
  {
    MutexLock lock(mMutex);
    ++mClientCount;
  }
  mChanged.NotifyAll();
}

// `started` tells whether clientStarted ran for this client; if not, only the slot is returned.
void ServerState::clientEnded(const std::string& address, bool started) {
  {
    MutexLock lock(mMutex);
    // A call that comes after resetClients finds zeros, and the unsigned counts must not wrap
    // below them.
    if (mReservedClients > 0) --mReservedClients;
    if (const auto it = mReservedByAddress.find(address); it != mReservedByAddress.end() && --it->second == 0)
      mReservedByAddress.erase(it);
    if (started && mClientCount > 0) --mClientCount;
  }
  mChanged.NotifyAll();
}

std::size_t ServerState::clientCount() const {
  MutexLock lock(mMutex);
  return mClientCount;
}

template <typename Done>
bool ServerState::waitUntil(Clock::time_point deadline, Done done) const {
  // mChanged serves several conditions, so each wake-up tests again. After the deadline a last
  // test catches a change that came together with it.
  while (!done())
    if (!mChanged.WaitUntil(mMutex, deadline)) return done();
  return true;
}

bool ServerState::waitForClientCount(std::size_t count, std::chrono::milliseconds timeout) const {
  const Clock::time_point deadline = Clock::now() + timeout;
  MutexLock lock(mMutex);
  return waitUntil(deadline, [&]() REQUIRES(mMutex) { return mClientCount == count; });
}

void ServerState::resetClients() {
  {
    MutexLock lock(mMutex);
    mReservedClients = 0;
    mReservedByAddress.clear();
    mClientCount = 0;
  }
  mChanged.NotifyAll();
}

void ServerState::resetFrameProgress(std::size_t streamingThreads) {
  MutexLock lock(mMutex);
  // Starting from mSent instead of zero lets the progress go on from where it stood.
  mOfferedByThread.assign(streamingThreads, mSent);
}

void ServerState::frameOffered(std::size_t thread, std::uint64_t frameNumber, std::uint64_t revision) {
  {
    MutexLock lock(mMutex);
    // Also keeps min_element off an empty vector before resetFrameProgress has sized it.
    if (thread >= mOfferedByThread.size()) return;
    mOfferedByThread[thread] = {frameNumber, revision};
    // With threads at 7, 5 and 9 the mark is 5; once the second reports 8 it becomes 7.
    const Offered least =
        *std::min_element(mOfferedByThread.begin(), mOfferedByThread.end(),
                          [](const Offered& a, const Offered& b) { return a.frameNumber < b.frameNumber; });
    if (least.frameNumber <= mSent.frameNumber) return;
    mSent = least;
  }
  mChanged.NotifyAll();
}

std::uint64_t ServerState::lastSentFrameNumber() const {
  MutexLock lock(mMutex);
  return mSent.frameNumber;
}

bool ServerState::waitForFrameSent(std::uint64_t frameNumber, std::chrono::milliseconds timeout) const {
  const Clock::time_point deadline = Clock::now() + timeout;
  MutexLock lock(mMutex);
  return waitUntil(deadline, [&]() REQUIRES(mMutex) { return mSent.frameNumber >= frameNumber; });
}

std::optional<std::uint64_t> ServerState::waitForRevisionSent(std::uint64_t revision,
                                                              std::chrono::milliseconds timeout) const {
  const Clock::time_point deadline = Clock::now() + timeout;
  MutexLock lock(mMutex);
  if (!waitUntil(deadline, [&]() REQUIRES(mMutex) { return mSent.revision >= revision; })) return std::nullopt;
  // Read under the same lock as the test; it may be a later frame than the first with that
  // revision.
  return mSent.frameNumber;
}

void ServerState::log(const std::string& line) const {
  if (!mOptions.log) return;
  MutexLock lock(mLogMutex);
  mOptions.log(line);
}

}  // namespace ravlo::streamserver
