#include "net/unicode_upper.hpp"

#include <windows.h>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::net {
namespace {

// The system maps one character to one; full upper-casing also turns these into ASCII letters
// (the special casings of the Latin ligatures and sharp s, and the long s the system's table
// may leave alone).
constexpr std::pair<wchar_t, std::wstring_view> kExpansions[] = {
    {L'\u00DF', L"SS"},  {L'\u017F', L"S"},   {L'\uFB00', L"FF"}, {L'\uFB01', L"FI"}, {L'\uFB02', L"FL"},
    {L'\uFB03', L"FFI"}, {L'\uFB04', L"FFL"}, {L'\uFB05', L"ST"}, {L'\uFB06', L"ST"},
};

std::wstring expand_special_casings(std::wstring_view text) {
  std::wstring expanded;
  for (const wchar_t c : text) {
    std::wstring_view replacement(&c, 1);
    for (const auto& [from, to] : kExpansions)
      if (c == from) replacement = to;
    expanded += replacement;
  }
  return expanded;
}

}  // namespace

std::optional<std::string> unicode_upper(std::string_view text) {
  if (text.empty()) return std::string();
  // Text that is not UTF-8 names nothing.
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) == 0)
    return std::nullopt;
  const std::wstring wide = expand_special_casings(platform::windows_impl::to_wide(text));
  const int size = static_cast<int>(wide.size());
  const int length =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring upper(static_cast<std::size_t>(length), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(), length, nullptr, nullptr,
                  0);
  return platform::windows_impl::to_utf8(upper);
}

}  // namespace korven::net
