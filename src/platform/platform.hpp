#pragma once
// Everything the host needs from the operating system, behind one interface, so the engine and
// the dispatcher never call the OS directly and tests can substitute any part of it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "result.hpp"

namespace korven::platform {

// What asking the system for rights came to.
enum class ElevationOutcome {
  Started,      // granted: the privileged part serves this process (an elevated copy on Windows)
  Refused,      // the user declined or the elevation failed
  Unavailable,  // no way to elevate on this machine
};

enum class FileAccess {
  Shared,  // the usual permissions
  Owner,   // readable and writable by the owner only (files holding credentials)
};

// Wall-clock time, replaceable in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  // 100-nanosecond intervals since 1601-01-01 UTC (the FILETIME count).
  virtual std::uint64_t filetime_now() = 0;
};

// Blocking waits, replaceable in tests so that multi-second waits take no time.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- identity and elevation
  virtual bool is_administrator() = 0;
  virtual Result<std::filesystem::path> executable_path() = 0;

  // --- folders: the base folders; callers join the application identifier
  virtual Result<std::filesystem::path> roaming_app_data_dir() = 0;  // config files and logs
  virtual Result<std::filesystem::path> local_app_data_dir() = 0;    // web view profile
  virtual Result<std::filesystem::path> runtime_dir() = 0;           // per-session scratch files

  // --- files; failures carry the system error text
  virtual Result<void> create_directories(const std::filesystem::path& dir, FileAccess access) = 0;
  // A new folder in `parent` with a fresh unique name starting with `prefix`, owner only. For
  // files in shared folders: nothing can have been planted in it, and no fixed name is taken.
  virtual Result<std::filesystem::path> create_private_dir(const std::filesystem::path& parent,
                                                           std::string_view prefix) = 0;
  // Narrows an existing folder to its owner (0700) and every plain file in it to 0600; links
  // and other entries are left alone.
  virtual Result<void> restrict_to_owner(const std::filesystem::path& dir) = 0;
  virtual Result<void> write_file(const std::filesystem::path& file, std::string_view content, FileAccess access) = 0;
  virtual Result<std::string> read_file(const std::filesystem::path& file) = 0;
  // Created or truncated, owner only: the engine's log names every destination.
  virtual Result<std::unique_ptr<OutputFile>> create_output_file(const std::filesystem::path& file) = 0;
  virtual bool file_exists(const std::filesystem::path& file) = 0;

  // --- processes
  virtual Result<std::unique_ptr<ChildProcess>> launch(const LaunchOptions& options) = 0;
  // The file name of a program as this platform spells it ("sing-box" here, "sing-box.exe" on Windows).
  virtual std::string executable_file_name(std::string_view stem) = 0;

  // Runs `handler` once, on a thread of its own, when SIGTERM, SIGINT or SIGHUP first arrives
  // (the session ending, a service manager, Ctrl+C); later ones are ignored.
  virtual Result<void> on_stop_signal(std::function<void()> handler) = 0;

  // --- the desktop
  // Hands `uri` to the desktop's handler for its scheme. Failure texts keep the shape of the
  // Windows shell's ("ShellExecuteW failed with code: N") with this platform's launcher, its
  // own error code and cause:
  //   Windows                              | Linux (GIO)
  //   "Failed to load shell32: {}"         | none: GIO is linked, nothing is loaded at run time
  //   "Failed to get ShellExecuteW: {}"    | none
  //   "ShellExecuteW failed with code: N"  | "g_app_info_launch_default_for_uri failed with code: N (cause)",
  //                                        | N the GIO error code, cause GIO's message with what it means,
  //                                        | e.g. "code: 15 (Operation not supported: no application is set
  //                                        | to open tg: links)"; a NUL in the link is refused as
  //                                        | G_IO_ERROR_INVALID_ARGUMENT (13) before GIO is called
  virtual Result<void> open_uri(std::string_view uri) = 0;
  // Whether the program starts when the user logs in: an XDG autostart entry in the user's
  // config folder (~/.config/autostart/com.korven.client.desktop) here, the per-user Run key on
  // Windows. Started so, it gets `--background`. An entry the user switched off counts as off.
  virtual Result<bool> starts_at_login() = 0;
  virtual Result<void> set_start_at_login(bool enabled) = 0;
  // A desktop notification of the running application, under `tag` (a later one with the same
  // tag replaces it). Clicking it runs the application's action `show-window`.
  virtual Result<void> notify(std::string_view tag, std::string_view title, std::string_view body) = 0;
  // Whether a GPU is there to draw with (on Linux a DRM render node); without one, graphics
  // libraries fall back to a software rasterizer.
  virtual bool has_gpu() = 0;

  // --- errors: "message (os error N)"
  virtual std::string os_error_text(int code) = 0;

  virtual Clock& clock() = 0;
  virtual Sleeper& sleeper() = 0;
};

// The implementation for the machine the program was built for.
std::unique_ptr<Platform> make_native_platform();

}  // namespace korven::platform
