#pragma once
// The engine the helper runs for its connection, one at a time: launch on a checked document it
// reads from a sealed in-memory file (no copy on any disk), in a process group of its own that
// ends with it, exit tracking through pidfds, ending it (and emptying its folder) when the
// program goes.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine_helper/engine_user.hpp"

#include "platform/linux/posix/unique_fd.hpp"
#include "result.hpp"

namespace korven::engine_helper {

using platform::linux_impl::UniqueFd;

class Engines {
 public:
  // `engine`: the engine file beside the helper; `folder`: an open 0700 folder of its own that
  // only the helper can reach, owned by `user` (nothing: the helper's own user), whom the engines
  // run as, then with the network capabilities alone.
  Engines(std::filesystem::path engine, UniqueFd folder, std::optional<EngineUser> user);
  ~Engines();  // ends and reaps every engine still running, then empties the folder

  // Ends the engine still running, if any, then runs the engine in the folder on `document` (as
  // its standard input), with `log` as its standard error. Answers the engine's id, its pid.
  Result<long long> start(std::string_view document, UniqueFd log);
  // The exit status once ended, else nothing; unknown ids fail.
  Result<std::optional<int>> poll(long long id);
  Result<void> kill(long long id);
  void release(long long id);
  // Notes the exit of every engine that has ended (call when a pidfd is readable).
  void reap();
  // The pidfds of the engines still running, for the helper's wait.
  std::map<long long, int> running_pidfds() const;
  const std::filesystem::path& engine() const { return engine_; }

 private:
  struct Engine {
    pid_t pid;
    UniqueFd pidfd;
    std::optional<int> exit_status;
    bool released = false;
  };
  std::filesystem::path engine_;
  UniqueFd folder_;
  std::optional<EngineUser> user_;
  void end_running();
  void forget_old_exits();

  std::map<long long, Engine> engines_;
};

}  // namespace korven::engine_helper
