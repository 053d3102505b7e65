#pragma once
// The engines the helper started: launch with the document copied into the helper's own
// folder, exit tracking through pidfds, ending them all (and emptying the folder) when the
// program goes.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine_helper/engine_user.hpp"

#include "platform/linux/unique_fd.hpp"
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

  // Runs the engine, in the folder, on `document` copied to a fresh file there, with `log` as its
  // standard error. The copy is made by the engine's process as the engine's user, so the
  // helper never writes into a folder of that user's. Answers the engine's id, its pid.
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
  std::map<long long, Engine> engines_;
  long long next_document_ = 1;
};

}  // namespace korven::engine_helper
