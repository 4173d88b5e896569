// A browser view's request comes from the network: any bytes go through the
// HTTP parser with the server's limits and through its Host and Origin check
// without harm, and a request is answered only when it names the address
// served.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "request_check.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const animhost::view::RequestCheck check("127.0.0.1", 8780);
  http::request_parser<http::string_body> parser;
  parser.header_limit(8 * 1024);
  parser.body_limit(1024);
  parser.eager(true);
  boost::beast::error_code error;
  parser.put(boost::asio::buffer(data, size), error);
  if (error || !parser.is_header_done()) return 0;
  const auto& request = parser.get();
  const auto header = [&request](http::field field) {
    const auto value = request[field];
    return std::string_view(value.data(), value.size());
  };
  const std::string_view host = header(http::field::host);
  const std::string refusal = check.Refusal(host, header(http::field::origin));
  std::string lower(host);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (refusal.empty() && lower != "127.0.0.1:8780" && lower != "localhost:8780" && lower != "[::1]:8780") {
    std::abort();  // answered a Host that is none of the address's names
  }
  const std::string path =
      animhost::view::RequestPath(std::string_view(request.target().data(), request.target().size()));
  if (path.find('?') != std::string::npos) std::abort();
  return 0;
}
