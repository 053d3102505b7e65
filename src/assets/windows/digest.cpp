#include <windows.h>
// windows.h first: the CNG and CryptoAPI headers build on its types.
#include <bcrypt.h>
#include <wincrypt.h>

#include <array>
#include <exception>

#include "assets/digest.hpp"

namespace korven::assets {

std::string sha256_base64(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  // SHA-256 is always there on Windows 10; a failure here would be a broken system.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) std::terminate();
  const NTSTATUS hashed =
      ::BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                   static_cast<ULONG>(text.size()), digest.data(), static_cast<ULONG>(digest.size()));
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (hashed < 0) std::terminate();
  DWORD length = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  ::CryptBinaryToStringA(digest.data(), static_cast<DWORD>(digest.size()), flags, nullptr, &length);
  std::string base64(length, '\0');
  if (!::CryptBinaryToStringA(digest.data(), static_cast<DWORD>(digest.size()), flags, base64.data(), &length))
    std::terminate();
  base64.resize(length);
  return base64;
}

}  // namespace korven::assets
