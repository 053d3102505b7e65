/*
 * Maps each window operation of the page to the window, the close handler or the drag function.
 */
#include "shell/window_operations.hpp"

namespace korven::shell {

Result<void> run_window_operation(ipc::WindowOperation operation, WindowControl& window,
                                  const CloseHandler& on_close_request,
                                  const std::function<Result<void>()>& begin_drag) {
  switch (operation) {
    case ipc::WindowOperation::Minimize:
      window.minimize();
      return {};
    // A veto is not an error: the operation succeeds whatever the close handler answers.
    case ipc::WindowOperation::Hide:
      (void)on_close_request(window);
      return {};
    case ipc::WindowOperation::Drag:
      return begin_drag();
  }
  return {};
}

}  // namespace korven::shell
