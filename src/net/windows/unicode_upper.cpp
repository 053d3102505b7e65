#include "net/unicode_upper.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace korven::net {

std::optional<std::string> unicode_upper(std::string_view text) {
  if (text.empty()) return std::string();
  // Text that is not UTF-8 names nothing.
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) == 0)
    return std::nullopt;
  const std::wstring wide = platform::windows_impl::to_wide(text);
  const int size = static_cast<int>(wide.size());
  const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, nullptr, 0, nullptr,
                                     nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring upper(static_cast<std::size_t>(length), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(), length, nullptr, nullptr, 0);
  return platform::windows_impl::to_utf8(upper);
}

}  // namespace korven::net
