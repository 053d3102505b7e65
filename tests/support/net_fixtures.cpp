/*
 * Starts helper programs through GLib and turns their output into values that tests can check. A
 * FixtureServer spawns a Python script, waits for its "PORT n" line and then builds its addresses
 * from that port, while the script reports what it saw through a JSON log file in the server's own
 * folder. run_program() instead runs a command to its end and collects its output, and
 * make_certificate() uses it to call openssl. Failures to start a server or make a certificate are
 * reported to the running test and give a null pointer, so callers must check for it.
 */
#include "support/net_fixtures.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/glib_handle.hpp"

namespace korven::testing {
namespace {

// argv as GLib wants it; the strings must outlive the call.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  // The result borrows the strings' buffers, so argv must not be changed while it is in use. The
  // closing null marks the end of the list.
  std::vector<char*> result;
  for (const auto& arg : argv) result.push_back(const_cast<char*>(arg.c_str()));
  result.push_back(nullptr);
  return result;
}

// Takes ownership of the error and frees it on return, after the message has been copied into the
// string.
std::string take_error(GError* raw_error) {
  const platform::GErrorPtr error(raw_error);
  return error ? error->message : "unknown error";
}

// The first line the child writes, or "" when it ends first.
std::string read_line(int fd) {
  // Reads byte by byte so that nothing after the newline is taken from the pipe. The call blocks
  // until a newline, the end of the output or a read error.
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

std::filesystem::path net_fixture(std::string_view name) {
  return std::filesystem::path(KORVEN_TEST_FIXTURES) / "net" / name;
}

std::filesystem::path korven_cli_path() { return std::filesystem::path(KORVEN_BINARY_DIR) / "korven-cli"; }

std::unique_ptr<FixtureServer> FixtureServer::start(std::string_view script, std::vector<std::string> args,
                                                    std::string scheme) {
  // Created before the spawn so that every early return cleans up through the destructor, which
  // skips a pid or descriptor still at -1.
  std::unique_ptr<FixtureServer> server(new FixtureServer());
  server->scheme_ = std::move(scheme);
  // Without -u Python would buffer its output to a pipe, and the port line might not arrive while
  // the server runs.
  std::vector<std::string> argv = {"python3", "-u", net_fixture(script).string(), "--log",
                                   (server->dir_.path() / "log.jsonl").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto raw_argv = c_argv(argv);
  GPid pid = 0;
  int stdout_fd = -1;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the destructor's waitpid(). The write end of its
  // standard input stays open for the server's whole life.
  if (!g_spawn_async_with_pipes(nullptr, raw_argv.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr,
                                nullptr, &pid, &server->stdin_fd_, &stdout_fd, nullptr, &error)) {
    ADD_FAILURE() << "cannot start " << script << ": " << take_error(error);
    return nullptr;
  }
  server->pid_ = pid;
  const std::string line = read_line(stdout_fd);
  ::close(stdout_fd);
  if (!line.starts_with("PORT ")) {
    ADD_FAILURE() << script << " did not come up (said '" << line << "')";
    return nullptr;
  }
  // Skips the five characters of "PORT ", so "PORT 40123" gives 40123.
  server->port_ = std::stoi(line.substr(5));
  return server;
}

FixtureServer::~FixtureServer() {
  // The members go after this body, so the child has been reaped before dir_ deletes the folder it
  // logs to.
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string FixtureServer::origin() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

// The path is appended as it is and needs its leading slash.
std::string FixtureServer::url(std::string_view path) const { return origin() + std::string(path); }

// Reads the file from its start at each call, so a later call repeats the earlier entries.
std::vector<Json> FixtureServer::log() const {
  std::vector<Json> entries;
  std::ifstream in(dir_.path() / "log.jsonl");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) entries.push_back(Json::parse(line));
  return entries;
}

std::unique_ptr<FixtureServer> start_http_server() { return FixtureServer::start("http_server.py"); }

std::unique_ptr<FixtureServer> start_https_server(const std::filesystem::path& cert, const std::filesystem::path& key) {
  return FixtureServer::start("http_server.py", {"--cert", cert.string(), "--key", key.string()}, "https");
}

std::unique_ptr<FixtureServer> start_http_proxy() { return FixtureServer::start("http_proxy.py"); }

std::vector<Json> log_entries(const FixtureServer& server, std::string_view event) {
  std::vector<Json> entries;
  // log() returns a fresh vector, so its entries can be moved out without touching the server.
  for (auto& entry : server.log())
    if (entry.value("event", "") == event) entries.push_back(std::move(entry));
  return entries;
}

std::unique_ptr<TestCertificate> make_certificate(std::string_view subject_alt_name) {
  auto certificate = std::make_unique<TestCertificate>();
  certificate->cert = certificate->dir.path() / "cert.pem";
  certificate->key = certificate->dir.path() / "key.pem";
  // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
  const ProgramRun run = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                      "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                      "/CN=korven test", "-addext", "subjectAltName=" + std::string(subject_alt_name),
                                      "-keyout", certificate->key.string(), "-out", certificate->cert.string()});
  if (run.exit_code != 0) {
    ADD_FAILURE() << "openssl could not make a certificate: " << run.err;
    return nullptr;
  }
  return certificate;
}

ProgramRun run_program(const std::vector<std::string>& argv, const EnvironmentChanges& changes) {
  // A copy of this process's environment. Each change may move the array, so the returned pointer
  // replaces the old one, and ownership is taken only after the last change.
  gchar** environment = g_get_environ();
  for (const auto& [name, value] : changes)
    environment = value ? g_environ_setenv(environment, name.c_str(), value->c_str(), TRUE)
                        : g_environ_unsetenv(environment, name.c_str());
  auto raw_argv = c_argv(argv);
  const platform::Owned<gchar*, g_strfreev> owned_environment(environment);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  ProgramRun run;
  // G_SPAWN_SEARCH_PATH looks the program up in this process's PATH, even when changes sets
  // another for the child.
  const bool ran = g_spawn_sync(nullptr, raw_argv.data(), environment, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                                &err, &wait_status, &error);
  const platform::GCharPtr owned_out(out);
  const platform::GCharPtr owned_err(err);
  if (!ran) {
    run.err = take_error(error);
  } else {
    run.out = out;
    run.err = err;
    // An exit with 3 gives 3, while a death by signal gives -1, the same as a program that never
    // started.
    run.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  return run;
}

}  // namespace korven::testing
