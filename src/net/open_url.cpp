#include "net/open_url.hpp"

namespace korven::net {

Result<std::nullptr_t> open_url_native(const std::string& url, const AppContext& context) {
  if (auto opened = context.platform.open_uri(url); !opened)
    return failure("Opening the link failed: " + opened.error());
  return nullptr;
}

}  // namespace korven::net
