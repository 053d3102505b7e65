/*
 * Makes the random bridge key, puts it into the injected script and builds the page's focus event.
 */
#include "shell/bridge_key.hpp"

#include <cstdio>
#include <random>

#include "bridge_script.hpp"

namespace korven::shell {
namespace {

constexpr std::string_view kKeyPlaceholder = "@KORVEN_BRIDGE_KEY@";

}  // namespace

std::string make_bridge_key() {
  std::random_device random;  // the system's entropy source
  std::string key;
  // Eight words of eight hex digits make 64; the padding keeps leading zeros, so 0x1f becomes
  // 0000001f.
  for (int i = 0; i < 8; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
    key += word;
  }
  return key;
}

std::string bridge_script_with_key(std::string_view key) {
  std::string script(kBridgeScript);
  // The script must contain the placeholder, or replace throws std::out_of_range; only the first
  // occurrence is filled in.
  script.replace(script.find(kKeyPlaceholder), kKeyPlaceholder.size(), key);
  return script;
}

std::string focus_event_script(bool focused) {
  // The detail is JSON text inside quotes, so a listener has to parse it.
  return std::string("window.dispatchEvent(new CustomEvent('korven:focus', {detail: '") +
         (focused ? R"({"focused":true})" : R"({"focused":false})") + "'}));";
}

}  // namespace korven::shell
