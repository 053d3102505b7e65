#pragma once
// Windows passes a program one command-line text; the system's CommandLineToArgvW splits it, and
// quote_argument joins by the same rules, so what one program joins the next splits back.
#include <string>
#include <string_view>
#include <vector>

namespace korven::platform::windows_impl {

// The words of a command line, as CommandLineToArgvW splits them: the program (up to the first
// blank, or quoted) then the arguments, where backslashes before a double quote escape it and
// quotes group blanks.
std::vector<std::wstring> split_command_line(std::wstring_view line);

// This process's words (GetCommandLineW, split as above), as UTF-8; the program first.
std::vector<std::string> process_arguments();

// One argument written so that split_command_line gives it back unchanged.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace korven::platform::windows_impl
