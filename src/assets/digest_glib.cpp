/*
 * Hashes the text with GLib and encodes the 32 raw digest bytes, not their hexadecimal form, as 44
 * base64 characters.
 */
#include <glib.h>

#include "assets/digest.hpp"
#include "platform/glib_handle.hpp"

namespace korven::assets {

std::string sha256_base64(std::string_view text) {
  const platform::GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  // Goes in as the buffer's size and comes back as the bytes written.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  const platform::GCharPtr base64(g_base64_encode(digest, length));
  return base64.get();
}

}  // namespace korven::assets
