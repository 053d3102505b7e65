#pragma once
// Real peers for the network bridge tests: the Python servers under fixtures/net run as child
// processes on 127.0.0.1 with ephemeral ports, certificates made with the openssl program,
// and programs run with a changed environment.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.hpp"
#include "support/temp_dir.hpp"

namespace korven::testing {

std::filesystem::path net_fixture(std::string_view name);

// One of the fixture scripts, stopped (and reaped) when the object goes; it also ends by itself
// when this process ends, since it watches the pipe on its standard input.
class FixtureServer {
 public:
  // Nothing when the script did not come up; the reason is reported as a test failure.
  static std::unique_ptr<FixtureServer> start(std::string_view script, std::vector<std::string> args = {},
                                              std::string scheme = "http");
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int port() const { return port_; }
  std::string origin() const;                    // "http://127.0.0.1:PORT"
  std::string url(std::string_view path) const;  // origin + path
  std::vector<Json> log() const;                 // the JSON lines written so far

 private:
  FixtureServer() = default;
  TempDir dir_;
  std::string scheme_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// The HTTP(S) test server: its log's "connect" and "request" entries.
std::unique_ptr<FixtureServer> start_http_server();
std::unique_ptr<FixtureServer> start_https_server(const std::filesystem::path& cert, const std::filesystem::path& key);
std::unique_ptr<FixtureServer> start_http_proxy();
std::vector<Json> log_entries(const FixtureServer& server, std::string_view event);

// A self-signed certificate (usable as its own trust root) for the given subjectAltName,
// such as "IP:127.0.0.1,DNS:localhost".
struct TestCertificate {
  TempDir dir;
  std::filesystem::path cert;
  std::filesystem::path key;
};
std::unique_ptr<TestCertificate> make_certificate(std::string_view subject_alt_name);

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs a program to its end with this process's environment changed as given (a value of
// nothing removes the variable); the change is the child's alone.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
ProgramRun run_program(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {});

std::filesystem::path korven_cli_path();

}  // namespace korven::testing
