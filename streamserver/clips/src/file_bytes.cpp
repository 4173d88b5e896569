#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace ravlo::clips::detail {

std::optional<ClipError> readWholeFile(const std::filesystem::path& path, std::string& out) {
  const std::string source = path.string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return ClipError{source, "", "is a folder, not a file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return ClipError{source, "", std::string("cannot open: ") + std::strerror(errno)};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return ClipError{source, "", "cannot tell its size"};
  if (static_cast<std::uintmax_t>(size) > kMaxClipFileBytes)
    return ClipError{
        source, "",
        "is " + std::to_string(size) + " bytes; the limit is " + std::to_string(kMaxClipFileBytes) + " bytes"};
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0, std::ios::beg);
  if (size > 0 && !in.read(out.data(), size)) return ClipError{source, "", "read failed"};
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
