/*
 * Splits text at its last colon, then checks host and port separately and gives nothing as soon as
 * one is malformed. No name is looked up; only "localhost" is replaced.
 */
#include "endpoint.h"

#include <charconv>

namespace RavloDataStreamSDK::CPP::detail {

std::optional<HostAndPort> ParseHostAndPort(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // a bare IPv6 address needs brackets
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first character that is not a digit, so "80x" fails the end check,
  // while 65536 parses and fails the range check.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
    return std::nullopt;
  HostAndPort out;
  out.host = host == "localhost" ? std::string("127.0.0.1") : std::string(host);
  out.port = static_cast<std::uint16_t>(value);
  return out;
}

}  // namespace RavloDataStreamSDK::CPP::detail
