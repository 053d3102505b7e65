/*
 * Runs the connect, disconnect and status commands and checks the files they leave, the launches
 * and kills recorded, and the answer given. The two connect commands differ in their document: one
 * builds it from a record, the other takes a server's text, keeps it raw and migrates it. Both
 * then pass through the same state, whose running flag turns a second connect into a no-op, and
 * both put up or lift the block on traffic outside the VPN. Disconnect undoes this, and reports a
 * block it could not lift while the engine is stopped all the same.
 */
#include <functional>
#include "support/engine_fixture.hpp"

#include "platform/tunnel_device.hpp"
#include "support/file_mode.hpp"
#include "vpn/commands.hpp"
#include "vpn/local_config.hpp"
#include "vpn/migration.hpp"

namespace korven {
namespace {

const vpn::VpnConfig kRecord{"vless://x", "vpn.example.org", 443, "uuid-1", "key", "6ba8", "www.microsoft.com"};
// Uses the older sing-box forms, a DNS server given by "address" and an outbound of type "dns", so
// the migration has something to rewrite.
constexpr std::string_view kLegacyServerConfig =
    R"({"dns":{"servers":[{"tag":"g","address":"8.8.8.8"}]},"outbounds":[{"type":"dns","tag":"dns-out"}]})";

class VpnCommandsTest : public testing::EngineFixture {
 protected:
  VpnCommandsTest() {
    // The base folder exists, the application's own folder not yet.
    std::filesystem::create_directories(tmp.path() / "config");
    testing::write_text(engine_path(), "");
    // One entry serves one launch. A test that launches more often lengthens the list first, as
    // the block test does for its four.
    runs = {{"INFO[0000] sing-box started", kSurvives}};
  }

  std::string file(std::string_view name) const { return testing::read_text(app_dir() / name); }
  // Keeps the order of writing and drops the folders, so a test can check which file was written
  // before which.
  std::vector<std::string> written_names() const {
    std::vector<std::string> names;
    for (const auto& path : platform.writes) names.push_back(path.filename().string());
    return names;
  }
};

TEST_F(VpnCommandsTest, ConnectWritesTheLocalDocumentOwnerOnlyThenStarts) {
  testing::write_text(tmp.path() / "keep", "");
  EXPECT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  EXPECT_EQ(file("config.json"), vpn::build_local_config(kRecord));
  EXPECT_EQ(file("config_type.txt"), "local_fallback (no smart routing)");
  // Here config.json is written before its type note. The server path has the opposite order, so
  // the two lists can't be shared.
  EXPECT_EQ(written_names(), (std::vector<std::string>{"config.json", "config_type.txt", "vpn_debug.log"}));
  testing::expect_owner_only_folder(app_dir());
  testing::expect_owner_only_file(app_dir() / "config.json");
  testing::expect_owner_only_file(app_dir() / "config_type.txt");
  EXPECT_EQ(platform.launches.size(), 1u);
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(true));
}

TEST_F(VpnCommandsTest, ConnectCreatesMissingParentsAndLeavesServerFilesAlone) {
  // Neither "new" nor "nested" exists yet, so connect has to make three folders. The outermost is
  // checked for owner-only access too, as it is also made by the command.
  platform.roaming_dir = tmp.path() / "new" / "nested";
  const auto folder = tmp.path() / "new" / "nested" / "com.korven.client";
  ASSERT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  testing::expect_owner_only_folder(tmp.path() / "new");
  testing::expect_owner_only_folder(folder);
  EXPECT_TRUE(std::filesystem::exists(folder / "config.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "config_server_raw.json"));
}

TEST_F(VpnCommandsTest, ServerConfigIsKeptRawMigratedAndRun) {
  ASSERT_EQ(vpn::connect_vpn_with_config(std::string(kLegacyServerConfig), state, context), Result<bool>(true));
  // Its engine marks its sockets as the local one's does, so the block lets it reach its server.
  // (On Linux: sing-box marks sockets there alone, so elsewhere the route is left as it was.)
  const std::string migrated = vpn::migrate_server_config(
      kLegacyServerConfig, platform::kEngineMarksSockets ? std::optional(platform::kEngineRoutingMark) : std::nullopt);
  // The raw copy is compared with the text as it was sent, while config.json must equal the
  // migrated copy.
  EXPECT_EQ(file("config_server_raw.json"), kLegacyServerConfig);
  EXPECT_EQ(file("config_server_migrated.json"), migrated);
  EXPECT_EQ(file("config.json"), migrated);
  EXPECT_EQ(file("config_type.txt"), "server_config (with smart routing)");
  // config.json comes after both server copies and the type note, so these three are already on
  // disk if writing it fails.
  EXPECT_EQ(written_names(), (std::vector<std::string>{"config_server_raw.json", "config_server_migrated.json",
                                                       "config_type.txt", "config.json", "vpn_debug.log"}));
}

// What the engine may not do is refused before any launch, with the member named; the raw and
// migrated copies stay for the debug log, and the page goes on to the local document.
TEST_F(VpnCommandsTest, ARefusedDocumentIsNeverRun) {
  const struct {
    std::string document;
    std::string text;
  } cases[] = {
      {"not json {", "the engine document is refused: it is not JSON text"},
      {R"({"outbounds":[{"type":"direct"},{"type":"vless"},{"type":"tor","executable_path":"/bin/sh"}]})",
       "the engine document is refused: outbounds[2].type \"tor\" runs a program"},
  };
  // Both cases share one state and one folder. The first leaves only its raw copy behind to be
  // overwritten, so the absence of config.json and of launches still holds for the second. The
  // index in the error counts from zero: outbounds[2] is the third entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(vpn::connect_vpn_with_config(c.document, state, context), Result<bool>(failure(c.text)));
    EXPECT_EQ(file("config_server_raw.json"), c.document);
    EXPECT_FALSE(std::filesystem::exists(app_dir() / "config.json"));
    EXPECT_TRUE(platform.launches.empty());
    EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(false));
  }
}

TEST_F(VpnCommandsTest, AConnectWhileRunningChangesNothing) {
  // The flag alone is set, with no child behind it. Both commands must answer true from it before
  // they touch the disk, which is why even the application's folder is still missing at the end.
  state.is_running = true;
  EXPECT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  EXPECT_EQ(vpn::connect_vpn_with_config("{}", state, context), Result<bool>(true));
  EXPECT_TRUE(platform.writes.empty());
  EXPECT_TRUE(platform.launches.empty());
  EXPECT_TRUE(runner.kills.empty());
  EXPECT_FALSE(std::filesystem::exists(app_dir()));
}

TEST_F(VpnCommandsTest, FolderAndFileFailuresStopBeforeAnyLaunch) {
  // Runs both commands, since a folder or file failure must give the same text whichever document
  // was asked for. The server command goes second, so its files are the ones left for later
  // checks.
  const auto expect_failure = [&](const std::string& text) {
    EXPECT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(failure(text)));
    EXPECT_EQ(vpn::connect_vpn_with_config("{}", state, context), Result<bool>(failure(text)));
    EXPECT_TRUE(platform.launches.empty());
    EXPECT_TRUE(runner.kills.empty());
  };
  {
    SCOPED_TRACE("unknown base folder");
    // The detailed reason is replaced: the answer is the fixed text about the app data dir.
    platform.roaming_dir = failure("no home folder for this user");
    expect_failure("Failed to get app data dir");
  }
  {
    SCOPED_TRACE("a file where a folder belongs");
    testing::write_text(tmp.path() / "plain-file", "");
    // The base is a regular file, so no folder can be made beneath it.
    platform.roaming_dir = tmp.path() / "plain-file";
    expect_failure("Not a directory (os error 20)");
  }
  {
    SCOPED_TRACE("config.json cannot be written");
    platform.roaming_dir = tmp.path() / "config";
    // A folder that bears the file's name makes the write fail, while the application's folder
    // itself is usable and the files written earlier succeed.
    std::filesystem::create_directories(app_dir() / "config.json");
    expect_failure("Is a directory (os error 21)");
    EXPECT_EQ(file("config_type.txt"), "server_config (with smart routing)");  // written before config.json
  }
}

TEST_F(VpnCommandsTest, BothDocumentsBlockUnlessTheUserTurnedItOff) {
  const std::function<Result<bool>(bool)> connects[] = {
      [&](bool block) { return vpn::connect_vpn(kRecord, state, context, block); },
      [&](bool block) { return vpn::connect_vpn_with_config(std::string(kLegacyServerConfig), state, context, block); },
  };
  // Two commands, each connected once with the block and once without, make four launches.
  runs.resize(4, runs.front());
  for (const auto& connect : connects) {
    // Cleared before each connect, so that the list holds only what that connect asked for and
    // nothing from the disconnect before it.
    runner.blocks.clear();
    ASSERT_EQ(connect(true), Result<bool>(true));
    EXPECT_EQ(runner.blocks, std::vector<std::string>{"block"});
    ASSERT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
    runner.blocks.clear();
    ASSERT_EQ(connect(false), Result<bool>(true));
    EXPECT_EQ(runner.blocks, std::vector<std::string>{"lift"});  // none installed
    ASSERT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  }
  EXPECT_EQ(platform.launches.size(), 4u);
}

TEST_F(VpnCommandsTest, DisconnectStopsAndAnswersTrue) {
  ASSERT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  EXPECT_TRUE(children[0]->killed);
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(false));
  // With nothing running, a disconnect still answers true, so the page may repeat it freely.
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
}

// A block the stop cannot take down stays (nothing leaks) and is said: the engine is stopped all
// the same, and the next disconnect that lifts it answers true.
TEST_F(VpnCommandsTest, ADisconnectThatCannotLiftTheBlockSaysSo) {
  ASSERT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  // The failure stays in force until it is reset below, so the first disconnect meets it and the
  // second does not.
  runner.lift_failure = "nft: the table is busy";
  EXPECT_EQ(vpn::disconnect_vpn(state, context),
            Result<bool>(failure("Cannot lift the block of traffic outside the VPN: nft: the table is busy")));
  EXPECT_TRUE(children[0]->killed);
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(false));
  {
    // The braces release flag_lock before the next disconnect, which would otherwise run while
    // this thread still holds it.
    std::lock_guard lock(state.flag_lock);
    EXPECT_TRUE(state.blocked_without_engine);
  }
  runner.lift_failure.reset();
  // The engine is already stopped here, yet this call still has work to do: it must try the lift
  // again and clear the flag.
  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  std::lock_guard lock(state.flag_lock);
  EXPECT_FALSE(state.blocked_without_engine);
}

}  // namespace
}  // namespace korven
