// Golden files: what a test produced compared with a checked-in file of the
// source tree (a screen, a print file, a regression file's expectations).
// One switch for all of them: run the tests with ZV_UPDATE_GOLDEN=1 and the
// files are written afresh from what the code produces; read the diff
// before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zv::testing {

// Whether this run writes the golden files afresh.
inline bool UpdatingGoldenFiles() {
  const char* up = std::getenv("ZV_UPDATE_GOLDEN");
  return up != nullptr && *up == '1';
}

// The whole file as bytes; "" when it is missing.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Compares `actual` with the golden file `path` byte for byte; names the
// first differing line.  With ZV_UPDATE_GOLDEN=1 it writes the file instead.
inline ::testing::AssertionResult MatchesGoldenFile(const std::filesystem::path& path, const std::string& actual) {
  if (UpdatingGoldenFiles()) {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  if (!std::filesystem::exists(path)) {
    return ::testing::AssertionFailure() << "no golden file " << path.string()
                                         << " (ZV_UPDATE_GOLDEN=1 writes it); what was produced:\n"
                                         << actual;
  }
  const std::string expected = ReadFileBytes(path);
  if (expected == actual) return ::testing::AssertionSuccess();
  std::istringstream e(expected), a(actual);
  std::string el, al;
  for (int line = 1;; ++line) {
    const bool ge = static_cast<bool>(std::getline(e, el));
    const bool ga = static_cast<bool>(std::getline(a, al));
    if (!ge && !ga) break;
    if (!ge || !ga || el != al) {
      return ::testing::AssertionFailure() << path.filename().string() << ": line " << line
                                           << " differs\n  expected: " << (ge ? el : "(end)")
                                           << "\n  actual:   " << (ga ? al : "(end)") << "\nwhole text:\n"
                                           << actual;
    }
  }
  return ::testing::AssertionFailure() << path.filename().string() << " differs (" << expected.size() << " vs "
                                       << actual.size() << " bytes)";
}

}  // namespace zv::testing
