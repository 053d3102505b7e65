#pragma once
// A launched child process. Move-only; the handle kills and reaps the child when it is
// destroyed while the child may still run, so no child outlives its owner by accident.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace korven::platform {

// How long a stop waits for a child asked to end before it kills it.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

// A file opened for writing (created or truncated), handed to a child as one of its streams.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
};

struct LaunchOptions {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself
  // Standard input is inherited and standard output goes to the null device; standard
  // error goes here, or is inherited when null.
  OutputFile* stderr_sink = nullptr;
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  virtual int pid() const = 0;
  // Without blocking: the exit status once the child has ended, nothing while it runs.
  virtual Result<std::optional<int>> try_exit_status() = 0;
  // Ends the child at once (a no-op once it has ended and been reaped).
  virtual Result<void> kill() = 0;
  // Asks the child to end (so that it can undo what it set up), ends it at once when it has not
  // within kStopGrace, and reaps it. The plain form only kills.
  virtual Result<void> stop() {
    if (auto killed = kill(); !killed) return killed;
    if (auto waited = wait(); !waited) return failure(waited.error());
    return {};
  }
  // Blocks until the child has ended; its exit status.
  virtual Result<int> wait() = 0;
  // Gives up ownership: the child is no longer killed when the handle goes; it is still reaped
  // once it ends, so it never lingers as a zombie.
  virtual void release() = 0;
};

}  // namespace korven::platform
