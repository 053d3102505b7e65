#pragma once
// Which links the page may open with the system's default handler.
#include <string_view>

namespace korven::shell {

// Mail, telephone and web links: "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+".
bool link_allowed(std::string_view url);

}  // namespace korven::shell
