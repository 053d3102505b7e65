/*
 * Finds the service's socket, checks that it is root's and connects to it. The checks run from the
 * folder to the socket file to the listener, and only then does EngineHelperClient get the
 * connection and read the greeting. A missing folder or socket is a success holding nullptr; other
 * obstacles are failures that name the path.
 */
#include "engine_runners/linux/engine_service.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine_helper/protocol.hpp"
#include "platform/linux/error_text.hpp"

namespace korven::engine_runners {

using engine_helper::peer_user;
using platform::linux_impl::errno_text;

std::filesystem::path engine_service_socket() {
  const char* chosen = std::getenv("KORVEN_ENGINE_SERVICE_SOCKET");
  // A variable that is set but empty counts as unset.
  return chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen)
                                              : std::filesystem::path(kEngineServiceSocket);
}

Result<std::shared_ptr<EngineHelperClient>> connect_engine_service(const std::filesystem::path& socket) {
  const std::string where = socket.string();
  // The folder is held open, not followed if it is a link: the checks and the connection below
  // then concern the same folder, whatever is renamed meanwhile.
  UniqueFd folder(::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    if (errno == ENOENT) return nullptr;
    return failure(where + ": its folder is not usable: " + errno_text(errno));
  }
  struct stat info{};
  if (::fstat(folder.get(), &info) != 0) return failure(where + ": " + errno_text(errno));
  // 022 are the write bits of group and others: mode 0755 passes, 0775 leaves 020 and is refused.
  if (info.st_uid != 0 || (info.st_mode & 022) != 0) return failure(where + ": its folder is not root's alone");
  const std::string name = socket.filename().string();
  // Without following links, a link is reported as a link and fails the S_ISSOCK test below.
  if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return nullptr;
    return failure(where + ": " + errno_text(errno));
  }
  if (!S_ISSOCK(info.st_mode) || info.st_uid != 0) return failure(where + ": not a socket of root's");

  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection) return failure(where + ": " + errno_text(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // connect() takes a path and no folder descriptor; going through /proc/self/fd reaches the
  // folder checked above even if its path now leads elsewhere.
  const std::string through_folder = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + name;
  // An equal size is refused too, because the copy below includes the terminating zero.
  if (through_folder.size() >= sizeof address.sun_path) return failure(where + ": the name is too long");
  std::memcpy(address.sun_path, through_folder.c_str(), through_folder.size() + 1);
  if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return failure(where + ": " + errno_text(errno));
  // The file's owner does not tell who is listening, so the kernel is asked about the other end
  // before anything is read from it.
  const auto listener = peer_user(connection.get());
  if (!listener) return failure(where + ": " + listener.error());
  if (*listener != 0) return failure(where + ": the listener is not root");

  auto helper = EngineHelperClient::connect(std::move(connection));
  if (!helper) return failure(where + ": " + helper.error());
  return std::move(*helper);
}

}  // namespace korven::engine_runners
