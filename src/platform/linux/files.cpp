// Whole-file writes and reads with the system's error texts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/linux/native_platform.hpp"
#include "platform/linux/output_file.hpp"
#include "platform/linux/posix/unique_fd.hpp"
#include "platform/linux/posix/write_all.hpp"

namespace korven::platform::linux_impl {
namespace {

// The mode counts only when open creates the file, and the umask can still take bits away from it;
// a file already there keeps its own mode.
mode_t file_mode(FileAccess access) { return access == FileAccess::Owner ? 0600 : 0644; }
mode_t dir_mode(FileAccess access) { return access == FileAccess::Owner ? 0700 : 0755; }

class LinuxOutputFile final : public OutputFile {
 public:
  explicit LinuxOutputFile(UniqueFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace

// The cast is unchecked: `file` must be a LinuxOutputFile, the kind create_output_file makes.
int output_file_descriptor(const OutputFile& file) { return static_cast<const LinuxOutputFile&>(file).fd(); }

Result<void> LinuxPlatform::create_directories(const std::filesystem::path& dir, FileAccess access) {
  // Create each missing component ourselves so every new folder gets the mode asked for.
  std::filesystem::path current;
  // For "/a/b" this tries "/", then "/a", then "/a/b". Components that exist answer EEXIST and
  // keep the mode they have.
  for (const auto& part : dir) {
    current /= part;
    if (::mkdir(current.c_str(), dir_mode(access)) == 0) continue;
    const int error = errno;
    if (error != EEXIST) return failure(errno_text(error));
  }
  // EEXIST also comes back when something other than a folder holds the name, so the end result is
  // checked. stat follows links: a link to a folder passes. An empty `dir` skips the loop and
  // fails here.
  struct stat info{};
  if (::stat(dir.c_str(), &info) != 0) return failure(errno_text(errno));
  if (!S_ISDIR(info.st_mode)) return failure(errno_text(ENOTDIR));
  return {};
}

Result<std::filesystem::path> LinuxPlatform::create_private_dir(const std::filesystem::path& parent,
                                                                std::string_view prefix) {
  // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return failure(errno_text(errno));  // made 0700
  return std::filesystem::path(pattern);
}

Result<void> LinuxPlatform::restrict_to_owner(const std::filesystem::path& dir) {
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failure(errno_text(errno));
  if (::fchmod(folder.get(), 0700) != 0) return failure(errno_text(errno));
  // closedir closes the descriptor its stream was made from; the duplicate keeps `folder` open for
  // the openat calls below.
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(::dup(folder.get())), ::closedir);
  if (!entries) return failure(errno_text(errno));
  while (const dirent* entry = ::readdir(entries.get())) {
    // Some file systems report no type, so DT_UNKNOWN goes on to the fstat check. Subfolders are
    // not entered.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    // O_NOFOLLOW: a link planted in the folder never narrows the file it points to.
    UniqueFd file(::openat(folder.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info{};
    // The type is checked on the open descriptor, so the check and the fchmod concern the same
    // file. O_NONBLOCK keeps the open from hanging on a FIFO without a writer.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // 0640 & 077 is 040, so that file becomes 0600; 0400 & 077 is 0, so that one stays as it is.
    if ((info.st_mode & 077) != 0 && ::fchmod(file.get(), 0600) != 0) return failure(errno_text(errno));
  }
  return {};
}

Result<void> LinuxPlatform::write_file(const std::filesystem::path& file, std::string_view content, FileAccess access) {
  // O_TRUNC empties an existing file at once: when a later step fails, the old content is already
  // gone.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file_mode(access)));
  if (!fd) return failure(errno_text(errno));
  // A file left by an older build may be readable by others; narrow it before writing secrets.
  if (access == FileAccess::Owner && ::fchmod(fd.get(), 0600) != 0) return failure(errno_text(errno));
  return write_all(fd.get(), content);
}

Result<std::string> LinuxPlatform::read_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failure(errno_text(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(errno_text(errno));
    }
    // Appending by count keeps NUL bytes in the content.
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

Result<std::unique_ptr<OutputFile>> LinuxPlatform::create_output_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return failure(errno_text(errno));
  // open's 0600 does nothing for a file that already exists, so its mode is set here before
  // anything is written.
  if (::fchmod(fd.get(), 0600) != 0) return failure(errno_text(errno));
  return std::unique_ptr<OutputFile>(std::make_unique<LinuxOutputFile>(std::move(fd)));
}

// stat follows links, so a dangling link answers false, as does a path that cannot be examined; a
// folder answers true.
bool LinuxPlatform::file_exists(const std::filesystem::path& file) {
  struct stat info{};
  return ::stat(file.c_str(), &info) == 0;
}

}  // namespace korven::platform::linux_impl
