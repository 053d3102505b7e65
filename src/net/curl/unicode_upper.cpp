/*
 * Upper-cases UTF-8 text with GLib. Validation runs first because g_utf8_strup expects valid
 * UTF-8; an embedded NUL fails it too.
 */
#include "net/unicode_upper.hpp"

#include <glib.h>

#include "platform/glib_handle.hpp"

namespace korven::net {

std::optional<std::string> unicode_upper(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr)) return std::nullopt;
  const platform::GCharPtr upper(g_utf8_strup(text.data(), static_cast<gssize>(text.size())));
  return std::string(upper.get());
}

}  // namespace korven::net
