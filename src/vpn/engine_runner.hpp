#pragma once
// The seam between the supervision and whatever runs the engine: the program itself (as root, or
// in tests), the privileged engine helper, the Windows process launcher. The supervision hands
// over the document and where the engine's log goes, and holds what comes back; it never learns
// which of them runs the engine.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "result.hpp"

namespace korven::vpn {

// The document the engine runs: its text, and the file the connect wrote it to (config.json).
// A runner in this process runs the engine on the file; one across a privilege boundary takes the
// text alone, never a path the user could have chosen.
struct EngineDocument {
  std::filesystem::path file;
  std::string_view text;
};

// One start of the engine: the engine file, its document, its standard error.
struct EngineStart {
  std::filesystem::path engine;
  EngineDocument document;
  platform::OutputFile* log = nullptr;
};

// A running engine: move-only; wait, exit status, stop, and forgetting it (ChildProcess). Ended
// when the handle goes while the engine may still run.
using RunningEngine = std::unique_ptr<platform::ChildProcess>;

class EngineRunner {
 public:
  virtual ~EngineRunner() = default;

  virtual Result<RunningEngine> start(const EngineStart& start) = 0;
  // Ends every process, never this one, whose executable is the file `engine` itself (same
  // device and inode or file identity), and what such an engine left behind where the runner
  // can remove it. Answers how many were signalled.
  virtual Result<int> end_leftovers(const std::filesystem::path& engine) = 0;
  // Blocks every packet leaving the machine beside the engine's tunnel (the engine's own marked
  // traffic, loopback, the ranges it sends direct, DHCP and neighbour discovery pass) until
  // lift_block(); kept while the engine is down. Once in place, asking again changes nothing.
  // Where the runner has no rights to do it, nothing is blocked.
  virtual Result<void> block_outside_tunnel() { return {}; }
  virtual Result<void> lift_block() { return {}; }
};

// The engine's command line after the program: "run" "-c" and `config` (a path, or "stdin" for a
// document on its standard input).
std::vector<std::string> engine_arguments(std::string config);
// The same for a file, its path as UTF-8 on every system.
std::vector<std::string> engine_file_arguments(const std::filesystem::path& config);

// The engine launched by this process on the document's file (the runners in this process).
Result<RunningEngine> launch_engine(platform::Platform& platform, const EngineStart& start);

}  // namespace korven::vpn
