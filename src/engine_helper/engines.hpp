#pragma once
// The engines the helper started: launch with the document copied into the helper's own
// folder, exit tracking through pidfds, ending them all when the program goes.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/unique_fd.hpp"
#include "result.hpp"

namespace korven::engine_helper {

using platform::linux_impl::UniqueFd;

class Engines {
 public:
  // `engine`: the engine file beside the helper; `folder`: a root-owned 0700 folder of its own.
  Engines(std::filesystem::path engine, std::filesystem::path folder);
  ~Engines();  // ends and reaps every engine still running

  // Copies `document` to a fresh file in the folder and runs the engine on it with `log` as its
  // standard error. Answers the engine's id, its pid.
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
  std::filesystem::path folder_;
  std::map<long long, Engine> engines_;
  long long next_document_ = 1;
};

}  // namespace korven::engine_helper
