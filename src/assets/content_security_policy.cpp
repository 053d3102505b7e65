#include "assets/content_security_policy.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "build_settings.hpp"
#include "platform/glib_handle.hpp"

namespace korven::assets {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    start = text.find_first_not_of(" \t\r\n\f", start);
    if (start == std::string_view::npos) return words;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\f", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = end;
  }
}

std::vector<Directive> parse_policy(std::string_view text) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::vector<std::string> words = split_words(text.substr(start, end - start));
    if (!words.empty()) {
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                               std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return directives;
}

}  // namespace

std::string origin_of(std::string_view url) {
  // GLib's URI parser; the origin is written back from its parts (an IPv6 host in brackets).
  const platform::Owned<GUri, g_uri_unref> parsed(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed || g_uri_get_host(parsed.get()) == nullptr || *g_uri_get_host(parsed.get()) == '\0') return {};
  const platform::GCharPtr origin(g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(parsed.get()), nullptr,
                                             g_uri_get_host(parsed.get()), g_uri_get_port(parsed.get()), "",
                                             nullptr, nullptr));
  return origin.get();
}

std::string configured_policy() {
  const std::string service = origin_of(build_settings::api_base_url);
  return "default-src 'self'; "
         "connect-src 'self' " + service + " https://* wss://*; "
         "script-src 'self' 'unsafe-inline'; "
         "style-src 'self' 'unsafe-inline' " + std::string(build_settings::font_css_origin) + "; "
         "img-src 'self' data: https://*; "
         "font-src 'self' " + std::string(build_settings::font_file_origin) + "; "
         "frame-src 'none'";
}

std::string script_hash_source(std::string_view script_text) {
  const platform::GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(script_text.data()),
                    static_cast<gssize>(script_text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  const platform::GCharPtr base64(g_base64_encode(digest, length));
  return "'sha256-" + std::string(base64.get()) + "'";
}

std::string build_policy(std::string_view configured, std::span<const std::string> script_hashes) {
  std::vector<Directive> directives = parse_policy(configured);
  if (!script_hashes.empty()) {
    auto script_src = std::ranges::find(directives, std::string("script-src"), &Directive::name);
    if (script_src == directives.end()) {
      directives.push_back({"script-src", {}});
      script_src = directives.end() - 1;
    }
    if (std::ranges::find(script_src->sources, std::string("'self'")) == script_src->sources.end())
      script_src->sources.insert(script_src->sources.begin(), "'self'");
    script_src->sources.insert(script_src->sources.end(), script_hashes.begin(), script_hashes.end());
  }
  std::string text;
  for (const Directive& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) text += " " + source;
  }
  return text;
}

std::string page_policy() {
  const std::string hashes[] = {script_hash_source("")};
  return build_policy(configured_policy(), hashes);
}

}  // namespace korven::assets
