#pragma once
// A connection that has said Hello, on its way from the admission thread to
// the streaming thread that serves it from then on.

#include <unistd.h>

#include <string>
#include <utility>

#include "ravlo/protocol/codec.h"

namespace ravlo::streamserver {

// Owns a file descriptor; closes it unless released.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : mFd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      mFd = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return mFd; }
  int release() { return std::exchange(mFd, -1); }
  void reset() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }

 private:
  int mFd = -1;
};

struct Handoff {
  UniqueFd socket;
  bool ipv6 = false;
  std::string peer;     // "address:port"
  std::string address;  // peerAddress: what its client slot counts under
  protocol::Hello hello;
  protocol::Bytes followingBytes;  // what the client sent after its Hello, not yet read
};

}  // namespace ravlo::streamserver
