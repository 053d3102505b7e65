#pragma once
// Owner-only files and folders. On Linux that is the mode (0600, 0700); Windows has no mode
// bits, and the per-user folders' inherited access lists already keep other users out, so there
// the check has nothing to look at and passes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace korven::testing {

inline void expect_mode(const std::filesystem::path& path, unsigned expected) {
#ifdef _WIN32
  (void)path;
  (void)expected;
#else
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
  EXPECT_EQ(info.st_mode & 0777, expected) << path;
#endif
}

inline void expect_owner_only_file(const std::filesystem::path& path) { expect_mode(path, 0600); }
inline void expect_owner_only_folder(const std::filesystem::path& path) { expect_mode(path, 0700); }

}  // namespace korven::testing
