// Golden screens: a screen rendered as text plus attributes (RenderScreen)
// compared with a checked-in file of this folder.  Run a test binary with
// ZV_UPDATE_GOLDEN=1 to write the files afresh, then read the diff before
// committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "term/headless.h"
#include "tests/support/golden.h"
#include "term/screen.h"

namespace zv::testing {

inline std::string GoldenPath(const std::string& name) {
  return std::string(ZV_SOURCE_DIR) + "/tests/screens/" + name + ".screen";
}

// Compares a rendered screen with tests/screens/<name>.screen
// (ZV_UPDATE_GOLDEN=1 writes it afresh, tests/support/golden.h).
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const Screen& screen) {
  return MatchesGoldenFile(GoldenPath(name), RenderScreen(screen));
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
