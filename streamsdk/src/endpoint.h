#pragma once
// Splitting "host:port" into its parts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RavloDataStreamSDK::CPP::detail {

struct HostAndPort {
  std::string host;  // without brackets; "localhost" already turned into 127.0.0.1
  std::uint16_t port = 0;
};

// "host:port" or "[v6]:port"; port 1 to 65535. Nothing when malformed.
std::optional<HostAndPort> ParseHostAndPort(std::string_view text);

}  // namespace RavloDataStreamSDK::CPP::detail
