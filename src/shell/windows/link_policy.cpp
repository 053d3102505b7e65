// The links the page may open, on Windows: the same rule as the GRegex pattern of the Linux
// shell (`^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+` with Unicode word characters), written
// out: a known scheme, a word character, then at least one more character that is not a line
// break.
#include "shell/link_policy.hpp"

#include <windows.h>

#include <array>
#include <string>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::shell {
namespace {

// A letter or digit of any script, or "_" (one UTF-16 unit; Unicode's supplementary planes are
// not words here).
bool is_word_unit(wchar_t unit) {
  if (unit == L'_') return true;
  if (unit >= 0xD800 && unit <= 0xDFFF) return false;
  WORD type = 0;
  return ::GetStringTypeW(CT_CTYPE1, &unit, 1, &type) && (type & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace

bool link_allowed(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return false;
  auto wide = platform::windows_impl::to_wide_checked(url);
  if (!wide) return false;
  const std::wstring_view text = *wide;
  for (std::wstring_view scheme : std::array<std::wstring_view, 4>{L"mailto:", L"tel:", L"http://", L"https://"}) {
    if (!text.starts_with(scheme)) continue;
    const std::wstring_view rest = text.substr(scheme.size());
    if (rest.size() >= 2 && is_word_unit(rest[0]) && rest[1] != L'\n') return true;
  }
  return false;
}

}  // namespace korven::shell
