#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ravlo::clips::detail {

namespace {

// What a file that is not a regular file is, in words.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

std::optional<ClipError> readWholeFile(const std::filesystem::path& path, std::string& out) {
  const std::string source = path.string();
  // Non-blocking, so that opening a FIFO or a device returns at once instead
  // of waiting for a writer; anything but a regular file is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ClipError{source, "", std::string("cannot open: ") + std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ClipError{source, "", std::string("cannot read: ") + std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) {
    const std::string kind = kindOf(info.st_mode);
    return ClipError{source, "", "is " + kind + ", not a regular file"};
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxClipFileBytes)
    return ClipError{
        source, "",
        "is " + std::to_string(info.st_size) + " bytes; the limit is " + std::to_string(kMaxClipFileBytes) + " bytes"};
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ClipError{source, "", std::string("read failed: ") + std::strerror(errno)};
    if (n == 0) break;  // it shrank while being read
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return std::nullopt;
}

std::string printable(std::string_view text) {
  constexpr std::size_t kMaxShown = 40;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > kMaxShown) out += "...";
  return out;
}

}  // namespace ravlo::clips::detail
