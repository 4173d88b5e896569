#include "fbsdk/host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace ORSDK2015::host {
namespace {

std::string Reason(int error) { return std::strerror(error); }

bool WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Status WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
  const std::string shown = "cannot write " + path.string() + ": ";
  const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Status::Error(shown + "cannot create its folder: " + error.message());

  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temporary = folder / ("." + path.filename().string() + ".tmp-" +
                                                    std::to_string(::getpid()) + "-" + std::to_string(++counter));
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return Status::Error(shown + Reason(errno));
  const bool written = WriteAll(descriptor, text) && ::fsync(descriptor) == 0;
  const int writeError = errno;
  if (::close(descriptor) != 0 || !written) {
    const int closeError = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return Status::Error(shown + Reason(closeError));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return Status::Error(shown + Reason(renameError));
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderDescriptor >= 0) {
    ::fsync(folderDescriptor);
    ::close(folderDescriptor);
  }
  return Status::Ok();
}

Status ReadFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text) {
  const std::string shown = "cannot read " + path.string() + ": ";
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return Status::Error(shown + Reason(errno));
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int statError = errno;
    ::close(descriptor);
    return Status::Error(shown + Reason(statError));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return Status::Error(shown + "not a regular file");
  }
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    ::close(descriptor);
    return Status::Error(shown + "larger than " + std::to_string(maxBytes) + " bytes");
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof(buffer));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int readError = errno;
      ::close(descriptor);
      return Status::Error(shown + Reason(readError));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > maxBytes) {
      ::close(descriptor);
      return Status::Error(shown + "larger than " + std::to_string(maxBytes) + " bytes");
    }
  }
  ::close(descriptor);
  text.swap(content);
  return Status::Ok();
}

}  // namespace ORSDK2015::host
