/*
 * Takes down the engine's policy rules, routes and TUN device by running ip. For each address
 * family the rules are listed as JSON, engine_rule picks out the engine's own and turns them into
 * the words that delete them, and run_ip carries these out; the routing table and the device
 * follow. remove_engine_routes_when_idle does the same once no engine process is left. A failed
 * deletion does not stop the rest, and the first such error is the one returned.
 */
#include "platform/linux/engine_routes.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "json.hpp"
#include "platform/linux/errno_text.hpp"
#include "platform/linux/firewall.hpp"
#include "platform/linux/leftovers.hpp"
#include "platform/linux/unique_fd.hpp"

namespace korven::platform::linux_impl {
namespace {

// The engine's defaults: its rules take these priorities, its routes this table.
constexpr long long kFirstRulePriority = 9000;
constexpr long long kLastRulePriority = 9010;
constexpr std::string_view kRouteTable = "2022";

// iproute2 by its fixed path, with an empty environment: the caller may be the privileged helper.
Result<std::string> run_ip(std::vector<std::string> args) {
  static constexpr std::array<const char*, 2> kPrograms = {"/usr/sbin/ip", "/sbin/ip"};
  const char* program = nullptr;
  for (const char* candidate : kPrograms)
    if (::access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  if (program == nullptr) return failure("no ip program (iproute2)");
  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of the programs this process starts; the copy made on
  // standard output below does not carry the flag.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return failure(errno_text(errno));
  UniqueFd reader(pipe_ends[0]), writer(pipe_ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writer.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // These pointers lead into args, this function's own copy, which must stay unchanged while argv
  // is in use.
  std::vector<char*> argv = {const_cast<char*>(program)};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), no_environment);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return failure(errno_text(spawned));
  // The parent's write end must close first, or the loop below would never see the end of the
  // output.
  writer.reset();
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(reader.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  // Waiting comes after reading: a child with more output than the pipe holds would block on
  // writing and never exit.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command = "ip";
    for (std::size_t i = 1; i + 1 < argv.size(); ++i) command += std::string(" ") + argv[i];
    return failure("\"" + command + "\" failed");
  }
  return output;
}

Json listed(const char* family, std::vector<std::string> what) {
  what.insert(what.begin(), {"-j", family});
  auto output = run_ip(std::move(what));
  if (!output) return Json::array();
  // With exceptions off, bad JSON yields a discarded value, which is no array; like a failed
  // command it becomes an empty list, so callers find nothing to remove.
  Json parsed = Json::parse(*output, nullptr, false);
  return parsed.is_array() ? parsed : Json::array();
}

// The words that name one of the engine's rules to "ip rule del", or nothing for a rule of
// someone else's: in the engine's priorities, and of a shape the engine adds there.
std::optional<std::vector<std::string>> engine_rule(const Json& rule, std::string_view device) {
  // A rule without a priority gets -1 and so falls outside the range, whose two ends both count.
  const long long priority = rule.value("priority", -1LL);
  if (priority < kFirstRulePriority || priority > kLastRulePriority) return std::nullopt;
  // Priority 9001 with table 2022 becomes "rule del pref 9001 table 2022"; the conditions added
  // further down narrow the deletion.
  std::vector<std::string> words = {"rule", "del", "pref", std::to_string(priority)};
  const std::string table = rule.value("table", "");
  if (table == kRouteTable) words.insert(words.end(), {"table", table});
  else if (table == "main" && rule.contains("suppress_prefixlen")) words.insert(words.end(), {"table", "main"});
  else if (rule.contains("goto") && rule["goto"].is_number_integer()) words.insert(words.end(), {"goto", std::to_string(rule["goto"].get<long long>())});
  else if (rule.contains("nop")) words.push_back("nop");
  else return std::nullopt;
  if (rule.contains("suppress_prefixlen") && rule["suppress_prefixlen"].is_number_integer())
    words.insert(words.end(), {"suppress_prefixlength", std::to_string(rule["suppress_prefixlen"].get<long long>())});
  if (rule.contains("not")) words.push_back("not");
  if (rule.contains("dport") && rule["dport"].is_number_integer())
    words.insert(words.end(), {"dport", std::to_string(rule["dport"].get<long long>())});
  const std::string iif = rule.value("iif", "");
  if (!iif.empty()) {
    // With the device tun0, a rule for iif eth0 is left alone even when its priority and table
    // match.
    if (iif != "lo" && iif != device) return std::nullopt;
    words.insert(words.end(), {"iif", iif});
  }
  // An address without a length is a single host.
  const auto prefix = [&rule](const char* length_key, const std::string& address) {
    // A colon marks IPv6, so a source without srclen ends in /128, an IPv4 one in /32, and one
    // with srclen 8 in /8.
    const int full = address.find(':') == std::string::npos ? 32 : 128;
    return address + "/" + std::to_string(rule.value(length_key, full));
  };
  const std::string source = rule.value("src", "all");
  if (source != "all") words.insert(words.end(), {"from", prefix("srclen", source)});
  const std::string destination = rule.value("dst", "");
  if (!destination.empty()) words.insert(words.end(), {"to", prefix("dstlen", destination)});
  return words;
}

}  // namespace

Result<void> remove_engine_routes(std::string_view device) {
  // Checked before anything is changed, since the name becomes a word on ip's command line.
  if (!is_interface_name(device)) return failure("not an interface name: " + std::string(device));
  Result<void> outcome;
  const auto note = [&outcome](const Result<std::string>& step) {
    if (!step && outcome) outcome = failure(step.error());
  };
  for (const char* family : {"-4", "-6"}) {
    for (const Json& rule : listed(family, {"rule", "show"})) {
      auto words = engine_rule(rule, device);
      if (!words) continue;
      words->insert(words->begin(), family);
      note(run_ip(std::move(*words)));
    }
    // Routes through a device go with it; what is left in the table is the engine's alone.
    if (!listed(family, {"route", "show", "table", std::string(kRouteTable)}).empty())
      note(run_ip({family, "route", "flush", "table", std::string(kRouteTable)}));
  }
  // The -d makes ip add linkinfo, whose kind must be tun: another sort of interface under the same
  // name stays.
  const Json link = listed("-d", {"link", "show", "dev", std::string(device)});
  if (!link.empty() && link[0].contains("linkinfo") && link[0]["linkinfo"].value("info_kind", "") == "tun")
    note(run_ip({"link", "delete", "dev", std::string(device)}));
  return outcome;
}

Result<void> remove_engine_routes_when_idle(const std::filesystem::path& engine, std::string_view device) {
  for (int check = 0;; ++check) {
    auto running = end_processes_of(engine, std::nullopt, 0);
    if (!running) return failure(running.error());
    if (*running == 0) break;
    // Twenty pauses of 50 ms give the engine about a second; if it still runs at check 20, nothing
    // is removed and the call still reports success.
    if (check == 20) return {};
    ::usleep(50'000);
  }
  return remove_engine_routes(device);
}

}  // namespace korven::platform::linux_impl
