#include "engine_helper/engine_user.hpp"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/linux/error_text.hpp"

namespace korven::engine_helper {
namespace {

// The TUN device, routes, rules and marks; binding to an interface and ICMP; a DNS or proxy
// inbound on a low port.
constexpr int kNetworkCapabilities[] = {CAP_NET_ADMIN, CAP_NET_RAW, CAP_NET_BIND_SERVICE};

}  // namespace

Result<EngineUser> engine_user(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  int error = 0;
  while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1U << 20))
    buffer.resize(buffer.size() * 2);
  if (found == nullptr)
    return failure("user " + std::to_string(uid) + " is not in the password database" +
                   (error != 0 ? ": " + platform::linux_impl::errno_text(error) : std::string()));
  EngineUser user{uid, entry.pw_gid, std::vector<gid_t>(16)};
  for (int tries = 0; tries < 8; ++tries) {
    int count = static_cast<int>(user.groups.size());
    if (::getgrouplist(entry.pw_name, entry.pw_gid, user.groups.data(), &count) >= 0) {
      user.groups.resize(static_cast<std::size_t>(count));
      return user;
    }
    user.groups.resize(static_cast<std::size_t>(count) > user.groups.size() ? static_cast<std::size_t>(count)
                                                                            : user.groups.size() * 2);
  }
  return failure("cannot read the groups of user " + std::to_string(uid));
}

bool become(const EngineUser& user, bool network) {
  // The permitted set survives the change of user only with keep-caps; the effective set is
  // cleared by it and set again below.
  if (network && ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return false;
  if (::setgroups(user.groups.size(), user.groups.data()) != 0) return false;
  if (::setresgid(user.gid, user.gid, user.gid) != 0) return false;
  if (::setresuid(user.uid, user.uid, user.uid) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (network) {
    // Inheritable, never ambient: across the exec only a file that carries the same inheritable
    // file capabilities (the engine, set up by the package) gets them; whatever the engine
    // executes gets none.
    for (const int capability : kNetworkCapabilities) {
      auto& word = data[CAP_TO_INDEX(capability)];
      word.effective |= CAP_TO_MASK(capability);
      word.permitted |= CAP_TO_MASK(capability);
      word.inheritable |= CAP_TO_MASK(capability);
    }
  }
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) return false;
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool carries_network_capabilities(int engine) {
  vfs_ns_cap_data file{};
  const ssize_t size = ::fgetxattr(engine, "security.capability", &file, sizeof file);
  if (size < static_cast<ssize_t>(XATTR_CAPS_SZ_2)) return false;
  const std::uint32_t magic = file.magic_etc;  // little-endian on every target here
  const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
  if ((revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3) || (magic & VFS_CAP_FLAGS_EFFECTIVE) == 0)
    return false;
  for (const int capability : kNetworkCapabilities)
    if ((file.data[CAP_TO_INDEX(capability)].inheritable & CAP_TO_MASK(capability)) == 0) return false;
  return true;
}

}  // namespace korven::engine_helper
