#include "reports/napilista_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/golden.h"
#include "tests/support/installed_year.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;

// The real program in a terminal, as a new user tries it on the demo year
// once posted: Forgalom / "4  Lista, böngészés" / "2  Forg. (könyvelt)
// lista", "Képernyőre", the questions passed with Enter (every journal,
// every month, date order).  The viewer shows the posted lines' list; the
// print file is the one the batch command writes for the same answers.
TEST(NapiListaInTerminal, ThePostedLinesOfEveryJournalOnTheScreen) {
  if (!testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = ZV_BINARY_DIR;
  testing::InstalledYear inst(bin + "/tools/zarevov-install", {"--demo"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  testing::ScopedDriveC drive_c(inst.drive());
  ASSERT_EQ(testing::RunProgram({bin + "/main/zarevov", "--batch", "post", "00101", "2026", "--no-journal"}), 0);

  testing::TmuxWindow tmux(inst.TerminalCommand(bin + "/main/zarevov"));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.PassStartScreen()) << tmux.Screen();
  tmux.Keys({"Enter"});  // the top bar opens on Forgalom
  ASSERT_TRUE(tmux.WaitFor("4  Lista, böngészés")) << tmux.Screen();
  tmux.Keys({"4"});
  ASSERT_TRUE(tmux.WaitFor("2  Forg. (könyvelt) lista")) << tmux.Screen();
  tmux.Keys({"2"});
  ASSERT_TRUE(tmux.WaitForBottom("Képernyőre")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Napló:")) << tmux.Screen();
  tmux.Keys({"Enter", "Enter"});  // every journal, every month (the account is for journals 1 and 2)
  ASSERT_TRUE(tmux.WaitForBottom("Sorrend:")) << tmux.Screen();
  tmux.Keys({"Enter"});  // "Dátum"
  ASSERT_TRUE(tmux.WaitFor("Esc - kilépés")) << tmux.Screen();
  const std::string shown = tmux.Screen();
  // The demo has no opening lines: the bank journal comes first.
  EXPECT_NE(shown.find("Bank k. forgalom listája 2026.. hó"), std::string::npos) << shown;
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("2  Forg. (könyvelt) lista")) << tmux.Screen();
  for (int i = 0; i < 4 && !tmux.WaitFor("EXIT=", 1); ++i) tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  const std::string list = testing::ReadFileBytes(year_dir / "napili00.prn");
  for (const char* part : {"Bank k. forgalom", "Kimenő k. forgalom", "Bejövő k. forgalom", "tétel.",
                           "Halm. 38401    tartozik:"}) {
    EXPECT_NE(list.find(testing::H(part)), std::string::npos) << part;
  }
  const fs::path batch = inst.drive() / "batch.prn";
  ASSERT_EQ(testing::RunProgram({bin + "/main/zarevov", "--batch", "napilista", "00101", "2026", "--posted", "--out",
                                 batch.string()}),
            0);
  EXPECT_EQ(list, testing::ReadFileBytes(batch)) << "the menu's list is the batch command's";
}

}  // namespace
}  // namespace zv::reports
