#pragma once
// A server that speaks the protocol by hand on an ephemeral loopback port, for
// what the real server cannot be made to do on cue: withhold the answer to a
// data-kind request, leave a handshake unanswered, stay silent, stream a
// structure that the real server would refuse, or send bytes of any kind.
//
// One thread accepts clients one after another and serves the latest: it
// reads what the client sends, answers as told, and once it has answered the
// handshake sends a heartbeat every 250 ms unless told to stay silent. The
// test thread sends frames and bytes.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ravlo/protocol/codec.h"

namespace ravlo::test {

class ScriptedServer {
 public:
  // `structure` is sent to every client that completes its handshake.
  explicit ScriptedServer(protocol::Structure structure) : mStructure(std::move(structure)) {
    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(mListen, 4);
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
    mPort = ntohs(addr.sin_port);
    mThread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    mStop = true;
    mThread.join();
    const std::lock_guard lock(mMutex);
    if (mPeer >= 0) ::close(mPeer);
    ::close(mListen);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return mPort; }
  std::string address() const { return "127.0.0.1:" + std::to_string(mPort); }
  const protocol::Structure& structure() const { return mStructure; }

  // ---- what the server does from now on

  // Clients that connect from now on get no answer to their Hello.
  void answerHandshakes(bool answer) { mAnswerHandshakes = answer; }
  // Data-kind requests get no acknowledgement while withheld; releasing
  // acknowledges the ones held back.
  void withholdAcknowledgements(bool withhold) {
    const std::lock_guard lock(mMutex);
    mWithhold = withhold;
    if (!withhold) AcknowledgeHeld();
  }
  // No heartbeats while silent.
  void beSilent(bool silent) { mSilent = silent; }
  // Closes the connection to the current client.
  void dropClient() {
    const std::lock_guard lock(mMutex);
    if (mPeer >= 0) ::shutdown(mPeer, SHUT_RDWR);
  }

  // ---- what the test sends to the current client

  // A frame of the structure with every value at x = value and three
  // unlabelled markers, of the kinds in force for the client, or of `kinds`.
  bool sendFrame(double value, std::optional<std::uint8_t> kinds = std::nullopt) {
    protocol::Frame frame;
    frame.structureId = mStructure.structureId;
    frame.frameNumber = ++mFrameNumber;
    frame.kinds = kinds.value_or(mKinds.load());
    for (const auto& subject : mStructure.subjects) {
      for (std::size_t s = 0; s < subject.segments.size(); ++s)
        frame.segments.push_back({{value, 0.0, 0.0}, {}, false, false});
      for (std::size_t m = 0; m < subject.markers.size(); ++m) frame.markers.push_back({{value, 0.0, 0.0}, false});
    }
    frame.unlabeled.assign(3, {value, 0.0, 0.0});
    protocol::Bytes bytes;
    protocol::encode(frame, frame.kinds, bytes);
    return send(bytes);
  }
  std::uint64_t lastFrameNumber() const { return mFrameNumber; }

  bool send(const protocol::Bytes& bytes) {
    const std::lock_guard lock(mMutex);
    return SendLocked(bytes);
  }

  // ---- waiting on what the client did (bounded)

  // Hellos received, answered or not.
  bool waitForHellos(std::size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mHellos >= count; });
  }
  // Data-kind requests received, acknowledged or not.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mRequests >= count; });
  }
  std::size_t requests() const {
    const std::lock_guard lock(mMutex);
    return mRequests;
  }

 private:
  void Serve() {
    auto lastBeat = std::chrono::steady_clock::now();
    while (!mStop) {
      int peer = -1;
      {
        const std::lock_guard lock(mMutex);
        peer = mPeer;
      }
      pollfd fds[2] = {{mListen, POLLIN, 0}, {peer, POLLIN, 0}};
      if (::poll(fds, peer >= 0 ? 2 : 1, 20) > 0) {
        if (fds[0].revents & POLLIN) Accept();
        if (peer >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadMessage(peer);
      }
      if (!mSilent && std::chrono::steady_clock::now() - lastBeat > std::chrono::milliseconds(250)) {
        lastBeat = std::chrono::steady_clock::now();
        protocol::Bytes beat;
        protocol::encodeHeartbeat(beat);
        const std::lock_guard lock(mMutex);
        if (mWelcomed) SendLocked(beat);
      }
    }
  }

  void Accept() {
    const int peer = ::accept(mListen, nullptr, nullptr);
    const std::lock_guard lock(mMutex);
    if (mPeer >= 0) ::close(mPeer);
    mPeer = peer;
    mWelcomed = false;
    mHeld.clear();
  }

  // Reads one message and answers it; a closed or broken peer is forgotten.
  void ReadMessage(int peer) {
    protocol::Bytes header(protocol::kHeaderBytes);
    protocol::Header h;
    protocol::Bytes payload;
    bool ok = ReadAll(peer, header.data(), header.size()) && protocol::decodeHeader(header, {}, h).ok();
    if (ok) {
      payload.resize(h.payloadBytes);
      ok = ReadAll(peer, payload.data(), payload.size());
    }
    const std::lock_guard lock(mMutex);
    if (!ok) {
      if (mPeer == peer) {
        ::close(mPeer);
        mPeer = -1;
      }
      return;
    }
    const protocol::Payload view(payload.data(), payload.size());
    if (h.type == protocol::MessageType::Hello) {
      protocol::Hello hello;
      if (!protocol::decode(view, {}, hello).ok()) return;
      ++mHellos;
      mChanged.notify_all();
      mKinds = hello.dataKinds;
      if (!mAnswerHandshakes) return;
      protocol::Bytes out;
      protocol::encode(protocol::Welcome{protocol::kVersion, 60.0, "scripted"}, out);
      SendLocked(out);
      protocol::encode(protocol::DataKindsAck{0, hello.dataKinds}, out);
      SendLocked(out);
      protocol::encode(mStructure, out);
      SendLocked(out);
      mWelcomed = true;
    } else if (h.type == protocol::MessageType::SetDataKinds) {
      protocol::SetDataKinds request;
      if (!protocol::decode(view, {}, request).ok()) return;
      ++mRequests;
      mChanged.notify_all();
      mHeld.push_back(request);
      if (!mWithhold) AcknowledgeHeld();
    }
  }

  void AcknowledgeHeld() {
    for (const protocol::SetDataKinds& request : mHeld) {
      mKinds = request.kinds;
      protocol::Bytes out;
      protocol::encode(protocol::DataKindsAck{request.sequence, request.kinds}, out);
      SendLocked(out);
    }
    mHeld.clear();
  }

  bool SendLocked(const protocol::Bytes& bytes) {
    if (mPeer < 0) return false;
    return ::send(mPeer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  static bool ReadAll(int peer, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::recv(peer, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  const protocol::Structure mStructure;
  int mListen = -1;
  std::uint16_t mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mAnswerHandshakes{true};
  std::atomic<bool> mSilent{false};
  std::atomic<std::uint8_t> mKinds{0};
  std::atomic<std::uint64_t> mFrameNumber{0};

  mutable std::mutex mMutex;  // guards the members below and every write to the peer
  std::condition_variable mChanged;
  int mPeer = -1;
  bool mWelcomed = false;  // the current client's handshake was answered
  bool mWithhold = false;
  std::vector<protocol::SetDataKinds> mHeld;
  std::size_t mHellos = 0;
  std::size_t mRequests = 0;

  std::thread mThread;
};

}  // namespace ravlo::test
