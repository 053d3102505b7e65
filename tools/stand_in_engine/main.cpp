// A stand-in for sing-box in development builds and tests. It reads `run -c FILE` like sing-box
// 1.12, rejects what that release rejects (text that is not JSON, unknown fields, legacy TUN
// address fields, "dns" outbounds, rule outbounds that do not exist) with one FATAL line on
// standard error and exit status 1, and otherwise stays up until it is killed. It opens no
// adapter and carries no traffic, and says so on standard error.
//
// The environment steers it, so that every path of the host's supervision can be shown with a
// real child process:
//   KORVEN_STAND_IN_EXIT_AFTER=N    end N seconds after a successful start (0: at once, before
//                                   announcing the start)
//   KORVEN_STAND_IN_EXIT_PHRASE=T   the line written on standard error just before that end
//                                   (default "stand-in engine: ending as told")
//   KORVEN_STAND_IN_EXIT_CODE=C     the exit status of that end (default 1)
//   KORVEN_STAND_IN_RECORD=FILE     append one line per launch to FILE ("launch <pid> <config>"),
//                                   so a test can count relaunches
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "config_check.hpp"

namespace {

constexpr int kFailure = 1;

void say(const std::string& line) {
  const std::string text = line + "\n";
  // One write per line, so lines from a dying process are never cut into pieces.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

int fatal(const std::string& message) {
  say("FATAL[0000] " + message);
  return kFailure;
}

std::optional<long> number_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  long number = 0;
  const std::string_view text(value);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || number < 0) return std::nullopt;
  return number;
}

void record_launch(const std::string& config_path) {
  const char* record = std::getenv("KORVEN_STAND_IN_RECORD");
  if (record == nullptr || *record == '\0') return;
  const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = "launch " + std::to_string(::getpid()) + " " + config_path + "\n";
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

int end_as_told() {
  const char* phrase = std::getenv("KORVEN_STAND_IN_EXIT_PHRASE");
  say(phrase != nullptr ? phrase : "stand-in engine: ending as told");
  return static_cast<int>(number_from_env("KORVEN_STAND_IN_EXIT_CODE").value_or(kFailure));
}

}  // namespace

int main(int argc, char** argv) {
  say("NOTICE: this is KORVEN's stand-in for sing-box: it only checks the configuration and tunnels "
      "nothing; no traffic is carried.");

  std::optional<std::string> config_path;
  bool run = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "run") run = true;
    else if ((arg == "-c" || arg == "--config") && i + 1 < argc) config_path = argv[++i];
    else if (arg == "version") {
      std::puts("sing-box version 1.12.0 (KORVEN stand-in)");
      return 0;
    } else return fatal("unknown command or flag: " + std::string(arg));
  }
  if (!run || !config_path) return fatal("usage: sing-box run -c FILE");
  record_launch(*config_path);

  std::ifstream file(*config_path, std::ios::binary);
  if (!file) return fatal("read config at " + *config_path + ": open " + *config_path + ": no such file");
  std::ostringstream content;
  content << file.rdbuf();

  const auto config = nlohmann::ordered_json::parse(content.str(), nullptr, /*allow_exceptions=*/false);
  if (config.is_discarded()) return fatal("decode config at " + *config_path + ": invalid character in JSON text");

  const stand_in::CheckOutcome outcome = stand_in::check_config(config, *config_path);
  for (const std::string& warning : outcome.warnings) say("WARN[0000] " + warning);
  if (outcome.fatal) return fatal(*outcome.fatal);

  const std::optional<long> exit_after = number_from_env("KORVEN_STAND_IN_EXIT_AFTER");
  if (exit_after == 0) return end_as_told();
  say("INFO[0000] sing-box started (0.01s)");
  if (exit_after) {
    std::this_thread::sleep_for(std::chrono::seconds(*exit_after));
    return end_as_told();
  }
  for (;;) ::pause();
}
