// The browse of the posted lines in a real terminal, as a new user meets
// it: a demo year posted once, Forgalom / "4  Lista, böngészés" / "5
// Böngészés (könyvelt)", "fk.szám" 454, an SZT cell corrected with "V".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/installed_year.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// The first posted line touching 454... on either side: its record number
// and SZT; 0 when there is none.
uint32_t FirstOf454(const fs::path& table, std::string* szt) {
  auto t = xbase::Table::Open(table, {.read_only = true});
  EXPECT_TRUE(t.ok()) << t.status().message();
  if (!t.ok()) return 0;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted()) continue;
    if ((*t)->Text("FOKSZAM").rfind("454", 0) == 0 || (*t)->Text("ELLENSZLA").rfind("454", 0) == 0) {
      *szt = (*t)->Text("SZT");
      return r;
    }
  }
  return 0;
}

TEST(BrowseInTerminal, PostedLinesOfAnAccountAndAnSztCorrected) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  InstalledYear inst(ZV_INSTALLER, {"--seat", "Budapest", "--demo", "--months", "1"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  {
    ScopedDriveC drive_c(inst.drive());
    ASSERT_EQ(RunProgram({ZV_PROGRAM, "--batch", "post", "00101", "2026", "--no-journal"}), 0);
  }
  const fs::path lines = year_dir / "fkforg26.dbf";
  std::string szt;
  const uint32_t first = FirstOf454(lines, &szt);
  ASSERT_NE(first, 0u) << "the demo has a line on 454";
  int szt_column = 0;
  {
    auto t = xbase::Table::Open(lines, {.read_only = true});
    ASSERT_TRUE(t.ok());
    szt_column = (*t)->FieldIndex("SZT");
    ASSERT_GT(szt_column, 0);
  }

  TmuxWindow tmux(inst.TerminalCommand(ZV_PROGRAM));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("A könyvelés dátuma:")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mely havi forgalom:")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Vége")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("4  Lista, böngészés")) << tmux.Screen();
  tmux.Keys({"4"});
  ASSERT_TRUE(tmux.WaitFor("5  Böngészés (könyvelt)")) << tmux.Screen();
  tmux.Keys({"5"});
  ASSERT_TRUE(tmux.WaitForBottom("Biz.számtól:")) << tmux.Screen();
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("454");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Esc  -  kilépés")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("/")) << tmux.Screen();
  for (int i = 0; i < szt_column; ++i) tmux.Keys({"Right"});
  tmux.Keys({"V"});
  tmux.Keys({"Enter"});
  tmux.Settle();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("5  Böngészés (könyvelt)")) << tmux.Screen();
  tmux.Keys({"Escape"});
  tmux.Keys({"Escape"});
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  std::string after;
  ASSERT_EQ(FirstOf454(lines, &after), first);
  EXPECT_EQ(after, "V ");
}

}  // namespace
}  // namespace zv::testing
