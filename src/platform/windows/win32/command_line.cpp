#include "platform/windows/win32/command_line.hpp"

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::platform::windows_impl {

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  // The system's splitter gives this program's own path for an empty line: keep the one empty word.
  if (line.empty()) return {std::wstring()};
  const std::wstring text(line);
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words(::CommandLineToArgvW(text.c_str(), &count), &::LocalFree);
  if (!words) return {text};
  return std::vector<std::wstring>(words.get(), words.get() + count);
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> words;
  for (const std::wstring& word : split_command_line(::GetCommandLineW())) words.push_back(to_utf8(word));
  return words;
}

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only before a quote (the argument's own, or the closing one).
    if (c == L'"')
      quoted.append(backslashes * 2 + 1, L'\\');
    else
      quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

}  // namespace korven::platform::windows_impl
