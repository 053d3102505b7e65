#include "net/open_url.hpp"

namespace korven::net {

// Any link goes to the handler the desktop has for its scheme (the browser for web addresses,
// Telegram for tg:// links); the platform hands it over as one argument, never through a shell.
Result<std::nullptr_t> open_url_native(const std::string& url, const AppContext& context) {
  if (auto opened = context.platform.open_uri(url); !opened)
    return failure("Opening the link with the default application failed: " + opened.error());
  return nullptr;
}

}  // namespace korven::net
