/*
 * Builds the content security policy for HTML pages. page_policy passes the text of
 * configured_policy to build_policy, which parses it into directives, extends script-src with hash
 * sources and writes it back as text. origin_of reduces the configured service URL to the origin
 * that connect-src may name.
 */
#include "assets/content_security_policy.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "assets/digest.hpp"
#include "build_settings.hpp"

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
    // find_first_of gives npos for the last word; std::min turns that into the end of the text.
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
    // An empty piece, as after a trailing ";", makes no directive; otherwise the first word is the
    // name and the rest are its sources.
    if (!words.empty()) {
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return directives;
}

}  // namespace

std::string origin_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  // A scheme must begin with a letter, and the check for a colon at 0 rules out an empty one.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(byte));
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information ends at the last "@" of the authority and is no part of an origin.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port_text;
  // A bracketed IPv6 host contains colons itself, so its port is looked for only after the "]".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return {};
    if (!after.empty()) port_text = after.substr(1);
  } else if (const std::size_t port_colon = authority.find(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
  }
  if (host.empty()) return {};
  // The port written back as a number, as a URL parser gives it; an empty one is none.
  long port = -1;
  if (!port_text.empty()) {
    port = 0;
    for (const char c : port_text) {
      if (c < '0' || c > '9') return {};
      port = port * 10 + (c - '0');
      // Checking after each digit keeps the number from overflowing however long the text is.
      // Leading zeros vanish: "0443" becomes 443.
      if (port > 65535) return {};
    }
  }
  std::string origin = scheme + "://" + std::string(host);
  // -1 stands for no port, so an explicit port 0 is still written.
  if (port >= 0) origin += ":" + std::to_string(port);
  return origin;
}

std::string configured_policy() {
  // If the setting yields no origin, this is empty and leaves a double space, which split_words
  // absorbs in build_policy.
  const std::string service = origin_of(build_settings::api_base_url);
  return "default-src 'self'; "
         "connect-src 'self' " +
         service +
         " https://* wss://*; "
         "script-src 'self' 'unsafe-inline'; "
         "style-src 'self' 'unsafe-inline' " +
         std::string(build_settings::font_css_origin) +
         "; "
         "img-src 'self' data: https://*; "
         "font-src 'self' " +
         std::string(build_settings::font_file_origin) +
         "; "
         "frame-src 'none'";
}

std::string script_hash_source(std::string_view script_text) { return "'sha256-" + sha256_base64(script_text) + "'"; }

std::string build_policy(std::string_view configured, std::span<const std::string> script_hashes) {
  std::vector<Directive> directives = parse_policy(configured);
  // Without hashes the directives keep their sources, and only the spacing and separators are
  // normalized.
  if (!script_hashes.empty()) {
    auto script_src = std::ranges::find(directives, std::string("script-src"), &Directive::name);
    if (script_src == directives.end()) {
      directives.push_back({"script-src", {}});
      // push_back may move the directives, so the iterator is taken anew.
      script_src = directives.end() - 1;
    }
    // A newly added script-src replaces the fallback to default-src, so without 'self' the page's
    // own script files would be blocked.
    if (std::ranges::find(script_src->sources, std::string("'self'")) == script_src->sources.end())
      script_src->sources.insert(script_src->sources.begin(), "'self'");
    // Browsers that support hash sources ignore 'unsafe-inline' in a list that holds one, so
    // adding a hash also narrows which inline scripts may run.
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
