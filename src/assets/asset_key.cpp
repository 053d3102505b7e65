#include "assets/asset_key.hpp"

#include <glib.h>

#include <array>
#include <memory>
#include <utility>

#include "assets/page_origin.hpp"
#include "platform/glib_handle.hpp"

namespace korven::assets {
namespace {

std::string percent_decode(std::string_view text) {
  const std::string owned(text);
  // GLib refuses invalid escapes and "%00"; such a path is taken as it was sent.
  const platform::GCharPtr decoded(g_uri_unescape_string(owned.c_str(), nullptr));
  const char* bytes = decoded ? decoded.get() : owned.c_str();
  const platform::GCharPtr valid(g_utf8_make_valid(bytes, -1));
  return valid.get();
}

}  // namespace

std::string request_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (is_page_url(url)) {
    url.remove_prefix(kPageOrigin.size());
  } else if (url.find("://") != std::string_view::npos) {
    return {};  // another origin, korven://localhostile/ too
  }
  if (url.ends_with('/')) url.remove_suffix(1);
  std::string path = percent_decode(url);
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
    if (end > start) {
      key += '/';
      key += path.substr(start, end - start);
    }
    start = end + 1;
  }
  return key.empty() ? "/index.html" : key;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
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
