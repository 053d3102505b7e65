#pragma once
// The page's window operations on the main window, as every shell runs them.
#include <functional>
#include <string_view>

#include "ipc/window_operation.hpp"
#include "result.hpp"
#include "shell/window_shell.hpp"

namespace korven::shell {

// A drag follows the pointer until the button is released: with the button already up (a plain
// click), the window would stick to the pointer until the next click. A shell refuses so.
inline constexpr std::string_view kNoButtonHeld = "no mouse button is held down to drag the window with";

// Minimize, and hide (the page's own close button: closing as the system's close does, through
// `on_close_request`), on `window`; a drag through the shell's own `begin_drag`.
Result<void> run_window_operation(ipc::WindowOperation operation, WindowControl& window,
                                  const CloseHandler& on_close_request,
                                  const std::function<Result<void>()>& begin_drag);

}  // namespace korven::shell
