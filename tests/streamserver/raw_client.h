#pragma once
// A client that speaks the protocol by hand over a plain socket, for
// behaviour the real client never shows: garbage, silence, not reading.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "ravlo/protocol/codec.h"

namespace ravlo::test {

struct RawMessage {
  protocol::Header header;
  protocol::Bytes payload;
};

class RawClient {
 public:
  // `receiveBufferBytes` > 0 shrinks the kernel's receive buffer before
  // connecting; `fromLoopback` is the host part of the loopback address it
  // connects from (127.0.0.N), 0 for the kernel's choice.
  explicit RawClient(std::uint16_t port, int receiveBufferBytes = 0, std::uint8_t fromLoopback = 0) {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBufferBytes > 0)
      ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    if (fromLoopback > 0) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(0x7f000000u | fromLoopback);
      ::bind(mFd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(mFd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return mConnected; }

  bool send(const protocol::Bytes& bytes) {
    return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  bool hello(std::uint8_t kinds) {
    protocol::Bytes bytes;
    protocol::encode(protocol::Hello{protocol::kVersion, protocol::kVersion, kinds, "raw"}, bytes);
    return send(bytes);
  }

  // The next message, or nothing on timeout or end of stream.
  std::optional<RawMessage> read(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    RawMessage message;
    std::uint8_t header[protocol::kHeaderBytes];
    if (!readExactly(header, sizeof header, timeout)) return std::nullopt;
    if (!protocol::decodeHeader(header, {}, message.header).ok()) return std::nullopt;
    message.payload.resize(message.header.payloadBytes);
    if (!readExactly(message.payload.data(), message.payload.size(), timeout)) return std::nullopt;
    return message;
  }

  // Reads until a message of `type` arrives.
  std::optional<RawMessage> readUntil(protocol::MessageType type,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    while (auto message = read(timeout))
      if (message->header.type == type) return message;
    return std::nullopt;
  }

  // True once the server has closed the connection.
  bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::uint8_t byte;
    while (readExactly(&byte, 1, timeout)) {
    }
    return mEnded;
  }

 private:
  bool readExactly(std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) {
    while (size > 0) {
      pollfd p{mFd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
      const ssize_t n = ::recv(mFd, data, size, 0);
      if (n <= 0) {
        mEnded = true;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int mFd = -1;
  bool mConnected = false;
  bool mEnded = false;
};

}  // namespace ravlo::test
