#pragma once
// The page's private origin. It must not change from run to run: the web view binds the
// page's local storage (and with it the saved sign-in) to it.
#include <string_view>

namespace korven::assets {

inline constexpr std::string_view kPageScheme = "korven";
inline constexpr std::string_view kPageOrigin = "korven://localhost";
inline constexpr std::string_view kPageStartUrl = "korven://localhost/index.html";

// Whether `url` is on the page's origin: the origin itself, or the origin followed by a path,
// query or fragment. "korven://localhostile/" and "korven://localhost:1/" are not.
constexpr bool is_page_url(std::string_view url) {
  if (!url.starts_with(kPageOrigin)) return false;
  const std::string_view rest = url.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace korven::assets
