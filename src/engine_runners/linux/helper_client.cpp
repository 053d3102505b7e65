#include "engine_runners/linux/helper_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/linux/output_file.hpp"
#include "platform/linux/posix/spawn.hpp"

namespace korven::engine_runners {
namespace {

using engine_helper::kHelperGreeting;
using engine_helper::number_after;
using platform::ChildProcess;

// "error TEXT" as a failure, anything else as it is.
Result<std::string> answer_of(Result<std::string> line) {
  if (line && line->starts_with("error ")) return failure(line->substr(6));
  return line;
}

// An engine the helper runs, named by its pid there.
class HelperEngine final : public ChildProcess {
 public:
  HelperEngine(std::shared_ptr<EngineHelperClient> helper, long long id) : helper_(std::move(helper)), id_(id) {}
  ~HelperEngine() override {
    if (!exit_status_ && !released_) {
      (void)kill();
      (void)wait();
    }
  }

  int pid() const override { return static_cast<int>(id_); }

  Result<std::optional<int>> try_exit_status() override {
    if (exit_status_) return exit_status_;
    auto answer = answer_of(helper_->request("poll " + std::to_string(id_)));
    if (!answer) return failure(answer.error());
    if (*answer == "running") return std::optional<int>{};
    return note_exit(*answer);
  }

  Result<void> kill() override {
    if (exit_status_) return {};
    auto answer = answer_of(helper_->request("kill " + std::to_string(id_)));
    if (!answer) return failure(answer.error());
    return {};
  }

  // The helper asks the engine to end and kills it after the grace period; its answer comes once
  // the engine has ended and what it left behind is removed.
  Result<void> stop() override {
    if (exit_status_) return {};
    auto answer = answer_of(helper_->request("stop " + std::to_string(id_)));
    if (!answer) return ChildProcess::stop();  // a helper without the request: kill at once
    if (auto status = note_exit(*answer); !status) return failure(status.error());
    return {};
  }

  Result<int> wait() override {
    if (exit_status_) return *exit_status_;
    auto answer = answer_of(helper_->request("wait " + std::to_string(id_)));
    if (!answer) return failure(answer.error());
    auto status = note_exit(*answer);
    if (!status) return failure(status.error());
    return **status;
  }

  void release() override {
    if (released_) return;
    released_ = true;
    (void)helper_->request("release " + std::to_string(id_));  // the helper reaps it
  }

 private:
  Result<std::optional<int>> note_exit(const std::string& answer) {
    const auto code = number_after(answer, "exited");
    if (!code) return failure("the engine helper answered \"" + answer + "\"");
    exit_status_ = static_cast<int>(*code);
    return exit_status_;
  }

  std::shared_ptr<EngineHelperClient> helper_;
  long long id_;
  std::optional<int> exit_status_;
  bool released_ = false;
};

}  // namespace

std::pair<ElevationOutcome, std::shared_ptr<EngineHelperClient>> EngineHelperClient::start(
    const std::filesystem::path& helper, std::span<const std::string> launcher) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {ElevationOutcome::Unavailable, nullptr};
  UniqueFd ours(ends[0]), theirs(ends[1]);

  std::vector<std::string> words(launcher.begin(), launcher.end());
  words.push_back(helper.string());
  // pkexec keeps only the standard streams open for its program: the socket goes in as stdin.
  const auto pid = platform::linux_impl::spawn({.program = words.front(),
                                                .args = {words.begin() + 1, words.end()},
                                                .descriptors = {{.child_fd = STDIN_FILENO, .parent_fd = theirs.get()}},
                                                .search_path = true});
  if (!pid) return {ElevationOutcome::Unavailable, nullptr};
  theirs.reset();  // the launcher's end of the socket closes with it, so a refusal reads as end of stream
  // pkexec becomes the helper; whenever it ends, it is reaped.
  platform::linux_impl::reap_when_ended(*pid);

  auto client = connect(std::move(ours));
  if (!client) return {ElevationOutcome::Refused, nullptr};
  return {ElevationOutcome::Started, std::move(*client)};
}

Result<std::shared_ptr<EngineHelperClient>> EngineHelperClient::connect(UniqueFd socket) {
  std::shared_ptr<EngineHelperClient> client(new EngineHelperClient(std::move(socket)));
  auto greeting = client->channel_.read_line();
  if (!greeting) return failure("the engine helper did not start: " + greeting.error());
  if (greeting->starts_with("error ")) return failure("the engine helper refused: " + greeting->substr(6));
  if (*greeting != kHelperGreeting) return failure("the engine helper answered \"" + *greeting + "\"");
  return client;
}

Result<std::string> EngineHelperClient::request(std::string_view line, std::string_view payload, int pass_fd) {
  std::lock_guard guard(lock_);
  if (ended_) return failure("engine helper: it has ended");
  if (line.starts_with(engine_helper::kStartVerb) || line == "block") changed_network_ = true;
  auto sent = channel_.send(line, payload, pass_fd);
  auto answer = sent ? channel_.read_line() : Result<std::string>(failure(sent.error()));
  if (!answer) {
    ended_ = true;  // the stream is out of step or gone: nothing more is asked over it
    return failure("engine helper: " + answer.error());
  }
  return answer;
}

bool EngineHelperClient::ended() {
  if (ended_) return true;
  pollfd hangup{.fd = socket_.get(), .events = POLLRDHUP, .revents = 0};
  if (::poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) ended_ = true;
  return ended_;
}

Result<std::unique_ptr<ChildProcess>> EngineHelperClient::start_engine(std::string_view document,
                                                                       const platform::OutputFile* log) {
  auto answer = answer_of(request("start " + std::to_string(document.size()), document,
                                  log != nullptr ? platform::linux_impl::output_file_descriptor(*log) : -1));
  if (!answer) return failure(answer.error());
  const auto id = number_after(*answer, "started");
  if (!id) return failure("the engine helper answered \"" + *answer + "\"");
  // The handle shares this client; the runner keeps it too.
  return std::unique_ptr<ChildProcess>(std::make_unique<HelperEngine>(shared_from_this(), *id));
}

Result<int> EngineHelperClient::end_leftovers() {
  auto answer = answer_of(request("clear"));
  if (!answer) return failure(answer.error());
  const auto count = number_after(*answer, "ok");
  if (!count) return failure("the engine helper answered \"" + *answer + "\"");
  return static_cast<int>(*count);
}

Result<void> EngineHelperClient::request_ok(std::string_view line) {
  auto answer = answer_of(request(line));
  if (!answer) return failure(answer.error());
  if (*answer != "ok") return failure("the engine helper answered \"" + *answer + "\"");
  return {};
}

}  // namespace korven::engine_runners
