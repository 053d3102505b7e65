#pragma once
// The application's 16 × 16 icon as PNG bytes, for the window and the tray.
#include <span>

namespace korven::shell {

std::span<const unsigned char> app_icon_png();

}  // namespace korven::shell
