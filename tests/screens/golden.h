// Golden screens: a screen rendered as text plus attributes (RenderScreen)
// compared with a checked-in file of this folder.  Run a test binary with
// ZV_UPDATE_SCREENS=1 to write the files afresh, then read the diff before
// committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "term/headless.h"
#include "term/screen.h"

namespace zv::testing {

inline std::string GoldenPath(const std::string& name) {
  return std::string(ZV_SOURCE_DIR) + "/tests/screens/" + name + ".screen";
}

// Compares a rendered screen with tests/screens/<name>.screen.
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const Screen& screen) {
  std::string actual = RenderScreen(screen);
  std::string path = GoldenPath(name);
  if (const char* up = std::getenv("ZV_UPDATE_SCREENS"); up && *up == '1') {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden screen " << path << "; the screen is:\n" << actual;
  std::stringstream buf;
  buf << in.rdbuf();
  std::string expected = buf.str();
  if (expected == actual) return ::testing::AssertionSuccess();
  // Name the first differing line.
  std::istringstream e(expected), a(actual);
  std::string el, al;
  int line = 0;
  while (true) {
    bool ge = static_cast<bool>(std::getline(e, el));
    bool ga = static_cast<bool>(std::getline(a, al));
    ++line;
    if (!ge && !ga) break;
    if (el != al) {
      return ::testing::AssertionFailure() << name << ": line " << line << " differs\n  expected: " << el
                                           << "\n  actual:   " << al << "\nwhole screen:\n" << actual;
    }
  }
  return ::testing::AssertionFailure() << name << " differs";
}

// Runs a widget until the test's keys run out and returns the screen the
// user saw while it waited for the next key.  Fails when the widget ends
// before it waits again.
inline const Screen* ScreenWhenWaiting(HeadlessBackend* backend, const std::function<void()>& run) {
  try {
    run();
  } catch (const KeysExhausted&) {
    return backend->last_presented();
  }
  ADD_FAILURE() << "the screen did not wait for another key";
  return nullptr;
}

}  // namespace zv::testing
