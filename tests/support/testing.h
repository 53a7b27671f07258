// Helpers shared by the tests of every layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"

namespace zv::testing {

// A Hungarian literal written in UTF-8 in the test source, as the code page
// 852 bytes the program works with.  Aborts the test on a character the code
// page lacks.
std::string H(std::string_view utf8);

// A file's bytes (empty when it cannot be read), and a file made of bytes.
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, std::string_view bytes);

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

// The kill-at-any-write loop.  For n = 1, 2, ...: `reset` puts the files
// back as they were before the operation; a child process runs `operation`
// with a file-system hook (util/os_file.h) that ends it (`_exit`) just
// before its n-th change (write, truncation, flush, rename, creation,
// removal); then `after_kill(n)` runs here: the recovery, and the checks of
// what it left.  The loop ends with the first n the operation completes
// without reaching, and returns how many changes a whole run made; a run
// that fails or a child that ends otherwise is a test failure (0).
uint64_t KillAtEveryChange(const std::function<void()>& reset, const std::function<Status()>& operation,
                           const std::function<void(uint64_t n)>& after_kill);

}  // namespace zv::testing

#define ZV_REQUIRE_ORACLES(var)                                                  \
  auto var##_opt = ::zv::testing::OraclesDir();                                  \
  if (!var##_opt) GTEST_SKIP() << "independent checkers not found (oracles/)";  \
  const std::filesystem::path var = *var##_opt
