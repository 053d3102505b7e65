// Ctrl+C, Ctrl+Break, the console closing, logging off and shutting down, turned into one call.
// The system runs console control handlers on a thread of their own, so the stop may take
// locks and wait.
#include <windows.h>

#include <atomic>

#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"

namespace korven::platform::windows_impl {
namespace {

std::function<void()> stop_handler;
std::atomic<bool> stop_seen{false};

BOOL WINAPI on_console_control(DWORD) {
  if (!stop_seen.exchange(true) && stop_handler) stop_handler();
  return TRUE;  // handled: the system's default (ending the process at once) is not wanted
}

}  // namespace

Result<void> WindowsPlatform::on_stop_signal(std::function<void()> handler) {
  if (stop_handler) return failure("the stop handler is already installed");
  stop_handler = std::move(handler);
  if (!::SetConsoleCtrlHandler(on_console_control, TRUE)) return failure(last_error_text());
  return {};
}

}  // namespace korven::platform::windows_impl
