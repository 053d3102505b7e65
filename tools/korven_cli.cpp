// korven-cli: the developer's window into the host, built from the same library as the app.
#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "app/event_handlers.hpp"
#include "app/startup.hpp"
#include "engine_runners/native_runners.hpp"
#include "ipc/call_args.hpp"
#include "ipc/decode.hpp"
#include "ipc/dispatcher.hpp"
#include "platform/app_context.hpp"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/windows/win32/command_line.hpp"
#else
#include "assets/asset_protocol.hpp"
#endif
#include "vpn/commands.hpp"
#include "vpn/local_config.hpp"
#include "vpn/migration.hpp"
#include "vpn/vpn_state.hpp"

namespace {

constexpr int kUsageError = 2;

const char* const kUsage =
    "usage:\n"
    "  korven-cli invoke CMD [ARGS_JSON]   run one command through the dispatcher\n"
    "  korven-cli session [--elevate]      run commands read from stdin, one `CMD [ARGS_JSON]` a\n"
    "                                      line, with one engine state; one JSON answer line each;\n"
    "                                      --elevate: when not root, start the engine helper through\n"
    "                                      pkexec first, as the app does; a line `quit` ends it as\n"
    "                                      the app's quit does (the engine stopped first)\n"
    "  korven-cli build-local [FILE|-]     print the local sing-box document for a VpnConfig\n"
    "  korven-cli migrate [FILE|-]         print the migrated form of a server sing-box document\n"
    "  korven-cli asset PATH               print the asset answer for a request path\n";

int usage() {
  std::fputs(kUsage, stderr);
  return kUsageError;
}

// FILE, or standard input for "-" or no argument.
std::optional<std::string> read_input(std::span<const std::string> args) {
  if (args.empty() || args[0] == "-")
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  auto platform = korven::platform::make_native_platform();
  auto content = platform->read_file(args[0]);
  if (!content) {
    std::fprintf(stderr, "korven-cli: cannot read %s: %s\n", args[0].c_str(), content.error().c_str());
    return std::nullopt;
  }
  return std::move(*content);
}

// The host's engine state and dispatcher, as the app holds them, for the calls of one run.
class Host {
 public:
  explicit Host(bool elevate = false)
      : platform_(korven::platform::make_native_platform()), runner_(engine_runner(*platform_, elevate)) {}
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // A sing-box started here keeps running after the tool ends, as it would under the app, so
  // that a later `invoke disconnect_vpn` has something to stop.
  ~Host() { korven::vpn::leave_running(state_); }

  // Ends the run as the app's "Выход" does: the engine stopped, what it left and the block removed.
  [[noreturn]] void quit() { korven::app::quit_application(state_, context_); }

  korven::ipc::Answer call(const std::string& command, korven::ipc::CallArgs args) {
    std::promise<korven::ipc::Answer> answer;
    dispatcher_.dispatch(command, std::move(args),
                         [&answer](korven::ipc::Answer result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  }

 private:
  static std::unique_ptr<korven::vpn::EngineRunner> engine_runner(korven::platform::Platform& platform, bool elevate) {
    if (!elevate) return korven::engine_runners::make_direct_runner(platform);
    return korven::app::elevate_engine(platform, korven::app::native_engine_runners(platform)).runner;
  }

  std::unique_ptr<korven::platform::Platform> platform_;
  std::unique_ptr<korven::vpn::EngineRunner> runner_;
  korven::vpn::VpnState state_{*runner_};
  const korven::AppContext context_{*platform_};
  korven::ipc::Dispatcher dispatcher_{state_, context_};
};

int invoke(std::span<const std::string> args) {
  if (args.empty() || args.size() > 2) return usage();
  auto call_args = korven::ipc::parse_call_args(args.size() == 2 ? args[1] : "{}");
  if (!call_args) {
    std::fprintf(stderr, "korven-cli: ARGS_JSON is not JSON: %s\n", call_args.error().c_str());
    return kUsageError;
  }
  Host host;
  const korven::ipc::Answer result = host.call(args[0], std::move(*call_args));
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::printf("%s\n", result->dump().c_str());
  return 0;
}

// Several calls on one engine state (`get_vpn_status` after a connect answers as in the app).
// Each answer is one line: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
int session(std::span<const std::string> args) {
  if (args.size() > 1 || (args.size() == 1 && args[0] != "--elevate")) return usage();
  Host host(args.size() == 1);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    if (line == "quit") host.quit();
    const auto blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    auto call_args = korven::ipc::parse_call_args(blank == std::string::npos ? "{}" : line.substr(blank + 1));
    korven::Json reply;
    if (!call_args) {
      reply = {{"ok", false}, {"error", "ARGS_JSON is not JSON: " + call_args.error()}};
    } else {
      korven::ipc::Answer result = host.call(command, std::move(*call_args));
      if (result)
        reply = {{"ok", true}, {"value", std::move(*result)}};
      else
        reply = {{"ok", false}, {"error", result.error()}};
    }
    std::printf("%s\n", reply.dump(-1, ' ', false, korven::Json::error_handler_t::replace).c_str());
    std::fflush(stdout);
  }
  return 0;
}

int build_local(std::span<const std::string> args) {
  if (args.size() > 1) return usage();
  auto input = read_input(args);
  if (!input) return 1;
  auto parsed = korven::ipc::parse_call_args(*input);
  if (!parsed) {
    std::fprintf(stderr, "korven-cli: the record is not JSON: %s\n", parsed.error().c_str());
    return 1;
  }
  auto config = korven::ipc::decode_vpn_config(*parsed);
  if (!config) {
    std::fprintf(stderr, "korven-cli: not a VpnConfig: %s\n", config.error().c_str());
    return 1;
  }
  // Exactly the document, as config.json would hold it.
  const std::string document = korven::vpn::build_local_config(*config);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return 0;
}

int migrate(std::span<const std::string> args) {
  if (args.size() > 1) return usage();
  auto input = read_input(args);
  if (!input) return 1;
  const std::string migrated = korven::vpn::migrate_server_config(*input);
  std::fwrite(migrated.data(), 1, migrated.size(), stdout);
  return 0;
}

int asset(std::span<const std::string> args) {
  if (args.size() != 1) return usage();
#ifdef _WIN32
  // The page and its policy belong to the window shell, which the Windows core build lacks.
  std::fputs("korven-cli: asset: this build carries no page\n", stderr);
  return 1;
#else
  auto response = korven::assets::answer_asset_request(args[0]);
  if (!response) {
    std::fprintf(stderr, "%s\n", response.error().c_str());
    return 1;
  }
  std::printf("Content-Type: %s\n", response->content_type.c_str());
  if (response->content_security_policy)
    std::printf("Content-Security-Policy: %s\n", response->content_security_policy->c_str());
  std::printf("\n");
  std::fwrite(response->body.data(), 1, response->body.size(), stdout);
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Documents go out byte for byte (no CR before each LF), and the arguments are read as the
  // UTF-16 command line, not through the ANSI code page.
  (void)argc;
  (void)argv;
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  std::vector<std::string> words = korven::platform::windows_impl::process_arguments();
  if (!words.empty()) words.erase(words.begin());
#else
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  if (words.empty()) return usage();
  const std::string_view verb = words[0];
  const std::span<const std::string> rest = std::span(words).subspan(1);
  if (verb == "invoke") return invoke(rest);
  if (verb == "session") return session(rest);
  if (verb == "build-local") return build_local(rest);
  if (verb == "migrate") return migrate(rest);
  if (verb == "asset") return asset(rest);
  return usage();
}
