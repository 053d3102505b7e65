/*
 * Turns a request URL into the key an embedded asset is stored under, and chooses a content type
 * from a path's extension. request_path takes the URL apart and yields decoded, valid UTF-8;
 * asset_key then normalizes that path into a key. The steps inside request_path are ordered: query
 * and fragment go first, then the origin, and only then are escapes decoded. No state is kept
 * between calls.
 */
#include "assets/asset_key.hpp"

#include <array>
#include <optional>
#include <utility>

#include "assets/page_origin.hpp"

namespace korven::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every "%XX" decoded; nothing when an escape is incomplete, not hexadecimal or "%00".
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" at the end fails, while "%41" gives 4 * 16 + 1 =
    // 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Together with the loop's own step this passes the whole escape, so decoded text is not
    // decoded again: "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms, surrogates or
// code points past U+10FFFF), or 0.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be overlong, and after ED one above 9F a surrogate; F0
    // and F4 below are narrowed likewise against overlong forms and code points past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Each byte that starts no well-formed sequence becomes U+FFFD.
std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed, so the following ones are judged afresh: E2 82 41 becomes two
      // U+FFFD and then "A".
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace

std::string request_path(std::string_view url) {
  // Cutting before decoding keeps an escaped "%3F" as part of the path.
  url = url.substr(0, url.find_first_of("?#"));
  if (is_page_url(url)) {
    url.remove_prefix(kPageOrigin.size());
  } else if (url.find("://") != std::string_view::npos) {
    return {};  // another origin, korven://localhostile/ too
  }
  // One trailing slash is dropped, so "/docs/" and "/docs" both end as "docs".
  if (url.ends_with('/')) url.remove_suffix(1);
  // A path with a broken escape or "%00" is taken as it was sent.
  std::string path = make_valid_utf8(percent_decode(url).value_or(std::string(url)));
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::string asset_key(std::string_view path) {
  if (path.empty()) return "/index.html";
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    // Empty components are skipped: "a//b\c/" becomes "/a/b/c".
    if (end > start) {
      key += '/';
      key += path.substr(start, end - start);
    }
    start = end + 1;
  }
  // A path of separators alone leaves no component and means the page as well.
  return key.empty() ? "/index.html" : key;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kTypes{{
      {"html", "text/html"},        {"htm", "text/html"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},     {"ico", "image/vnd.microsoft.icon"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},          {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  // The dot is sought only after the last separator, so "v1.2/readme" counts as having no
  // extension.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& [known, type] : kTypes)
    if (known == extension) return type;
  return "text/html";
}

}  // namespace korven::assets
