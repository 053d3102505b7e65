/*
 * Connects the command names the page may call to the functions that carry them out. Each function
 * decodes its arguments with an ArgumentReader, returns at the first one that fails, and only then
 * calls the vpn, net or platform code. Whatever comes back is folded into an Answer, so callers
 * handle a single result type. The table also records where each command is to run; the functions
 * do not check this themselves.
 */
#include "ipc/command_table.hpp"

#include <array>

#include "ipc/argument_reader.hpp"
#include "ipc/bridge_message.hpp"
#include "ipc/connection_notice.hpp"
#include "ipc/decode.hpp"
#include "net/fetch_api.hpp"
#include "net/open_url.hpp"
#include "vpn/commands.hpp"

namespace korven::ipc {
namespace {

// The largest body fetch_api reads (64 MiB) with room for a few escapes.
constexpr std::size_t kMaxAnswerBytes = std::size_t{65} << 20;

// Moves out either the value, which must convert to Json, or the failure text, which passes on
// unchanged.
template <typename T>
Answer to_answer(Result<T> result) {
  if (!result) return failure(std::move(result.error()));
  return Json(std::move(*result));
}

Answer run_connect_vpn(const CallArgs& args, vpn::VpnState& state, const AppContext& context) {
  const ArgumentReader reader("connect_vpn", args);
  auto config = reader.required("config", decode_vpn_config);
  if (!config) return failure(config.error());
  // Absent (an older page): blocked, so that no caller loses the protection by omission; the same
  // for a server document.
  auto block = reader.optional("blockOutsideTunnel", decode_bool);
  // Only an absent or null option falls back to true; a value that does not decode fails the call
  // before any connection is attempted.
  if (!block) return failure(block.error());
  return to_answer(vpn::connect_vpn(*config, state, context, block->value_or(true)));
}

// Takes the configuration as text rather than as a JSON object, and passes it on undecoded.
Answer run_connect_vpn_with_config(const CallArgs& args, vpn::VpnState& state, const AppContext& context) {
  const ArgumentReader reader("connect_vpn_with_config", args);
  auto singbox_config = reader.required("singboxConfig", decode_text);
  if (!singbox_config) return failure(singbox_config.error());
  auto block = reader.optional("blockOutsideTunnel", decode_bool);
  if (!block) return failure(block.error());
  return to_answer(vpn::connect_vpn_with_config(*singbox_config, state, context, block->value_or(true)));
}

// Arguments are ignored, so a call with extra or no members behaves the same.
Answer run_disconnect_vpn(const CallArgs&, vpn::VpnState& state, const AppContext& context) {
  return to_answer(vpn::disconnect_vpn(state, context));
}

Answer run_get_vpn_status(const CallArgs&, vpn::VpnState& state, const AppContext& context) {
  return to_answer(vpn::get_vpn_status(state, context));
}

// All four arguments are decoded before the request is made, so a bad header map or body sends
// nothing. Absent headers or body stay empty optionals.
Answer run_fetch_api(const CallArgs& args, vpn::VpnState&, const AppContext&) {
  const ArgumentReader reader("fetch_api", args);
  net::FetchRequest request;
  auto method = reader.required("method", decode_text);
  if (!method) return failure(method.error());
  auto url = reader.required("url", decode_text);
  if (!url) return failure(url.error());
  auto headers = reader.optional("headers", decode_text_map);
  if (!headers) return failure(headers.error());
  auto body = reader.optional("body", decode_text);
  if (!body) return failure(body.error());
  // Filled by position: the order must match the members of FetchRequest, since swapped texts of
  // the same type would still compile.
  request = {std::move(*method), std::move(*url), std::move(*headers), std::move(*body)};
  auto response = net::fetch_api(request);
  if (!response) return failure(std::move(response.error()));
  // The body is bounded as bytes; its reply, where control characters take six bytes each,
  // is bounded as well, so no answer costs more than that.
  if (json_text_size(response->body) > kMaxAnswerBytes)
    return failure("Failed to read response: the body takes more than " + std::to_string(kMaxAnswerBytes) +
                   " bytes as an answer");
  // The size check has to come before this move empties the body. The limit is 65 << 20 = 68157440
  // bytes: 64 MiB of plain letters takes 67108866 with quotes and passes, while 12 MiB of 0x01
  // bytes takes 75497474 and is refused.
  return Json{{"status", response->status}, {"body", std::move(response->body)}};
}

Answer run_open_url_native(const CallArgs& args, vpn::VpnState&, const AppContext& context) {
  const ArgumentReader reader("open_url_native", args);
  auto url = reader.required("url", decode_text);
  if (!url) return failure(url.error());
  return to_answer(net::open_url_native(*url, context));
}

Answer run_start_at_login(const CallArgs&, vpn::VpnState&, const AppContext& context) {
  return to_answer(context.platform.starts_at_login());
}

// Answers with the state read back from the platform after the change, not with the value asked
// for, so the page shows what actually holds.
Answer run_set_start_at_login(const CallArgs& args, vpn::VpnState&, const AppContext& context) {
  const ArgumentReader reader("set_start_at_login", args);
  auto enabled = reader.required("enabled", decode_bool);
  if (!enabled) return failure(enabled.error());
  if (auto changed = context.platform.set_start_at_login(*enabled); !changed) return failure(changed.error());
  return to_answer(context.platform.starts_at_login());
}

Answer run_notify_connection(const CallArgs& args, vpn::VpnState&, const AppContext& context) {
  const ArgumentReader reader("notify_connection", args);
  auto event = reader.required("event", decode_text);
  if (!event) return failure(event.error());
  // The page picks an event by name only; the text displayed comes from the notice found here, and
  // an unknown name shows nothing.
  const auto notice = find_connection_notice(*event);
  if (!notice) return failure("notify_connection: unknown event " + *event);
  if (auto shown = context.platform.notify(kConnectionNoticeTag, kProductName, notice->body); !shown)
    return failure(shown.error());
  // Success has no value to report, so the reply carries ok with a null value.
  return Json(nullptr);
}

// The names are matched against the request's "cmd" text, so renaming one breaks pages that call
// it. A new command needs an entry here to be reachable through find_command.
constexpr std::array kCommands = {
    Command{"connect_vpn", RunsOn::Engine, run_connect_vpn},
    Command{"connect_vpn_with_config", RunsOn::Engine, run_connect_vpn_with_config},
    Command{"disconnect_vpn", RunsOn::Engine, run_disconnect_vpn},
    Command{"get_vpn_status", RunsOn::Engine, run_get_vpn_status},
    Command{"fetch_api", RunsOn::Network, run_fetch_api},
    Command{"open_url_native", RunsOn::EventLoop, run_open_url_native},
    Command{"start_at_login", RunsOn::EventLoop, run_start_at_login},
    Command{"set_start_at_login", RunsOn::EventLoop, run_set_start_at_login},
    Command{"notify_connection", RunsOn::EventLoop, run_notify_connection},
};

}  // namespace

// Matches the whole name, case included, and gives null for an unknown one, which the caller must
// check. The pointer refers to the constant table and stays valid for the life of the program.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

}  // namespace korven::ipc
