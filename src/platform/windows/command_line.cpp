/*
 * Splits a Windows command line into words, and quotes a single argument so that it splits back
 * unchanged when it follows the program name. process_arguments applies the splitting to the
 * running process and answers in UTF-8, program name first.
 */
#include "platform/windows/command_line.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace korven::platform::windows_impl {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::size_t i = 0;
  // The program name: no escapes, a quote only toggles.
  std::wstring program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == L'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && is_blank(line[i])) break;
    program += line[i];
  }
  // Added even when empty, so the result has at least one word and the arguments start at index 1.
  words.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::wstring word;
    quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == L'"') {
        // Before a quote, each pair of backslashes stands for one, and an odd one left over makes
        // the quote literal: three backslashes and a quote give one backslash and a quote
        // character.
        word.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          word += L'"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          word += L'"';  // "" inside quotes is a literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        // Backslashes not followed by a quote are kept as they are, as in C:\dir.
        word.append(backslashes, L'\\');
        if (i < line.size() && (quoted || !is_blank(line[i]))) word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> words;
  for (const std::wstring& word : split_command_line(::GetCommandLineW())) words.push_back(to_utf8(word));
  return words;
}

std::wstring quote_argument(std::wstring_view argument) {
  // An empty argument needs quotes too, or it would vanish among the blanks.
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
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled so that the closing quote is not read as a literal one.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

}  // namespace korven::platform::windows_impl
