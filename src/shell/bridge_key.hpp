#pragma once
// The per-start random key that marks messages from the host's own injected script, and the
// scripts the host runs in its page.
#include <string>
#include <string_view>

namespace korven::shell {

// A fresh random key for one start of the host (64 hex digits).
std::string make_bridge_key();

// The injected script with `key` in place.
std::string bridge_script_with_key(std::string_view key);

// The script that tells the page whether its window has the input focus: the `korven:focus`
// event with {"focused": true|false} as its detail.
std::string focus_event_script(bool focused);

}  // namespace korven::shell
