// Helpers shared by the tests of every layer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::testing {

// A Hungarian literal written in UTF-8 in the test source, as the code page
// 852 bytes the program works with.  Aborts the test on a character the code
// page lacks.
std::string H(std::string_view utf8);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The independent checkers and reference files (`oracles/` beside the
// project), or nothing when they are not there; tests that need them skip
// with ZV_REQUIRE_ORACLES().  ZV_ORACLES in the environment overrides.
std::optional<std::filesystem::path> OraclesDir();

// Runs an argument vector (no shell), returns its exit status and collects
// standard output into *out when given.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace zv::testing

#define ZV_REQUIRE_ORACLES(var)                                                  \
  auto var##_opt = ::zv::testing::OraclesDir();                                  \
  if (!var##_opt) GTEST_SKIP() << "independent checkers not found (oracles/)";  \
  const std::filesystem::path var = *var##_opt
