#pragma once
// Lets WebKitWebDriver drive the page (development builds, when asked for; see automation_requested).
#include <webkit2/webkit2.h>

namespace korven::shell {

// Whether this start may be driven: development builds only, and only with KORVEN_AUTOMATION=1
// in the environment (WebKitWebDriver passes its own environment on to the program it starts).
bool automation_requested();

// Allows automation on `context`; call before the view exists.
void allow_automation(WebKitWebContext* context);
// Hands `view` to every automation session that starts on `context`.
void drive_with_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace korven::shell
