// The company-constants form in a real terminal: tmux runs the program in a
// detached 80x25 window on a demo installation made by zarevov-install; the
// test opens Törzsadatok / Konstansok, turns the four pages and leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/installed_year.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;


TEST(KonstansokInTerminal, FourPagesAndBackToTheMenu) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  InstalledYear inst(ZV_INSTALLER, {"--seat", "Budapest", "--demo", "--months", "1"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  ASSERT_TRUE(fs::is_directory(year_dir));
  TmuxWindow tmux(inst.TerminalCommand(ZV_PROGRAM));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.PassStartScreen("05")) << tmux.Screen();
  // Törzsadatok / 5 Konstansok, MNB / 1 Konstansok.
  tmux.Keys({"Left", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("5  Konstansok, MNB")) << tmux.Screen();
  tmux.Keys({"5"});
  ASSERT_TRUE(tmux.WaitFor("1  Konstansok")) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitFor("Áfa bevallás gyakorisága:")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Konstansok   Módosítás 2026.05"), std::string::npos) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find(" Javít   Következő kép   Tovább"), std::string::npos) << tmux.Screen();
  // The pages one after the other: "Következő kép" is the second option on
  // page 1 and the third on the others.
  tmux.Keys({"Right", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Cégjegyzékszám:")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("2/4"), std::string::npos) << tmux.Screen();
  tmux.Keys({"Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Beszámoló típusa:")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("_2026.obr"), std::string::npos) << tmux.Screen();
  tmux.Keys({"Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Könyvizsgáló:")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find(" Javít   Előző kép   Tovább"), std::string::npos) << tmux.Screen();
  // Esc on the bar ends the form; the menu is back.
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("4  MNB árfolyam beolvasás")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Könyvizsgáló:"), std::string::npos) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("5  Konstansok, MNB")) << tmux.Screen();
  tmux.Keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
}  // namespace zv::testing
