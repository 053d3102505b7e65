#pragma once
// The SHA-256 digest of a text in base64, from the system's own cryptography (GLib on Linux,
// CNG on Windows).
#include <string>
#include <string_view>

namespace korven::assets {

std::string sha256_base64(std::string_view text);

}  // namespace korven::assets
