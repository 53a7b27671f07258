// The grids in a real terminal, as a new user meets them: the browse of the
// posted lines (a demo year posted once, Forgalom / "4  Lista, böngészés" /
// "5  Böngészés (könyvelt)", "fk.szám" 454, an SZT cell corrected with "V"),
// and the exchange rates of a company keeping currencies (Törzsadatok / "5
// Konstansok, MNB" / "3  Deviza árfolyamok", a rate row added).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
  ASSERT_TRUE(tmux.PassStartScreen()) << tmux.Screen();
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

// The rows of a table, each a map of trimmed field texts (dates as
// yyyymmdd, figures as their text).
std::vector<std::map<std::string, std::string>> RowsOf(const fs::path& table) {
  std::vector<std::map<std::string, std::string>> rows;
  auto t = xbase::Table::Open(table, {.read_only = true});
  EXPECT_TRUE(t.ok()) << table;
  if (!t.ok()) return rows;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted()) continue;
    std::map<std::string, std::string> row;
    for (int i = 0; i < (*t)->field_count(); ++i) {
      Result<xbase::Value> v = (*t)->Get(i);
      if (!v.ok()) continue;
      const std::string name = RTrim((*t)->field(i).name);
      if (v->is_char()) row[name] = RTrim(v->str());
      if (v->is_numeric()) row[name] = v->num().ToString();
      if (v->is_date()) row[name] = v->date().Dtos();
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(BrowseInTerminal, ExchangeRateRowAdded) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  InstalledYear inst(ZV_INSTALLER, {"--seat", "Budapest"});
  ASSERT_TRUE(inst.ok());
  {
    // The company keeps euros: its constants' first currency.
    auto konst = xbase::Table::Open(inst.year_dir() / "konst26.dbf", {.exclusive = true});
    ASSERT_TRUE(konst.ok()) << konst.status().message();
    ASSERT_TRUE((*konst)->Go(1).ok());
    ASSERT_TRUE((*konst)->Put("DVZ1", xbase::Value(std::string("EUR"))).ok());
    ASSERT_TRUE((*konst)->Close().ok());
  }

  TmuxWindow tmux(inst.TerminalCommand(ZV_PROGRAM));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.PassStartScreen("01")) << tmux.Screen();
  tmux.Keys({"Left", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("5  Konstansok, MNB")) << tmux.Screen();
  tmux.Keys({"5"});
  ASSERT_TRUE(tmux.WaitFor("3  Deviza árfolyamok")) << tmux.Screen();
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.WaitForBottom("Ctrl/T - törlés")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("EUR")) << "the rate column titled with the currency\n" << tmux.Screen();
  // The installed rates are empty: Down in the first column offers a new
  // record ("Nem" highlighted), "Igen" appends it and its date cell opens.
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitForBottom("Uj rekord")) << tmux.Screen();
  tmux.Keys({"Left", "Enter"});
  tmux.Settle();
  tmux.Type("20260106");
  tmux.Keys({"Enter"});
  tmux.Settle();
  tmux.Type("402.5");
  tmux.Keys({"Enter"});
  tmux.Settle();
  ASSERT_TRUE(tmux.WaitFor("402.5")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("4  MNB árfolyam beolvasás")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("5  Konstansok, MNB")) << tmux.Screen();
  tmux.Keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  // The year's rates, copied from the installed empty table at start-up.
  fs::path rates;
  for (const auto& e : fs::recursive_directory_iterator(inst.root())) {
    if (Lower(e.path().filename().string()) == "mnb2026.dbf") rates = e.path();
  }
  ASSERT_FALSE(rates.empty());
  const auto rows = RowsOf(rates);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("ADATUM"), "20260106");
  EXPECT_EQ(rows[0].at("DARF1"), "402.5000");
}

}  // namespace
}  // namespace zv::testing
