#pragma once
// The WebView2 runtime, found through its loader library at run time: the program starts on a
// system without either and says what is missing, instead of failing to load.
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/win32/unique_handle.hpp"
#include "result.hpp"
#include "shell/windows/webview2.hpp"

namespace korven::shell::windows_shell {

struct WebViewRuntime {
  platform::windows_impl::UniqueLibrary loader;
  webview2::CreateEnvironmentWithOptions create_environment = nullptr;
  std::string version;  // of the installed runtime
};

// WebView2Loader.dll in `program_folder`, its CreateCoreWebView2EnvironmentWithOptions, and an
// installed runtime; the error says which of them is missing.
Result<WebViewRuntime> find_webview_runtime(const std::filesystem::path& program_folder);

// The message box text for a missing runtime, in Russian, naming what to install.
std::wstring missing_runtime_text(const std::string& detail);

}  // namespace korven::shell::windows_shell
