#pragma once
// Which requests the view answers: only those whose Host names the address
// being served and whose Origin, when there is one, is a page of it, so that
// another site open in the same browser (or a name that a foreign server
// rebinds to this machine) cannot read the stream.
#include <string>
#include <string_view>
#include <vector>

namespace animhost::view {

// The path of a request's target: what comes before its query.
std::string RequestPath(std::string_view target);

class RequestCheck {
 public:
  // The names a browser may use for the address served: the address itself
  // and, for a loopback or wildcard address, "localhost", "127.0.0.1" and
  // "[::1]"; each with the port.
  RequestCheck(std::string_view address, unsigned short port);

  // Empty when the request may be answered, else why not. hostHeader and
  // origin are the headers' values (empty when absent); a request without
  // Host is refused.
  std::string Refusal(std::string_view hostHeader, std::string_view origin) const;
  // "http://HOST:PORT/", the address a user opens.
  const std::string& GetUrl() const { return mUrl; }

 private:
  std::vector<std::string> mHosts;  // "name:port"
  std::string mUrl;
};

}  // namespace animhost::view
