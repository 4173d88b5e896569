#pragma once
// Clients that try to hurt a server, and one well-behaved client that
// measures what reaches it: the time between frames and the rate kept.
// Everything is loopback and bounded in count and time.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "ravlo/protocol/codec.h"

namespace ravlo::test {

using Clock = std::chrono::steady_clock;

// Lets this process open as many descriptors as it may, so that a few
// hundred loopback connections fit on a machine with a low soft limit.
inline void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A connected loopback socket, or -1.
inline int connectLoopback(std::uint16_t port, int receiveBufferBytes = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBufferBytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool sendAll(int fd, const protocol::Bytes& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

inline protocol::Bytes helloBytes(std::uint8_t kinds = protocol::DataKind::All) {
  protocol::Bytes bytes;
  protocol::encode(protocol::Hello{protocol::kVersion, protocol::kVersion, kinds, "hostile"}, bytes);
  return bytes;
}

inline protocol::Bytes headerBytes(protocol::MessageType type, std::uint32_t payloadBytes) {
  protocol::Bytes bytes(protocol::kHeaderBytes);
  protocol::encodeHeader({protocol::kVersion, type, payloadBytes}, bytes.data());
  return bytes;
}

// The ways a hostile connection behaves.
enum class Hostility {
  AnnounceHugeHello,    // a first header announcing 16 MiB, then silence
  BeginAndNeverFinish,  // a Hello, then the start of the largest message allowed, while it keeps reading
  Idle,                 // connects and says nothing
  Garbage,              // damaged copies of real messages, then silence
  ConnectAndLeave,      // connects and closes at once
  DribbleOneByte,       // a Hello, then a message one byte at a time
  HelloAndRead,         // behaves, and only wants to stay: it holds a descriptor of the server
};

// Connections that misbehave, with a thread that reads whatever the server
// sends them (so that none is dropped merely for not reading) and notes
// which ones the server closed.
class HostileCrowd {
 public:
  explicit HostileCrowd(std::uint16_t port) : mPort(port), mRandom(0x5eed) {}
  ~HostileCrowd() { stop(); }

  // Opens `count` connections that behave as `how`; returns how many connected.
  std::size_t open(Hostility how, std::size_t count) {
    std::size_t opened = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int fd = connectLoopback(mPort);
      if (fd < 0) continue;
      ++opened;
      if (!behave(fd, how)) {
        ::close(fd);
        continue;
      }
      std::lock_guard lock(mMutex);
      mConnections.push_back({fd, how, false});
    }
    return opened;
  }

  // Starts reading (and dribbling) in the background.
  void start() {
    mRunning = true;
    mThread = std::thread([this] { run(); });
  }

  void stop() {
    mRunning = false;
    if (mThread.joinable()) mThread.join();
    std::lock_guard lock(mMutex);
    for (const Connection& c : mConnections) ::close(c.fd);
    mConnections.clear();
  }

  // Connections of a kind that the server has closed, and all of that kind.
  std::pair<std::size_t, std::size_t> closedByServer(Hostility how) {
    std::lock_guard lock(mMutex);
    std::size_t closed = 0, all = 0;
    for (const Connection& c : mConnections)
      if (c.how == how) {
        ++all;
        closed += c.closed ? 1 : 0;
      }
    return {closed, all};
  }

 private:
  struct Connection {
    int fd;
    Hostility how;
    bool closed;
  };

  bool behave(int fd, Hostility how) {
    switch (how) {
      case Hostility::AnnounceHugeHello:
        return sendAll(fd, headerBytes(protocol::MessageType::Hello, 16u << 20));
      case Hostility::BeginAndNeverFinish: {
        protocol::Bytes bytes = helloBytes();
        const protocol::Bytes begun = headerBytes(protocol::MessageType::Error, 4 + protocol::kMaxReasonBytes);
        bytes.insert(bytes.end(), begun.begin(), begun.end());
        bytes.insert(bytes.end(), 100, 'x');
        return sendAll(fd, bytes);
      }
      case Hostility::Idle:
        return true;
      case Hostility::Garbage: {
        protocol::Bytes bytes = helloBytes();
        for (int edits = 0; edits < 4; ++edits) bytes[mRandom() % bytes.size()] = static_cast<std::uint8_t>(mRandom());
        bytes.resize(mRandom() % (bytes.size() + 8), 0xff);
        return sendAll(fd, bytes);
      }
      case Hostility::ConnectAndLeave:
        return false;
      case Hostility::DribbleOneByte:
      case Hostility::HelloAndRead:
        return sendAll(fd, helloBytes());
    }
    return false;
  }

  void run() {
    std::vector<pollfd> polled;
    std::vector<std::uint8_t> sink(64 * 1024);
    const protocol::Bytes dribbled = [] {
      protocol::Bytes bytes;
      protocol::encode(protocol::SetDataKinds{1, protocol::DataKind::Segments}, bytes);
      return bytes;
    }();
    std::size_t dribbleAt = 0;
    Clock::time_point lastDribble = Clock::now();
    while (mRunning) {
      {
        std::lock_guard lock(mMutex);
        polled.clear();
        for (const Connection& c : mConnections) polled.push_back({c.fd, c.closed ? short{0} : short{POLLIN}, 0});
      }
      ::poll(polled.data(), polled.size(), 20);
      const bool dribbleNow = Clock::now() - lastDribble > std::chrono::milliseconds(100);
      std::lock_guard lock(mMutex);
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Connection& c = mConnections[i];
        if (!c.closed && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          const ssize_t n = ::recv(c.fd, sink.data(), sink.size(), MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) c.closed = true;
        }
        if (dribbleNow && !c.closed && c.how == Hostility::DribbleOneByte)
          ::send(c.fd, &dribbled[dribbleAt % dribbled.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      if (dribbleNow) {
        ++dribbleAt;
        lastDribble = Clock::now();
      }
    }
  }

  const std::uint16_t mPort;
  std::mt19937 mRandom;
  std::mutex mMutex;  // guards mConnections
  std::vector<Connection> mConnections;
  std::atomic<bool> mRunning{false};
  std::thread mThread;
};

// A client that says Hello and reads every frame, noting when each arrived
// and its number.
class FrameWatcher {
 public:
  struct Report {
    std::size_t frames = 0;    // that arrived
    std::uint64_t missed = 0;  // frame numbers skipped: replaced by newer frames before they went out
    // Longest time between two frames: as the server made them (its clock),
    // and as they arrived here, which a busy test machine stretches too.
    double maxGapMs = 0.0;
    double maxArrivalGapMs = 0.0;
    double rateHz = 0.0;  // the server's rate: frame numbers per second
  };

  explicit FrameWatcher(std::uint16_t port) : mFd(connectLoopback(port)) {
    const int one = 1;
    ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sendAll(mFd, helloBytes(protocol::DataKind::Segments));
    mThread = std::thread([this] { run(); });
  }
  ~FrameWatcher() {
    mRunning = false;
    ::shutdown(mFd, SHUT_RDWR);
    mThread.join();
    ::close(mFd);
  }

  // From now on arrivals count towards the report.
  void beginWindow() {
    std::lock_guard lock(mMutex);
    mArrivals.clear();
  }

  Report report() {
    std::lock_guard lock(mMutex);
    Report r;
    r.frames = mArrivals.size();
    for (std::size_t i = 1; i < mArrivals.size(); ++i) {
      const Arrival& a = mArrivals[i - 1];
      const Arrival& b = mArrivals[i];
      r.maxGapMs = std::max(r.maxGapMs, static_cast<double>(b.sentNs - a.sentNs) * 1e-6);
      r.maxArrivalGapMs = std::max(r.maxArrivalGapMs, std::chrono::duration<double, std::milli>(b.at - a.at).count());
      if (b.frameNumber > a.frameNumber + 1) r.missed += b.frameNumber - a.frameNumber - 1;
    }
    r.rateHz = ServerRateHz();
    return r;
  }

 private:
  // Frame numbers a second on the server's own clock (the time it encoded
  // each frame), fitted over every frame of the window: neither the moment
  // the first and the last frame happened to arrive nor a busy test machine
  // moves it. With mMutex held.
  double ServerRateHz() const {
    if (mArrivals.size() < 2) return 0.0;
    double meanTime = 0.0, meanNumber = 0.0;
    const std::int64_t origin = mArrivals.front().sentNs;
    for (const Arrival& a : mArrivals) {
      meanTime += static_cast<double>(a.sentNs - origin) * 1e-9;
      meanNumber += static_cast<double>(a.frameNumber - mArrivals.front().frameNumber);
    }
    meanTime /= static_cast<double>(mArrivals.size());
    meanNumber /= static_cast<double>(mArrivals.size());
    double covariance = 0.0, variance = 0.0;
    for (const Arrival& a : mArrivals) {
      const double t = static_cast<double>(a.sentNs - origin) * 1e-9 - meanTime;
      covariance += t * (static_cast<double>(a.frameNumber - mArrivals.front().frameNumber) - meanNumber);
      variance += t * t;
    }
    return variance > 0.0 ? covariance / variance : 0.0;
  }

  void run() {
    std::vector<std::uint8_t> buffer;
    std::uint8_t header[protocol::kHeaderBytes];
    while (mRunning) {
      if (!readExactly(header, sizeof header)) return;
      protocol::Header h;
      if (!protocol::decodeHeader(header, {}, h).ok()) return;
      buffer.resize(h.payloadBytes);
      if (!readExactly(buffer.data(), buffer.size())) return;
      if (h.type != protocol::MessageType::Frame || buffer.size() < 12) continue;
      protocol::Frame frame;
      if (!protocol::decode(protocol::Payload(buffer.data(), buffer.size()), {}, frame).ok()) continue;
      std::lock_guard lock(mMutex);
      mArrivals.push_back({Clock::now(), frame.frameNumber, frame.sendTimeNs});
    }
  }

  bool readExactly(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::recv(mFd, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  struct Arrival {
    Clock::time_point at;
    std::uint64_t frameNumber;
    std::int64_t sentNs;  // the server's clock when it encoded the frame
  };

  int mFd;
  std::atomic<bool> mRunning{true};
  std::mutex mMutex;  // guards mArrivals
  std::vector<Arrival> mArrivals;
  std::thread mThread;
};

}  // namespace ravlo::test
