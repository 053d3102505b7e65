#pragma once
// What the page may do with its own window, besides the commands.
namespace korven::ipc {

enum class WindowOperation { Minimize, Hide, Drag };

}  // namespace korven::ipc
