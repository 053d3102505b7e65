#include "shell/link_policy.hpp"

#include <glib.h>

#include <string>

namespace korven::shell {

bool link_allowed(std::string_view url) {
  // GRegex matches \w by Unicode properties, so a non-Latin host name counts as a word.
  static GRegex* const pattern =
      g_regex_new("^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+", G_REGEX_OPTIMIZE, GRegexMatchFlags{}, nullptr);
  const std::string text(url);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) || text.find('\0') != std::string::npos)
    return false;
  return g_regex_match(pattern, text.c_str(), GRegexMatchFlags{}, nullptr);
}

}  // namespace korven::shell
