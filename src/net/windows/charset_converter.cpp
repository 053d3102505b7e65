#include "net/charset_converter.hpp"

#include <windows.h>

#include <array>
#include <cstdint>
#include <utility>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::net {
namespace {

// The iconv names the body decoding hands over, as Windows code pages.
constexpr std::array<std::pair<std::string_view, UINT>, 36> kCodePages = {{
    {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251},  {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254},  {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257},  {"WINDOWS-1258", 1258},
    {"CP1251", 1251},       {"CP1252", 1252},        {"KOI8-R", 20866},
    {"KOI8-U", 21866},      {"ISO-8859-2", 28592},   {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},   {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},   {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605},  {"IBM866", 866},
    {"CP866", 866},         {"MAC-CYRILLIC", 10007}, {"X-MAC-CYRILLIC", 10007},
    {"SHIFT_JIS", 932},     {"EUC-JP", 20932},       {"GBK", 936},
    {"GB2312", 936},        {"GB18030", 54936},      {"BIG5", 950},
    {"EUC-KR", 949},        {"UTF-16LE", 1200},      {"UTF-16BE", 1201},
}};

// UTF-16 by hand: MultiByteToWideChar has no UTF-16 code page. A lone surrogate, or an odd
// byte at the end, becomes U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::wstring units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<wchar_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
  }
  std::wstring clean;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const wchar_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      clean += unit;
      clean += units[++i];
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      clean += L'\xFFFD';
    } else {
      clean += unit;
    }
  }
  if (bytes.size() % 2 != 0) clean += L'\xFFFD';
  return platform::windows_impl::to_utf8(clean);
}

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& name) {
  UINT code_page = 0;
  for (const auto& [known, page] : kCodePages)
    if (name == known) code_page = page;
  if (code_page == 1200 || code_page == 1201) return decode_utf16(bytes, code_page == 1201);
  if (code_page == 0 || !::IsValidCodePage(code_page)) return std::nullopt;
  if (bytes.empty()) return std::string();
  // Bytes the code page does not define become its default character: the system converter
  // has no per-sequence replacement of its own.
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return platform::windows_impl::to_utf8(wide);
}

}  // namespace korven::net
