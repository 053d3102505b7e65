/*
 * Converts between UTF-8 and UTF-16 with the Windows API. Each conversion calls the API twice,
 * first to measure and then to fill a string of that length. The plain pair replaces invalid
 * input, while the checked pair reports it as a failure.
 */
#include "platform/windows/win32/wide_text.hpp"

#include <windows.h>

#include <string>

namespace korven::platform::windows_impl {

std::wstring to_wide(std::string_view text) {
  // The API fails on a length of zero, so empty text is answered without it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

Result<std::wstring> to_wide_checked(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // Empty text has already returned, so a length of zero here means the conversion was refused.
  if (length == 0) return failure("the text is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

Result<std::string> to_utf8_checked(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // The pair D83D DE00 passes as one character and the loop skips its second half; DE00 alone at
    // index 2 is reported as unit 2.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (high || low)
      return failure("the text is not valid UTF-16 (an unpaired surrogate at unit " + std::to_string(i) + ")");
  }
  return to_utf8(text);
}

}  // namespace korven::platform::windows_impl
