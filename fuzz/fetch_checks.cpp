// What fetch_api checks and decodes without the network: the method, the URL, the page's
// header entries, a redirect's target and what it carries along, and the response body's
// character set. The input is split into those parts by FuzzedDataProvider.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/charset_decoding.hpp"
#include "net/header_lines.hpp"
#include "net/http_method.hpp"
#include "net/redirect_policy.hpp"
#include "net/request_url.hpp"
#include "property.hpp"

namespace {

using korven::fuzz::require;
namespace net = korven::net;

// Space itself and DEL count too. The cast matters where char is signed: byte 0xC3 would otherwise
// be negative and match, though bytes from 0x80 up are meant to pass.
bool has_byte_below_space(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
  return false;
}

// Holds for the page's own URL and for a redirect's target alike, so both go through it.
void check_url(const net::RequestUrl& url) {
  require(url.scheme == "http" || url.scheme == "https", "only http and https URLs are reached");
  require(!url.host.empty(), "a URL names a host");
  require(url.port >= 0 && url.port <= 65535, "a URL has a port (0 only fails later, at connecting)");
  require(!has_byte_below_space(url.text), "a URL handed to libcurl has no blank or control character");
  // Parsing must be a fixed point: text that changed on a second reading could name another host
  // than the one checked.
  auto again = net::parse_request_url(url.text);
  require(again.has_value() && again->text == url.text, "a checked URL reads the same again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The order of these calls decides which bytes become which part, so changing it gives saved
  // inputs another meaning. The body takes whatever is left and has to come last.
  FuzzedDataProvider input(data, size);
  const std::string method = input.ConsumeRandomLengthString(16);
  const std::string url = input.ConsumeRandomLengthString(256);
  const std::string header_name = input.ConsumeRandomLengthString(32);
  const std::string header_value = input.ConsumeRandomLengthString(64);
  const long status = input.PickValueInArray({301L, 302L, 303L, 307L, 308L});
  const std::string location = input.ConsumeRandomLengthString(256);
  const std::string content_type = input.ConsumeRandomLengthString(64);
  const std::string body = input.ConsumeRemainingBytesAsString();

  if (auto known = net::parse_http_method(method)) {
    require(korven::fuzz::is_utf8(method), "a method is UTF-8 text");
    require(net::method_name(*known).size() >= 3, "a method has a name");
  }

  const auto header = net::check_header(header_name, header_value);
  if (header) {
    const std::string line = net::header_line(header_name, header_value);
    // The length 3 is explicit because the literal holds a NUL; read as a C string it would end
    // after CR and LF.
    require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "an accepted header line holds no CR, LF or NUL");
    // The size is compared first so that the index stays inside the line. The semicolon is
    // libcurl's form for a header with an empty value.
    require(line.starts_with(header_name) && line.size() > header_name.size() &&
                (line[header_name.size()] == ':' || line[header_name.size()] == ';'),
            "an accepted header line is the name, then its separator");
  }

  const auto first = net::parse_request_url(url);
  if (first) {
    check_url(*first);
    // A POST with a body and an Authorization header gives each redirect rule below something to
    // drop or keep.
    net::Hop hop{*first,
                 net::HttpMethod::Post,
                 {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}},
                 std::string("{}")};
    if (header) hop.headers.emplace_back(header_name, header_value);
    if (auto next = net::redirected_hop(hop, status, location)) {
      check_url(next->url);
      if (!net::same_origin(hop.url, next->url)) {
        for (const auto& [name, value] : next->headers)
          require(!net::same_header_name(name, "Authorization") && !net::same_header_name(name, "Cookie") &&
                      !net::same_header_name(name, "X-API-Key"),
                  "credentials stay with their origin");
        // With the 307/308 rule below, which demands the same body, a 307 from https to http can
        // satisfy both only by yielding no hop; a 303 passes by dropping the body.
        require(!(hop.url.scheme == "https" && next->url.scheme == "http" && next->body),
                "a body never goes from https to http");
      }
      if (status == 303 || status == 302 || status == 301)
        require(next->method == net::HttpMethod::Get && !next->body, "301, 302 and 303 go on as GET without body");
      else
        require(next->method == hop.method && next->body == hop.body, "307 and 308 repeat the method and body");
    }
  }

  const std::string charset = net::charset_of(content_type);
  for (char c : charset) require(!(c >= 'A' && c <= 'Z'), "a charset label is lower case");
  // The label comes from arbitrary input, so unknown or empty charsets and malformed bytes must
  // still decode to valid UTF-8.
  const std::string text = net::decode_body(body, charset);
  require(korven::fuzz::is_utf8(text), "a decoded body is valid UTF-8");
  return 0;
}
