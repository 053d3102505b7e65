#pragma once
// Serves the page's private origin (korven://localhost/) to the web view from the embedded assets.
#include <webkit2/webkit2.h>

namespace korven::shell {

// Registers the scheme on `context`: secure and CORS-enabled (but not local, which would
// break the page's crossorigin module scripts).
void register_asset_scheme(WebKitWebContext* context);

}  // namespace korven::shell
