/*
 * Builds the list of "name:port" strings by which this server may be called, and holds each
 * request's Host and Origin against it. The constructor fills mHosts and mUrl once; Refusal only
 * reads them. Both sides are lowercased first, so plain string comparison is enough.
 */
#include "request_check.h"

#include <algorithm>

namespace animhost::view {
namespace {

bool IsLoopbackOrAny(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address == "localhost" || address == "0.0.0.0" ||
         address == "::" || address.starts_with("127.");
}

// IPv6 addresses need brackets before a port: "::1" with port 8080 becomes "[::1]:8080".
std::string Bracketed(std::string_view address) {
  if (address.find(':') != std::string_view::npos) return "[" + std::string(address) + "]";
  return std::string(address);
}

// Host names are case-insensitive.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

}  // namespace

std::string RequestPath(std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

RequestCheck::RequestCheck(std::string_view address, unsigned short port) {
  const std::string suffix = ":" + std::to_string(port);
  const bool any = address == "0.0.0.0" || address == "::";
  // A wildcard address is only for binding, so it never becomes an allowed name itself.
  if (!any) mHosts.push_back(Lower(Bracketed(address)) + suffix);
  if (IsLoopbackOrAny(address)) {
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
      if (std::find(mHosts.begin(), mHosts.end(), name + suffix) == mHosts.end()) mHosts.push_back(name + suffix);
    }
  }
  mUrl = "http://" + (any ? std::string("127.0.0.1") : Bracketed(address)) + suffix + "/";
}

std::string RequestCheck::Refusal(std::string_view hostHeader, std::string_view origin) const {
  if (hostHeader.empty()) return "the request names no Host";
  const std::string host = Lower(hostHeader);
  if (std::find(mHosts.begin(), mHosts.end(), host) == mHosts.end()) return "the Host is not this view's address";
  // Without an Origin, the Host check alone decides.
  if (origin.empty()) return {};
  const std::string lowered = Lower(origin);
  constexpr std::string_view kScheme = "http://";
  // What follows the scheme must equal a whole entry, so a prefix or a longer name does not pass.
  if (!lowered.starts_with(kScheme) ||
      std::find(mHosts.begin(), mHosts.end(), lowered.substr(kScheme.size())) == mHosts.end()) {
    return "the Origin is not a page of this view";
  }
  return {};
}

}  // namespace animhost::view
