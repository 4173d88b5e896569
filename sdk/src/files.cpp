#include "fbsdk/host/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace ORSDK2015::host {
namespace {

std::string Reason(int error) { return std::strerror(error); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

std::string NotRegular(mode_t mode) { return std::string("not a regular file but ") + KindOf(mode); }

// Links followed as open() would, so that a save through a link replaces
// what it points at and the link stays; a dangling link names the file to make.
constexpr int kMaxLinks = 40;

bool ResolveLinks(std::filesystem::path& path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return true;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return false;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return false;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// ".<name>.tmp-<pid>-<n>": this program's temporary file for <name>.
std::string TemporaryPrefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + std::string(kTemporaryMark);
}

// Removes the temporary files of path that a writer left when it was killed
// mid-write: named as ours, a regular file of this user, of a process that
// has gone.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::string prefix = TemporaryPrefix(path);
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      ::unlink(it->path().c_str());
  }
}

// One write may take only part of the text: if 4096 of 10000 bytes are accepted, the loop goes on
// with the other 5904. A call interrupted by a signal is repeated. On false, errno still holds the
// reason.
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

Status WriteFileAtomically(const std::filesystem::path& given, std::string_view text) {
  const std::string shown = "cannot write " + given.string() + ": ";
  std::filesystem::path path = given;
  if (!ResolveLinks(path)) return Status::Error(shown + "its symbolic links cannot be followed");
  const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Status::Error(shown + "cannot create its folder: " + error.message());
  // The rename would replace whatever the path names: a FIFO or a device is
  // not ours to replace.
  struct stat existing {};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  if (replacing && !S_ISREG(existing.st_mode)) return Status::Error(shown + NotRegular(existing.st_mode));
  RemoveStaleTemporaries(folder, path);

  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temporary =
      folder / (TemporaryPrefix(path) + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  // A file replaced keeps its mode (and its owner, where that is allowed);
  // it is made private first so that its text is never more readable than that.
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? S_IRUSR | S_IWUSR : 0666);
  if (descriptor < 0) return Status::Error(shown + Reason(errno));
  if (replacing) {
    (void)::fchown(descriptor, existing.st_uid, existing.st_gid);
    if (::fchmod(descriptor, existing.st_mode & 07777) != 0) {
      const int modeError = errno;
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return Status::Error(shown + "cannot keep its mode: " + Reason(modeError));
    }
  }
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

// On success the caller owns the descriptor and must close it; on failure it is -1.
Status OpenRegularFile(const std::filesystem::path& path, int& descriptor) {
  descriptor = -1;
  const std::string shown = path.string() + ": ";
  struct stat info {};
  // The type is checked before opening, because merely opening a device can have effects.
  if (::stat(path.c_str(), &info) != 0) return Status::Error(shown + Reason(errno));
  if (!S_ISREG(info.st_mode)) return Status::Error(shown + NotRegular(info.st_mode));
  // Non-blocking, in case the path was swapped for a FIFO since the check.
  const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return Status::Error(shown + Reason(errno));
  // Checks the file that was actually opened, which the path may no longer name.
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int statError = errno;
    ::close(opened);
    // If fstat itself failed, info still holds the regular mode from the first check, so the
    // system error is reported; otherwise the new type is.
    return Status::Error(shown + (S_ISREG(info.st_mode) ? Reason(statError) : NotRegular(info.st_mode)));
  }
  // Reads of a regular file never wait; the flag is cleared for whoever reads it next.
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  descriptor = opened;
  return Status::Ok();
}

// The caller's text is replaced only after a complete read; on failure it is unchanged.
Status ReadFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text) {
  const std::string shown = "cannot read " + path.string() + ": ";
  int descriptor = -1;
  if (Status opened = OpenRegularFile(path, descriptor); !opened)
    return Status::Error("cannot read " + opened.message());
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int statError = errno;
    ::close(descriptor);
    return Status::Error(shown + Reason(statError));
  }
  // Refuses a large file before reading any of it. A size equal to maxBytes is accepted.
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    ::close(descriptor);
    return Status::Error(shown + "larger than " + std::to_string(maxBytes) + " bytes");
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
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
    // The limit is checked again because the file can grow during the read. Memory use stays
    // bounded: content exceeds the limit by at most one buffer before the read is given up.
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
