#pragma once
// The outcome of a decode: success, or a message that names what was wrong
// and where.

#include <string>
#include <utility>

namespace ravlo::protocol {

class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !mFailed; }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return mMessage; }

 private:
  Status() = default;
  explicit Status(std::string message) : mFailed(true), mMessage(std::move(message)) {}

  bool mFailed = false;
  std::string mMessage;
};

}  // namespace ravlo::protocol

// Returns a failed Status (or anything else that tests false) from the
// calling function; goes on when it succeeded.
#define RAVLO_TRY(expr)                        \
  do {                                         \
    if (auto ravloTry_ = (expr); !ravloTry_) { \
      return ravloTry_;                        \
    }                                          \
  } while (false)
