#pragma once
// The result of a host operation: success, or failure with a message that
// says what went wrong and where.
#include <string>
#include <utility>

namespace ORSDK2015::host {

class Status {
 public:
  static Status Ok() { return Status(true, std::string()); }
  static Status Error(std::string message) { return Status(false, std::move(message)); }

  bool ok() const { return mOk; }
  explicit operator bool() const { return mOk; }
  const std::string& message() const { return mMessage; }

 private:
  Status(bool ok, std::string message) : mOk(ok), mMessage(std::move(message)) {}
  bool mOk;
  std::string mMessage;
};

}  // namespace ORSDK2015::host
