/*
 * Builds the engine's arguments and has the platform launch it on the document's file; the
 * document's text is not used here.
 */
#include "vpn/engine_runner.hpp"

namespace korven::vpn {

std::vector<std::string> engine_arguments(std::string config) { return {"run", "-c", std::move(config)}; }

std::vector<std::string> engine_file_arguments(const std::filesystem::path& config) {
  const std::u8string utf8 = config.u8string();
  // char8_t text does not convert to std::string, so its bytes are copied over unchanged.
  return engine_arguments(std::string(utf8.begin(), utf8.end()));
}

Result<RunningEngine> launch_engine(platform::Platform& platform, const EngineStart& start) {
  return platform.launch(
      {.program = start.engine, .args = engine_file_arguments(start.document.file), .stderr_sink = start.log});
}

}  // namespace korven::vpn
