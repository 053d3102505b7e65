// The block of traffic outside the tunnel against the real nftables, each case in a network
// namespace of its own (root only): what goes in, what two connections share, what is left.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/traffic/firewall.hpp"

namespace korven {
namespace {

using platform::linux_impl::remove_orphaned_blocks;
using platform::linux_impl::TrafficBlock;

// Installs blocks with the real nft program and searches the ruleset text for what should be there
// or gone. in_private_network forks, gives the child a network namespace of its own and runs the
// check there, so the machine's own rules stay as they are. Only an exit code comes back from the
// child, which is why the checks report through say() on standard error instead of using test
// assertions.
std::string ruleset() {
  // Error output is read as well, so a failing nft that prints a message cannot pass for an empty
  // ruleset.
  std::unique_ptr<FILE, int (*)(FILE*)> nft(::popen("nft list ruleset 2>&1", "r"), ::pclose);
  std::string text;
  char buffer[4096];
  while (nft && std::fgets(buffer, sizeof buffer, nft.get())) text += buffer;
  return text;
}

// Runs `check` in a child in a fresh network namespace; its failures come back as the exit code.
void in_private_network(const std::function<bool()>& check) {
  if (::geteuid() != 0 || std::system("command -v nft >/dev/null") != 0) GTEST_SKIP() << "needs root and nft";
  const pid_t child = ::fork();
  if (child == 0) {
    // 77 tells a missing namespace, which is a skip, from 1 for a failed check. _exit keeps the
    // forked copy from running the test program's own exit handlers.
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private network namespace";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Hands the verdict back so that callers can collect it with &=, which evaluates each check and so
// prints more than the first failure.
bool say(bool ok, const std::string& what) {
  if (!ok) std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  return ok;
}

TEST(TrafficBlock, TwoConnectionsHaveTablesOfTheirOwnAndLeaveNothing) {
  in_private_network([] {
    auto first = TrafficBlock::install("korven", 0x4b56);
    // Same interface and same mark on purpose: only the table names can keep the two apart.
    auto second = TrafficBlock::install("korven", 0x4b56);
    if (!say(first && second, "install")) return false;
    const std::string both = ruleset();
    bool ok = say((*first)->table() != (*second)->table(), "one table for two connections");
    ok &= say(both.find("table inet " + (*first)->table()) != std::string::npos &&
                  both.find("table inet " + (*second)->table()) != std::string::npos,
              "tables: " + both);
    // nft prints the mark 0x4b56 with eight digits, and the counters are zero because nothing has
    // been sent.
    ok &= say(both.find("policy drop") != std::string::npos &&
                  both.find("meta mark 0x00004b56 counter packets 0 bytes 0 accept") != std::string::npos &&
                  both.find("oifname \"korven\" accept") != std::string::npos,
              "rules: " + both);
    ok &= say((*first)->remove().has_value(), "remove");
    ok &= say(ruleset().find((*second)->table()) != std::string::npos, "the other connection's table went too");
    // Dropping a block without calling remove() must take its table away too.
    second->reset();
    ok &= say(ruleset().empty(), "left behind: " + ruleset());
    return ok;
  });
}

TEST(TrafficBlock, ABadInterfaceNameIsRefusedAndLeavesNothing) {
  in_private_network([] {
    bool ok = true;
    // Linux allows 15 characters in an interface name and the fourth has 16. The third and the
    // last would add text of their own to the rules if they were pasted in unchecked.
    for (const char* name : {"", "a b", "korven\" accept", "sixteen-letters!", "x;flush ruleset"}) {
      auto block = TrafficBlock::install(name, 1);
      ok &= say(!block && block.error().find("not an interface name") != std::string::npos,
                std::string("accepted ") + name);
    }
    return say(ok && ruleset().empty(), "left behind: " + ruleset());
  });
}

TEST(TrafficBlock, ABlockWhoseProcessEndedIsRemovedOthersStay) {
  in_private_network([] {
    auto own = TrafficBlock::install("korven", 0x4b56);
    if (!say(own.has_value(), "install")) return false;
    // A table named for a process that has ended, as a killed program leaves it.
    const pid_t gone = ::fork();
    // The child ends at once and is reaped, so its pid no longer belongs to a running process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The owner's pid is part of the table name; for pid 4242 this is korven_block_4242_1.
    const std::string orphan = "korven_block_" + std::to_string(gone) + "_1";
    if (!say(std::system(("nft add table inet " + orphan).c_str()) == 0, "add orphan")) return false;
    bool ok = say(remove_orphaned_blocks().has_value(), "remove_orphaned_blocks");
    const std::string left = ruleset();
    ok &= say(left.find(orphan) == std::string::npos, "the orphan stayed: " + left);
    // This block belongs to the calling process, which is still running, so the clean-up has to
    // leave it.
    ok &= say(left.find((*own)->table()) != std::string::npos, "a running process's block went");
    return ok;
  });
}

}  // namespace
}  // namespace korven
