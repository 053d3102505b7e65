#include "net/open_url.hpp"

namespace korven::net {

// Any link goes to the handler the desktop has for its scheme (the browser for web addresses,
// Telegram for tg:// links); the platform hands it over as one argument, never through a shell.
// Its failure text is the platform launcher's own, passed on unchanged.
Result<std::nullptr_t> open_url_native(const std::string& url, const AppContext& context) {
  if (auto opened = context.platform.open_uri(url); !opened) return failure(opened.error());
  return nullptr;
}

}  // namespace korven::net
