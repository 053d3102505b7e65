#pragma once
// Golden files: expected documents kept under tests/golden/.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korven::testing {

inline std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(KORVEN_TEST_FIXTURES).parent_path() / "golden" / name;
}

// The file's bytes; empty when it is missing.
inline std::string read_golden(const std::string& name) {
  std::ifstream file(golden_path(name), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace korven::testing
