// fetch_api against servers that misbehave on purpose: bad certificates, redirects out of
// http(s) or round in circles, control characters smuggled into a request, servers that
// trickle, and bodies larger than the host will hold.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

#include "net/fetch_api.hpp"
#include "support/net_fixtures.hpp"

namespace korven::net {
namespace {

using namespace std::chrono_literals;
using testing::FixtureServer;

FetchRequest get(std::string url, std::optional<HeaderList> headers = std::nullopt) {
  return {"GET", std::move(url), std::move(headers), std::nullopt};
}

// The scheme is separate from the script's arguments, so an HTTPS server needs both "https" here
// and the certificate options in `args`.
std::unique_ptr<FixtureServer> start_hostile(const std::vector<std::string>& args = {},
                                             const std::string& scheme = "http") {
  return FixtureServer::start("hostile_server.py", args, scheme);
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The character must be unsigned: std::isalnum is undefined for negative values, and a negative
  // one shifted below would index outside kHex.
  for (const unsigned char c : text) {
    // These are the unreserved URL characters. Everything else is encoded, so ":" (0x3A) becomes
    // "%3A" and a ";" or "," in a target can't be taken for query syntax.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Certificates

// A certificate authority of the test's own, trusted only by the calls that are given its
// certificate, issuing leaves with any names and validity dates.
class TestAuthority {
 public:
  // Prepares everything issue() relies on: the authority's key and certificate, then the files of
  // its certificate database. A constructor can't return a failure, so callers check ok() before
  // issuing.
  TestAuthority() {
    ok_ = run({"openssl",
               "req",
               "-x509",
               "-newkey",
               "ec",
               "-pkeyopt",
               "ec_paramgen_curve:prime256v1",
               "-nodes",
               "-days",
               "2",
               "-subj",
               "/CN=korven test authority",
               "-addext",
               "basicConstraints=critical,CA:TRUE",
               "-addext",
               "keyUsage=critical,keyCertSign",
               "-keyout",
               path("ca.key"),
               "-out",
               path("ca.pem")});
    // openssl ca refuses to run without these two files. The database starts empty, and the serial
    // number goes up with each leaf issued.
    std::ofstream(dir_.path() / "index.txt").close();
    std::ofstream(dir_.path() / "serial") << "01\n";
  }

  bool ok() const { return ok_; }
  std::filesystem::path certificate() const { return dir_.path() / "ca.pem"; }

  // Leaves made by issue() are files in the authority's own temporary folder, so the authority has
  // to outlive their use.
  struct Leaf {
    std::filesystem::path cert;
    std::filesystem::path key;
  };

  // Dates as openssl wants them, "YYYYMMDDHHMMSSZ".
  std::optional<Leaf> issue(const std::string& name, const std::string& subject_alt_name, const std::string& start,
                            const std::string& end) {
    // `name` becomes both the common name and the base of the file names, so one authority needs a
    // different name for each leaf or the earlier files are overwritten.
    const std::string config = path(name + ".cnf");
    // The temporary stream is closed at the end of the statement, so openssl finds the file
    // complete. The relative paths in it hold because run() starts openssl in that folder. The
    // alternative names come from this file, not from the signing request.
    std::ofstream(config) << "[ca]\ndefault_ca = test\n"
                             "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                             "policy = any\nunique_subject = no\nx509_extensions = leaf\n"
                             "[any]\ncommonName = supplied\n"
                             "[leaf]\nbasicConstraints = CA:FALSE\nsubjectAltName = "
                          << subject_alt_name << "\n";
    Leaf leaf{dir_.path() / (name + ".pem"), dir_.path() / (name + ".key")};
    // Two steps: create a key and signing request, then have the authority sign it. The || skips
    // signing if there is no request. openssl ca is used because it takes explicit start and end
    // dates, and -batch stops it from asking for confirmation.
    if (!run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
              "/CN=" + name, "-keyout", leaf.key.string(), "-out", path(name + ".csr")}) ||
        !run({"openssl", "ca", "-config", config, "-batch", "-notext", "-cert", path("ca.pem"), "-keyfile",
              path("ca.key"), "-startdate", start, "-enddate", end, "-in", path(name + ".csr"), "-out",
              leaf.cert.string()}))
      return std::nullopt;
    return leaf;
  }

 private:
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  bool run(std::vector<std::string> argv) {
    // openssl ca finds its database relative to the working folder.
    argv.insert(argv.begin(), {"env", "-C", dir_.path().string()});
    const auto result = testing::run_program(argv);
    // Three words were put in front, so argv[3] is "openssl" and argv[4] its subcommand, such as
    // "req". ADD_FAILURE is non-fatal, which lets this run inside the constructor and functions
    // that return values.
    if (result.exit_code != 0) ADD_FAILURE() << argv[3] << " " << argv[4] << " failed: " << result.err;
    return result.exit_code == 0;
  }

  testing::TempDir dir_;
  bool ok_ = false;
};

// A negative number gives a date in the past, as the expired certificate needs.
std::string date_in_days(int days) {
  const auto when = std::chrono::system_clock::now() + std::chrono::hours(24 * days);
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // UTC, because the "Z" at the end of the format says so; local time would shift the validity
  // period by the zone's offset.
  gmtime_r(&t, &utc);
  // The formatted date takes 15 characters and a terminator, so 32 is ample.
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

TEST(HostileServer, BadCertificatesAreRefusedWithTheirReasonAndNoRequestIsSent) {
  TestAuthority authority;
  ASSERT_TRUE(authority.ok());
  TestAuthority stranger;  // an authority nobody trusts
  ASSERT_TRUE(stranger.ok());
  const std::string ip = "IP:127.0.0.1";
  struct Case {
    std::string name;
    // Left empty when issuing failed, so the failure is reported in the loop under the name of its
    // case.
    std::optional<TestAuthority::Leaf> leaf;
    bool trust_authority;  // false: only the system's roots
    std::string reason;    // "" means accepted
  };
  std::vector<Case> cases;
  // The control case: same authority, same address, and dates around now. Because it is accepted,
  // the refusals below can be put down to the one property each case changes.
  cases.push_back({"valid", authority.issue("valid", ip, date_in_days(-1), date_in_days(30)), true, ""});
  cases.push_back({"expired", authority.issue("expired", ip, date_in_days(-60), date_in_days(-30)), true,
                   "certificate has expired"});
  cases.push_back({"not-yet-valid", authority.issue("not-yet-valid", ip, date_in_days(30), date_in_days(60)), true,
                   "certificate is not yet valid"});
  cases.push_back({"wrong-host",
                   authority.issue("wrong-host", "DNS:service.korven.test", date_in_days(-1), date_in_days(30)), true,
                   "no alternative certificate subject name matches target host name '127.0.0.1'"});
  // Signed by `stranger`, while the call trusts `authority`, so the chain can't be completed
  // although name and dates are right.
  cases.push_back({"unknown-authority", stranger.issue("unknown", ip, date_in_days(-1), date_in_days(30)), true,
                   "unable to get local issuer certificate"});
  auto self_signed = testing::make_certificate(ip);
  ASSERT_TRUE(self_signed);
  cases.push_back(
      {"self-signed", TestAuthority::Leaf{self_signed->cert, self_signed->key}, false, "self-signed certificate"});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.leaf);
    // A new server for each case, since the certificate is given to it when it starts.
    auto server = start_hostile({"--cert", c.leaf->cert.string(), "--key", c.leaf->key.string()}, "https");
    ASSERT_TRUE(server);
    FetchOptions options;
    if (c.trust_authority) options.trusted_certificates = authority.certificate();
    auto response = fetch(get(server->url("/ok")), options);
    if (c.reason.empty()) {
      ASSERT_TRUE(response) << response.error();
      EXPECT_EQ(response->body, "ok");
      continue;
    }
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().starts_with("Network error: ")) << response.error();
    // Searched for anywhere in the text. Checking the reason matters: without it, a certificate
    // refused for some unrelated fault would still pass.
    EXPECT_NE(response.error().find(c.reason), std::string::npos) << response.error();
    // The certificate has to be judged before the request is written, or its headers would already
    // have reached the server.
    EXPECT_TRUE(testing::log_entries(*server, "request").empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Redirects

TEST(HostileServer, RedirectsOutOfHttpAndRoundInCirclesAreRefused) {
  // Two servers: the plain one redirects to any target it is given, and the hostile one supplies
  // the endless loops. Each case names the server whose log is counted.
  auto plain = testing::start_http_server();
  auto hostile = start_hostile();
  ASSERT_TRUE(plain && hostile);
  struct Case {
    std::string url;
    std::string error;     // the failure text begins with this
    std::size_t requests;  // the number of requests the redirecting server saw
    const FixtureServer* server;
  };
  // The target is encoded so that its own punctuation reaches the redirect route as part of a
  // single parameter.
  const auto to = [&plain](std::string_view target) {
    return plain->url("/redirect-to?location=" + percent_encoded(target));
  };
  const std::string scheme_refused = "Network error: redirect refused: the URL scheme `";
  const std::string too_many = "Network error: too many redirects (more than 10)";
  // Loops are expected to show 11 requests, the first one plus ten followed redirects. Targets
  // outside http(s) show a single request, because the refusal comes before the second hop. "FILE"
  // is reported in lower case, so the scheme is normalised before it is checked.
  const std::vector<Case> cases = {
      {to("file:///etc/passwd"), scheme_refused + "file` is not allowed", 1, plain.get()},
      {to("FILE:///etc/passwd"), scheme_refused + "file` is not allowed", 1, plain.get()},
      {to("ftp://127.0.0.1/pub/x"), scheme_refused + "ftp` is not allowed", 1, plain.get()},
      {to("data:text/plain,hello"), "Network error: redirect refused: ", 1, plain.get()},
      {to("data:text/html;base64,PHNjcmlwdD4="), "Network error: redirect refused: ", 1, plain.get()},
      {to("javascript:alert(1)"), "Network error: redirect refused: ", 1, plain.get()},
      {to("korven://localhost/index.html"), scheme_refused + "korven` is not allowed", 1, plain.get()},
      {hostile->url("/self"), too_many, 11, hostile.get()},
      {hostile->url("/loop/a"), too_many, 11, hostile.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Several cases share a server and its log keeps growing, so only the difference belongs to
    // this case.
    const std::size_t before = testing::log_entries(*c.server, "request").size();
    auto response = fetch_api(get(c.url));
    ASSERT_FALSE(response) << "status " << response->status;
    EXPECT_TRUE(response.error().starts_with(c.error)) << response.error();
    EXPECT_EQ(testing::log_entries(*c.server, "request").size() - before, c.requests);
  }
}

// ---------------------------------------------------------------------------------------------
// Control characters in a request

TEST(HostileServer, ControlCharactersAnywhereInARequestAreRefusedBeforeSending) {
  auto server = testing::start_http_server();
  ASSERT_TRUE(server);
  const std::string origin = server->origin();
  // NUL is built with an explicit length, because the literal "\0" would convert to an empty
  // string and test nothing.
  const std::vector<std::pair<std::string, std::string>> characters = {
      {"CR", "\r"}, {"LF", "\n"}, {"NUL", std::string(1, '\0')}, {"CRLF", "\r\n"}};
  for (const auto& [label, c] : characters) {
    // Each place a page-supplied text ends up in the request.
    const std::vector<std::pair<std::string, FetchRequest>> places = {
        {"header name", get(origin + "/echo", HeaderList{{"X-A" + c + "Injected", "1"}})},
        {"header name end", get(origin + "/echo", HeaderList{{"X-A" + c, "1"}})},
        {"header value", get(origin + "/echo", HeaderList{{"X-A", "one" + c + "X-Injected: two"}})},
        {"header value end", get(origin + "/echo", HeaderList{{"X-A", "one" + c}})},
        {"URL path", get(origin + "/ec" + c + "ho")},
        {"URL path end", get(origin + "/echo" + c)},
        {"URL query", get(origin + "/echo?a=1" + c + "Host: elsewhere")},
        {"URL fragment", get(origin + "/echo#a" + c + "b")},
        {"URL host", get("http://127.0.0.1" + c + ":" + std::to_string(server->port()) + "/echo")},
        {"URL user", get("http://us" + c + "er@127.0.0.1:" + std::to_string(server->port()) + "/echo")},
    };
    for (const auto& [place, request] : places) {
      SCOPED_TRACE(label + " in the " + place);
      auto response = fetch_api(request);
      // The status is read only if the check fails, which is just when the response holds a value.
      ASSERT_FALSE(response) << "sent and answered with status " << response->status;
      EXPECT_TRUE(response.error().starts_with("Network error: ")) << response.error();
    }
  }
  // One clean request last: it must be the only one the server ever saw.
  auto sentinel = fetch_api(get(server->url("/echo?sentinel")));
  ASSERT_TRUE(sentinel) << sentinel.error();
  // Four characters in ten places make forty refused calls. A connection opened by any of them
  // would raise this count above one.
  EXPECT_EQ(testing::log_entries(*server, "connect").size(), 1u);
  const auto requests = testing::log_entries(*server, "request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/echo?sentinel");
}

// ---------------------------------------------------------------------------------------------
// Servers that trickle

TEST(HostileServer, TricklingServersAreEndedByTheTimeLimits) {
  auto server = start_hostile();
  ASSERT_TRUE(server);
  FetchOptions options;
  options.limits.connect_timeout = 2s;
  options.limits.stall_timeout = 2s;
  // Longer than the stall limit, so the two limits can be told apart. With bytes arriving every
  // 0.2 s, the 2 s silence limit isn't reached by the gaps between them.
  options.limits.total_timeout = 4s;
  // A byte every 0.2 s: a head that never ends, and a body too fast for the silence limit, which
  // only the limit on the whole exchange is sure to end.
  for (const std::string path : {"/trickle-head?every=0.2", "/trickle-body?every=0.2"}) {
    SCOPED_TRACE(path);
    // Run on another thread so that the test can stop waiting and report a call that hangs. If it
    // does, the future still waits for the call when destroyed, so the captured references stay
    // valid.
    auto call = std::async(std::launch::async, [&] { return fetch(get(server->url(path)), options); });
    // The server gives up by itself after 30 s; a call still running at 25 s was not ended by
    // any limit of its own.
    ASSERT_EQ(call.wait_for(25s), std::future_status::ready) << "the call was not ended by its time limits";
    auto response = call.get();
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().starts_with("Network error: ")) << response.error();
  }
}

// ---------------------------------------------------------------------------------------------
// Bodies larger than the limit

struct MeasuredRun {
  // Stands for "not run" until a real exit code replaces it.
  int exit_code = -1;
  std::string err;
  long peak_kib = 0;  // the program's peak resident memory
};

MeasuredRun run_measured(const std::vector<std::string>& argv) {
  // A Python wrapper starts the program and reports its peak memory, so the figure belongs to that
  // child process and not to the test itself.
  std::vector<std::string> measured = {"python3", testing::net_fixture("peak_memory.py").string()};
  measured.insert(measured.end(), argv.begin(), argv.end());
  const testing::ProgramRun run = testing::run_program(measured);
  MeasuredRun result{run.exit_code, run.err, 0};
  // The wrapper prints "PEAK " and a number. Skipping those five characters leaves the digits for
  // std::stol. Without the prefix the test is marked as failed and the peak stays 0.
  if (!run.out.starts_with("PEAK "))
    ADD_FAILURE() << "no peak figure: " << run.out;
  else
    result.peak_kib = std::stol(run.out.substr(5));
  return result;
}

TEST(HostileServer, ABodyLargerThanTheLimitIsRefusedWithinTheLimitsMemory) {
  auto server = start_hostile();
  ASSERT_TRUE(server);
  // Taken from the defaults because the command line below passes no limit of its own.
  const std::size_t limit = FetchLimits{}.max_body_bytes;
  const auto invoke = [&](const std::string& query) {
    // The arguments are JSON assembled by hand, which works because these URLs contain nothing
    // that JSON would need escaped.
    const std::string args = R"({"method":"GET","url":")" + server->url("/flood?" + query) + R"("})";
    return run_measured({testing::korven_cli_path().string(), "invoke", "fetch_api", args});
  };
  // A baseline: the memory that the program needs anyway for start-up and a tiny transfer.
  const MeasuredRun small = invoke("bytes=1024");
  ASSERT_EQ(small.exit_code, 0) << small.err;

  // Three times the limit, so that a client which stored the whole body before checking its size
  // would stand out in the memory figure.
  const std::string flood = std::to_string(limit * 3);
  // With an announced length, the client could refuse from the header alone. With none, it has to
  // count the bytes as they arrive.
  for (const std::string& query : {"bytes=" + flood, "bytes=" + flood + "&length=none",
                                   // announces less than it sends
                                   "bytes=" + flood + "&length=1024"}) {
    SCOPED_TRACE(query);
    const MeasuredRun large = invoke(query);
    if (query.ends_with("length=1024")) {
      // The announced length ends the body; the rest is never read.
      EXPECT_EQ(large.exit_code, 0) << large.err;
    } else {
      // The failure has to reach the caller of the program as exit code 1, with the message and a
      // line break as the whole of its error output.
      EXPECT_EQ(large.exit_code, 1);
      EXPECT_EQ(large.err, "Failed to read response: the body is larger than " + std::to_string(limit) + " bytes\n");
    }
    // What the refused body may cost: the limit itself, plus a few buffers of the transfer.
    const long grown_kib = large.peak_kib - small.peak_kib;
    // Both sides are in KiB: the limit is divided by 1024, and 8 * 1024 KiB allows 8 MiB for
    // transfer buffers.
    EXPECT_LE(grown_kib, static_cast<long>(limit / 1024) + 8 * 1024)
        << "peak " << large.peak_kib << " KiB against " << small.peak_kib << " KiB for a small body";
    // Printed on success too, so a slow rise towards the bound can be seen before the check fails.
    std::cout << "peak memory growth for " << query << ": " << grown_kib << " KiB\n";
  }
}

}  // namespace
}  // namespace korven::net
