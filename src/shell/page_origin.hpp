#pragma once
// The page's private origin. It must not change from run to run: the web view binds the
// page's local storage (and with it the saved sign-in) to it.
#include <string_view>

namespace korven::shell {

inline constexpr std::string_view kPageScheme = "korven";
inline constexpr std::string_view kPageOrigin = "korven://localhost";
inline constexpr std::string_view kPageStartUrl = "korven://localhost/index.html";

}  // namespace korven::shell
