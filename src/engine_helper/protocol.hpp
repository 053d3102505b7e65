#pragma once
// The wire between the program and the privileged engine helper, one header for both ends (the
// helper's main and the program's client, engine_runners/linux/helper_client.hpp): a stream socket pair the
// helper inherits as its standard input. Lines end in "\n"; a request may carry a payload of a
// stated length after its line and one file descriptor (SCM_RIGHTS) with its first byte.
//
// Protocol version 1. The helper greets with "korven-engine-helper 1"; then each request is
// answered by exactly one line, in order, also when requests arrive back to back:
//   clear                      -> "ok N"                   end leftovers of the helper's engine
//   start LENGTH + document + log fd -> "started ID"       run the engine on the document, in
//                                                          place of the one running before
//   poll ID                    -> "running" | "exited CODE"
//   kill ID                    -> "ok"
//   wait ID                    -> "exited CODE"            once it has ended
//   release ID                 -> "ok"                     forget it (it is still reaped)
//   stop ID                    -> "exited CODE"            SIGTERM, SIGKILL after a grace period,
//                                                          then what it left behind is removed
//   block                      -> "ok"                     the block of traffic outside the tunnel
//   unblock                    -> "ok"                     lifted (also when the program goes)
// Any request may instead be answered "error TEXT". The helper ends its engines and itself when
// the program's end of the socket closes, and closes the connection itself on a request it cannot
// read, one that takes over kHelperRequestDeadline to arrive, or answers the program leaves
// unread that long.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/posix/unique_fd.hpp"
#include "result.hpp"

namespace korven::engine_helper {

using platform::linux_impl::UniqueFd;

inline constexpr std::string_view kHelperGreeting = "korven-engine-helper 1";
// Far above any configuration document (the engine's allow-list bounds it alike); a larger stated
// length is refused unread.
inline constexpr std::size_t kMaxHelperPayload = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxHelperLine = 4096;
inline constexpr int kHelperRequestDeadlineSeconds = 10;

// The verb of a request that carries a payload of the length after it.
inline constexpr std::string_view kStartVerb = "start";

// One request as it arrived: its line (without "\n"), its payload, the descriptor sent with it.
struct HelperRequest {
  std::string line;
  std::string payload;
  UniqueFd fd;
};

// Cuts requests out of the bytes that arrive, however they are split or run together.
class HelperRequestReader {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // A descriptor that arrived; it goes with the next request that carries a payload.
  void feed_fd(UniqueFd fd) { fd_ = std::move(fd); }
  // The next whole request; nothing while it is still arriving; a failure when the stream can
  // no longer be trusted (a line too long, a payload length that is no number or too large).
  Result<std::optional<HelperRequest>> next();
  // Whether part of a request has arrived.
  bool partial() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
  UniqueFd fd_;
};

class HelperChannel {
 public:
  explicit HelperChannel(int fd) : fd_(fd) {}

  // Sends `line` (without its "\n"), then `payload`; `pass_fd` rides along when >= 0.
  Result<void> send(std::string_view line, std::string_view payload = {}, int pass_fd = -1);
  // The next line without its "\n"; fails on end of stream or a line over kMaxHelperLine.
  // A descriptor that came with it is kept for take_passed_fd().
  Result<std::string> read_line();
  Result<std::string> read_exact(std::size_t length);
  UniqueFd take_passed_fd() { return std::move(passed_); }
  int fd() const { return fd_; }

 private:
  Result<void> fill();

  int fd_;
  std::string buffer_;
  UniqueFd passed_;
};

// One recvmsg(2) of what has arrived on `fd` (up to 64 KiB, with `flags`), appended to `into`; the
// last descriptor that came with it goes to `passed`, any others are closed. The byte count, 0
// at the end of the stream, or -1 with errno.
ssize_t receive_some(int fd, int flags, std::string& into, UniqueFd& passed);

// One word after a fixed verb, as in "started 3": the number, or nothing.
std::optional<long long> number_after(std::string_view line, std::string_view verb);

// The user at the other end of a connected local socket, as the kernel recorded at connect();
// fails with the system's text.
Result<uid_t> peer_user(int socket);

}  // namespace korven::engine_helper
