/*
 * Frames and unframes messages on a stream socket, where one receive may bring half a line or
 * several messages at once. Both readers append what arrives to a string buffer and cut only
 * complete pieces from its front: HelperChannel calls fill() until enough is there, while
 * HelperRequestReader is fed from outside and returns nullopt until then. Leftover bytes stay
 * buffered for the next call, so a socket's incoming bytes have to go through one reader.
 * Descriptors travel beside the bytes and wait in a UniqueFd until they are handed on.
 */
#include "engine_helper/protocol.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/linux/error_text.hpp"

namespace korven::engine_helper {

using platform::linux_impl::errno_text;

Result<void> HelperChannel::send(std::string_view line, std::string_view payload, int pass_fd) {
  std::string message(line);
  message += '\n';
  message += payload;
  std::size_t sent = 0;
  // The kernel may take only part of the message, so each round sends what is left from `sent` on.
  while (sent < message.size()) {
    iovec part{.iov_base = message.data() + sent, .iov_len = message.size() - sent};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    // Attached to the first bytes only: repeating it after a short write would give the receiver a
    // second copy. After EINTR `sent` is still 0, so the retry attaches it again.
    if (pass_fd >= 0 && sent == 0) {
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      cmsghdr* rights = CMSG_FIRSTHDR(&header);
      rights->cmsg_level = SOL_SOCKET;
      rights->cmsg_type = SCM_RIGHTS;
      rights->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(rights), &pass_fd, sizeof(int));
    }
    // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE, which by default ends
    // the process.
    const ssize_t written = ::sendmsg(fd_, &header, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return failure(errno_text(errno));
    }
    sent += static_cast<std::size_t>(written);
  }
  return {};
}

ssize_t receive_some(int fd, int flags, std::string& into, UniqueFd& passed) {
  char data[65536];
  iovec part{.iov_base = data, .iov_len = sizeof data};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)]{};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t got = 0;
  do got = ::recvmsg(fd, &header, flags | MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got < 0) return got;
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
    if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header too, so CMSG_LEN(0) comes off first: two 4-byte descriptors leave
    // 8 bytes and a count of 2.
    const std::size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(item) + i * sizeof(int), sizeof(int));
      passed.reset(received);  // only the last one is kept; extra ones are closed
    }
  }
  into.append(data, static_cast<std::size_t>(got));
  return got;
}

Result<void> HelperChannel::fill() {
  const ssize_t got = receive_some(fd_, 0, buffer_, passed_);
  if (got < 0) return failure(errno_text(errno));
  if (got == 0) return failure("the other end closed the connection");
  return {};
}

Result<std::string> HelperChannel::read_line() {
  for (;;) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      // One receive can bring a long line together with its newline, so finding the newline does
      // not prove that the limit was kept.
      if (end > kMaxHelperLine) return failure("a line over " + std::to_string(kMaxHelperLine) + " bytes");
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // Stops a line that never ends from growing the buffer: 4096 bytes without a newline still
    // wait for more, 4097 fail.
    if (buffer_.size() > kMaxHelperLine) return failure("a line over " + std::to_string(kMaxHelperLine) + " bytes");
    if (auto more = fill(); !more) return failure(more.error());
  }
}

Result<std::string> HelperChannel::read_exact(std::size_t length) {
  while (buffer_.size() < length)
    if (auto more = fill(); !more) return failure(more.error());
  std::string payload = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return payload;
}

Result<std::optional<HelperRequest>> HelperRequestReader::next() {
  const auto end = buffer_.find('\n');
  if (end == std::string::npos) {
    if (buffer_.size() > kMaxHelperLine) return failure("a line over " + std::to_string(kMaxHelperLine) + " bytes");
    return std::nullopt;
  }
  if (end > kMaxHelperLine) return failure("a line over " + std::to_string(kMaxHelperLine) + " bytes");
  const std::string_view line(buffer_.data(), end);
  std::size_t length = 0;
  // "start" and "start 12" match, "started 3" does not. A bare "start" has to match so that it
  // fails below for its missing length instead of passing as a request without payload.
  const bool start =
      line.starts_with(kStartVerb) && (line.size() == kStartVerb.size() || line[kStartVerb.size()] == ' ');
  if (start) {
    const auto stated = number_after(line, kStartVerb);
    if (!stated || *stated < 0 || static_cast<std::size_t>(*stated) > kMaxHelperPayload)
      return failure("a start without a payload length up to " + std::to_string(kMaxHelperPayload));
    length = static_cast<std::size_t>(*stated);
  }
  // Nothing has been erased yet, so the next call parses the same line again. For "start 5", a
  // newline and "abc", `end` is 7 and 11 - 8 = 3 bytes are there, fewer than 5.
  if (buffer_.size() - (end + 1) < length) return std::nullopt;
  HelperRequest request{std::string(line), buffer_.substr(end + 1, length), UniqueFd()};
  // Other requests leave the descriptor in place for the next start.
  if (start) request.fd = std::move(fd_);
  // `line` points into buffer_, so the erase has to come after the request has copied it.
  buffer_.erase(0, end + 1 + length);
  return request;
}

std::optional<long long> number_after(std::string_view line, std::string_view verb) {
  if (!line.starts_with(verb) || line.size() <= verb.size() + 1 || line[verb.size()] != ' ') return std::nullopt;
  const std::string_view digits = line.substr(verb.size() + 1);
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared as well:
  // "3x" is refused. "-1" is accepted, which is why next() tests for negative lengths itself.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Result<uid_t> peer_user(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return failure(errno_text(errno));
  return credentials.uid;
}

}  // namespace korven::engine_helper
