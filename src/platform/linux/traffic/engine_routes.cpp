/*
 * Clears policy rules, one routing table and a TUN device by running the ip program and reading
 * its text output. run_ip starts the program and gathers what it prints; lines_of and words_of cut
 * that up, and engine_rule turns a listed rule into the arguments that delete it, or into nothing
 * when the rule is not recognised. remove_engine_routes goes through IPv4, then IPv6, then the
 * device, and carries on after a failed deletion. remove_engine_routes_when_idle first polls until
 * no process of the engine file is counted, and gives up without removing anything when that takes
 * too long.
 */
#include "platform/linux/traffic/engine_routes.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/error_text.hpp"
#include "platform/linux/leftovers.hpp"
#include "platform/linux/posix/spawn.hpp"
#include "platform/linux/posix/unique_fd.hpp"
#include "platform/linux/traffic/firewall.hpp"

namespace korven::platform::linux_impl {
namespace {

// The engine's defaults: its rules take these priorities, its routes this table.
constexpr long long kFirstRulePriority = 9000;
constexpr long long kLastRulePriority = 9010;
constexpr std::string_view kRouteTable = "2022";

// iproute2 by its fixed path, with an empty environment: the caller may be the privileged helper.
Result<std::string> run_ip(const std::vector<std::string>& args) {
  // The first path that is executable wins, so PATH is not consulted.
  static constexpr std::array<const char*, 2> kPrograms = {"/usr/sbin/ip", "/sbin/ip"};
  const char* program = nullptr;
  for (const char* candidate : kPrograms)
    if (::access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  if (program == nullptr) return failure("no ip program (iproute2)");
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return failure(errno_text(errno));
  UniqueFd reader(pipe_ends[0]), writer(pipe_ends[1]);
  auto pid =
      spawn({.program = program,
             .args = args,
             .descriptors = {{.child_fd = STDOUT_FILENO, .parent_fd = writer.get()}, {.child_fd = STDERR_FILENO}},
             .empty_environment = true});
  if (!pid) return failure(pid.error());
  // The parent's copy of the write end must be closed before reading: while it stays open, read
  // would wait for more instead of reporting the end of the output.
  writer.reset();
  std::string output;
  char buffer[4096];
  // Reads to the end before waiting for the child. A listing larger than the pipe holds would
  // otherwise block the child in its write while the parent blocks in waitpid.
  for (;;) {
    const ssize_t got = ::read(reader.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed too, not only one with a nonzero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command = "ip";
    for (const std::string& arg : args) command += " " + arg;
    return failure("\"" + command + "\" failed");
  }
  return output;
}

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    // Without a further blank find_first_of gives npos, which min turns into the line's end. In a
    // run of blanks end equals start, so no empty word is added.
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    if (end > start) words.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// "ip rule del" words for one line of "ip rule show" ("9002:\tfrom all iif korven goto 9010")
// when it is one of the engine's rules: in its priorities and of a shape it adds there. The
// words are the kernel's own listing, each checked to be plain.
std::optional<std::vector<std::string>> engine_rule(std::string_view line, std::string_view device) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  long long priority = -1;
  // The number must fill everything before the colon, so text such as "90x2:" is refused.
  const auto [end, error] = std::from_chars(line.data(), line.data() + colon, priority);
  if (error != std::errc{} || end != line.data() + colon) return std::nullopt;
  if (priority < kFirstRulePriority || priority > kLastRulePriority) return std::nullopt;
  // The listed words follow the priority, so the example above becomes "rule del pref 9002 from
  // all iif korven goto 9010". Naming the whole rule keeps another one at the same priority from
  // being deleted in its place.
  std::vector<std::string> words = {"rule", "del", "pref", std::to_string(priority)};
  bool engine_shape = false;
  const std::vector<std::string> listed = words_of(line.substr(colon + 1));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& word = listed[i];
    // Skipped before the character check below, which would refuse the brackets and with them the
    // whole rule.
    if (word == "[detached]") continue;  // a device that has gone
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:./_-") !=
        std::string::npos)
      return std::nullopt;
    const std::string next = i + 1 < listed.size() ? listed[i + 1] : "";
    // One matching word is enough. A lookup of main counts only with the suppress_prefixlength 0
    // condition, searched for in the whole line because it stands apart from the table name.
    if ((word == "lookup" && next == kRouteTable) || word == "goto" || word == "nop" ||
        (word == "lookup" && next == "main" && line.find("suppress_prefixlength 0") != std::string_view::npos))
      engine_shape = true;
    // A rule bound to an interface other than loopback or this device belongs to something else,
    // even at these priorities.
    if ((word == "iif" || word == "oif") && next != "lo" && next != device) return std::nullopt;
    words.push_back(word);
  }
  if (!engine_shape) return std::nullopt;
  return words;
}

// A failed command gives no lines, the same as an empty listing, so callers simply find nothing to
// delete.
std::vector<std::string> lines_of(const Result<std::string>& output) {
  std::vector<std::string> lines;
  if (!output) return lines;
  std::size_t start = 0;
  while (start < output->size()) {
    const std::size_t end = std::min(output->find('\n', start), output->size());
    if (end > start) lines.push_back(output->substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

Result<void> remove_engine_routes(std::string_view device) {
  if (!is_interface_name(device)) return failure("not an interface name: " + std::string(device));
  Result<void> outcome;
  // Keeps the first failure and drops later ones, so the loop can go on with the remaining steps.
  const auto note = [&outcome](const Result<std::string>& step) {
    if (!step && outcome) outcome = failure(step.error());
  };
  for (const char* family : {"-4", "-6"}) {
    for (const std::string& line : lines_of(run_ip({family, "rule", "show"}))) {
      auto words = engine_rule(line, device);
      if (!words) continue;
      words->insert(words->begin(), family);
      note(run_ip(*words));
    }
    // Routes through a device go with it; what is left in the table is the engine's alone.
    if (!lines_of(run_ip({family, "route", "show", "table", std::string(kRouteTable)})).empty())
      note(run_ip({family, "route", "flush", "table", std::string(kRouteTable)}));
  }
  // Only a TUN device ("tun" in the details) of that name.
  const std::string details = run_ip({"-d", "link", "show", "dev", std::string(device)}).value_or("");
  // A failed query leaves the details empty, so a device that is already gone is not an error.
  if (details.find("\n    tun ") != std::string::npos) note(run_ip({"link", "delete", "dev", std::string(device)}));
  return outcome;
}

Result<void> remove_engine_routes_when_idle(const std::filesystem::path& engine, std::string_view device) {
  for (int check = 0;; ++check) {
    auto running = end_processes_of(engine, std::nullopt, 0);
    if (!running) return failure(running.error());
    if (*running == 0) break;
    // Check 20 comes after twenty pauses of 50 ms, about one second. Giving up then is reported as
    // success, with nothing removed.
    if (check == 20) return {};
    ::usleep(50'000);
  }
  return remove_engine_routes(device);
}

}  // namespace korven::platform::linux_impl
