// Voucher entry in a real terminal: tmux runs the program in a detached
// 80x25 window on a demo installation made by zarevov-install.  The test
// enters a bank voucher of three lines ("Nem" at "Jó" once, corrected; a
// missing account created from the account field), searches it by voucher
// number and by the start of a text, modifies one line and deletes another,
// leaves the program and reads the work file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "entry/voucher_pending.h"
#include "tests/support/installed_year.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// The row-1 frame text "  65/   64": the line shown and the line count.
std::string Counter(TmuxWindow& tmux) {
  std::string s = tmux.Screen();
  const size_t first = s.find('\n');
  const size_t second = s.find('\n', first + 1);
  std::string row = s.substr(first + 1, second - first - 1);
  const size_t slash = row.find('/');
  return slash == std::string::npos || slash < 5 ? std::string() : row.substr(slash - 5, 11);
}

// After a stored or modified line the demo company's items table would
// take a key; the stop is made only once the items table is built.
void PassItemsTableStop(TmuxWindow& tmux) {
  if (entry::pending::ItemsTableBuilt()) tmux.Keys({"Enter"});
}

using TextRecord = std::map<std::string, std::string>;

// The work file's lines of month 05, by line number, as UTF-8 texts
// (amounts as the table holds them).
std::map<std::string, TextRecord> MayLines(const fs::path& table) {
  std::map<std::string, TextRecord> out;
  auto t = xbase::Table::Open(table, {.read_only = true});
  EXPECT_TRUE(t.ok()) << t.status().message();
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted()) continue;
    TextRecord rec;
    for (int i = 0; i < (*t)->field_count(); ++i) {
      rec[AllTrim((*t)->field(i).name)] = RTrim(Cp852ToUtf8((*t)->RawField(i)));
    }
    if (rec["HONAP"] == "05") out[AllTrim(rec["SORSZ"])] = rec;
  }
  return out;
}

TEST(EntryInTerminal, BankVoucherEnteredSearchedModifiedAndDeleted) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  InstalledYear inst(ZV_INSTALLER, {"--seat", "Budapest", "--demo", "--months", "1"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  ASSERT_TRUE(fs::is_directory(year_dir));
  TmuxWindow tmux(inst.TerminalCommand(ZV_PROGRAM));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.PassStartScreen("05")) << tmux.Screen();
  // Forgalom / 1 Felvitel.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("1  Felvitel")) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitForBottom(" Felvitel   Vissza a menühöz")) << tmux.Screen();
  const std::string before = Counter(tmux);  // "     /   nn": the demo's lines
  ASSERT_EQ(before.size(), 11u) << tmux.Screen();
  const int demo_lines = std::stoi(before.substr(6));
  const std::string first = std::to_string(demo_lines + 1);

  // Line 1: journal, month kept, voucher number, five invoice fields
  // passed, date, text, side, accounts, mark passed, amount; PgDn passes
  // the rest.
  tmux.Keys({"F"});
  ASSERT_TRUE(tmux.WaitForBottom("Adat bevitele ...")) << tmux.Screen();
  EXPECT_EQ(Counter(tmux), PadLeft(first, 5) + "/" + PadLeft(std::to_string(demo_lines), 5)) << tmux.Screen();
  tmux.Keys({"1", "Enter"});
  tmux.Type("BK0012");
  tmux.Enters(5);
  tmux.Type("20260510");
  tmux.Type("Vevo fizetett");
  tmux.Keys({"Enter", "T"});
  tmux.Type("38401");
  tmux.Keys({"Enter"});
  tmux.Type("31101");
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("1000");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:   Igen   Nem")) << tmux.Screen();
  // "Nem": the typed line stays, " Módosítás " corrects the amount.
  tmux.Keys({"N"});
  ASSERT_TRUE(tmux.WaitForBottom(" Módosítás   Vissza a menühöz")) << tmux.Screen();
  tmux.Keys({"M"});
  ASSERT_TRUE(tmux.WaitForBottom("Adat bevitele ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(14);
  tmux.Type("1500");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:")) << tmux.Screen();
  tmux.Keys({"I"});
  tmux.Settle();
  PassItemsTableStop(tmux);
  ASSERT_TRUE(tmux.WaitForBottom(" Uj bizonylat   Bizonylat folytatása   Vissza a menühöz")) << tmux.Screen();

  // Line 2, "Bizonylat folytatása": the header is carried; a new text, and
  // account 5399 that the chart does not have.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Adat bevitele ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(9);
  tmux.Keys({"C-y"});
  tmux.Type("Bankkoltseg");
  tmux.Keys({"Enter", "T"});
  tmux.Type("5399");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Nincs ilyen főkönyvi szám!   Új felvitel a törzsbe:")) << tmux.Screen();
  tmux.Keys({"I"});
  ASSERT_TRUE(tmux.WaitFor("Főkönyvi számok   Felvitel")) << tmux.Screen();
  tmux.Settle();
  EXPECT_NE(tmux.Screen().find("Főkönyvi szám: 5399"), std::string::npos) << tmux.Screen();
  tmux.Keys({"Enter"});
  tmux.Type("Egyeb bankkoltseg");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:")) << tmux.Screen();
  tmux.Keys({"I"});
  ASSERT_TRUE(tmux.WaitForBottom(" Felvitel   Vissza a menühöz")) << tmux.Screen();
  tmux.Settle();
  tmux.Keys({"Enter"});
  // Back in the voucher line, on the account field, everything kept.
  ASSERT_TRUE(tmux.WaitFor("FORGALOM   Felvitel")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Megnevezés:  Bankkoltseg"), std::string::npos) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Egyeb bankkoltseg")) << tmux.Screen();
  tmux.Type("38401");
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("25");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:")) << tmux.Screen();
  tmux.Keys({"I"});
  tmux.Settle();
  PassItemsTableStop(tmux);
  ASSERT_TRUE(tmux.WaitForBottom("Bizonylat folytatása")) << tmux.Screen();

  // Line 3.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Adat bevitele ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(9);
  tmux.Keys({"C-y"});
  tmux.Type("Beta fizetett");
  tmux.Keys({"Enter", "T"});
  tmux.Type("38401");
  tmux.Keys({"Enter"});
  tmux.Type("31102");
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("300");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:")) << tmux.Screen();
  tmux.Keys({"I"});
  tmux.Settle();
  PassItemsTableStop(tmux);
  ASSERT_TRUE(tmux.WaitForBottom("Bizonylat folytatása")) << tmux.Screen();
  tmux.Keys({"V"});

  // Forgalom / 2 Keresés: voucher BK0012 of May, then its lines one by one.
  ASSERT_TRUE(tmux.WaitFor("2  Keresés, módosítás")) << tmux.Screen();
  tmux.Keys({"2"});
  ASSERT_TRUE(tmux.WaitForBottom(" Keresés   Vissza")) << tmux.Screen();
  tmux.Keys({"K"});
  ASSERT_TRUE(tmux.WaitForBottom("Keresendö adatok bevitele ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("BK0012");
  tmux.Keys({"PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom(" Következő   Előző   Módosítás   Törlés   Vissza")) << tmux.Screen();
  const std::string count = PadLeft(std::to_string(demo_lines + 3), 5);
  EXPECT_EQ(Counter(tmux), PadLeft(first, 5) + "/" + count) << tmux.Screen();
  tmux.Keys({"K"});
  tmux.Settle();
  tmux.Keys({"K"});
  tmux.Settle();
  EXPECT_EQ(Counter(tmux), PadLeft(std::to_string(demo_lines + 3), 5) + "/" + count) << tmux.Screen();
  tmux.Keys({"K"});
  ASSERT_TRUE(tmux.WaitForBottom("Nincs több ilyen következő rekord!")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom(" Következő")) << tmux.Screen();
  tmux.Keys({"V"});

  // By the start of the text, any case: the fee line; its amount 25 -> 30.
  ASSERT_TRUE(tmux.WaitForBottom(" Keresés   Vissza")) << tmux.Screen();
  tmux.Keys({"K"});
  ASSERT_TRUE(tmux.WaitForBottom("Keresendö adatok bevitele ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(9);
  tmux.Type("bank");
  tmux.Keys({"PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom(" Következő")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Megnevezés:  Bankkoltseg"), std::string::npos) << tmux.Screen();
  tmux.Keys({"M"});
  ASSERT_TRUE(tmux.WaitFor("FORGALOM   Módosítás")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(14);
  tmux.Type("30");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:")) << tmux.Screen();
  tmux.Keys({"I"});
  tmux.Settle();
  PassItemsTableStop(tmux);
  ASSERT_TRUE(tmux.WaitForBottom(" Következő")) << tmux.Screen();
  tmux.Keys({"V"});

  // The third line found by its text and deleted.
  ASSERT_TRUE(tmux.WaitForBottom(" Keresés   Vissza")) << tmux.Screen();
  tmux.Keys({"K"});
  ASSERT_TRUE(tmux.WaitForBottom("Keresendö adatok bevitele ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(9);
  tmux.Type("Beta");
  tmux.Keys({"PageDown"});
  ASSERT_TRUE(tmux.WaitFor("Beta fizetett")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForBottom(" Következő")) << tmux.Screen();
  tmux.Keys({"T"});
  ASSERT_TRUE(tmux.WaitForBottom("Biztosan törölni akarja:")) << tmux.Screen();
  tmux.Keys({"I"});
  ASSERT_TRUE(tmux.WaitForBottom(" Következő")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Beta fizetett"), std::string::npos) << tmux.Screen();
  tmux.Keys({"V"});
  ASSERT_TRUE(tmux.WaitForBottom(" Keresés   Vissza")) << tmux.Screen();
  tmux.Settle();
  tmux.Keys({"V"});
  ASSERT_TRUE(tmux.WaitFor("2  Keresés, módosítás")) << tmux.Screen();
  tmux.Keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  // The work file: the two lines as typed and corrected.
  std::map<std::string, TextRecord> lines = MayLines(year_dir / "fkforw26.dbf");
  ASSERT_EQ(lines.size(), 2u);
  const TextRecord& l1 = lines[first];
  const TextRecord& l2 = lines[std::to_string(demo_lines + 2)];
  for (const TextRecord* l : {&l1, &l2}) {
    EXPECT_EQ((*l).at("NAPLO"), "1");
    EXPECT_EQ((*l).at("BIZSZAM"), "BK0012");
    EXPECT_EQ((*l).at("DATUM"), "20260510");
    EXPECT_EQ((*l).at("JELL"), "T");
  }
  EXPECT_EQ(l1.at("SZOVEG"), "Vevo fizetett");
  EXPECT_EQ(l1.at("FOKSZAM"), "38401");
  EXPECT_EQ(l1.at("ELLENSZLA"), "31101");
  EXPECT_EQ(AllTrim(l1.at("ERTEK")), "1500.00");
  EXPECT_EQ(l2.at("SZOVEG"), "Bankkoltseg");
  EXPECT_EQ(l2.at("FOKSZAM"), "5399");
  EXPECT_EQ(l2.at("ELLENSZLA"), "38401");
  EXPECT_EQ(AllTrim(l2.at("ERTEK")), "30.00");
  // The new account is in the chart.
  auto chart = xbase::Table::Open(year_dir / "fkszam26.dbf", {.read_only = true});
  ASSERT_TRUE(chart.ok());
  bool found = false;
  for (uint32_t r = 1; r <= (*chart)->RecCount() && !found; ++r) {
    ASSERT_TRUE((*chart)->Go(r).ok());
    found = !(*chart)->Deleted() && AllTrim((*chart)->RawField(0)) == "5399" &&
            RTrim(Cp852ToUtf8((*chart)->RawField(1))) == "Egyeb bankkoltseg";
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zv::testing
