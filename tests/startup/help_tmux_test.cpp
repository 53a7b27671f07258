// F1 and Shift+F2 in a real terminal, as a new user meets them: tmux runs
// the program on a demo installation made by zarevov-install.  The test
// enters an incoming invoice line taking the journal from F1's list and
// the supplier from Shift+F2's, then in the constants form takes a
// postcode from F1's browse, which fills the town; it leaves the program
// and reads the work file and the constants.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/installed_year.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// The live records of a table, each field as UTF-8 text trimmed on the
// right.
std::vector<std::map<std::string, std::string>> HelpTmuxRecords(const fs::path& table) {
  std::vector<std::map<std::string, std::string>> out;
  auto t = xbase::Table::Open(table, {.read_only = true});
  EXPECT_TRUE(t.ok()) << t.status().message();
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted()) continue;
    std::map<std::string, std::string> rec;
    for (int i = 0; i < (*t)->field_count(); ++i) {
      rec[AllTrim((*t)->field(i).name)] = RTrim(Cp852ToUtf8((*t)->RawField(i)));
    }
    out.push_back(std::move(rec));
  }
  return out;
}

TEST(HelpInTerminal, JournalSupplierAndPostcodeTakenFromTheLists) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  InstalledYear inst(ZV_INSTALLER, {"--seat", "Budapest", "--demo", "--months", "1"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  TmuxWindow tmux(inst.TerminalCommand(ZV_PROGRAM));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("A könyvelés dátuma:")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mely havi forgalom:")) << tmux.Screen();
  tmux.Keys({"0", "5", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Vége")) << tmux.Screen();

  // Forgalom / 1 Felvitel.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("1  Felvitel")) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitForBottom(" Felvitel   Vissza a menühöz")) << tmux.Screen();
  tmux.Keys({"F"});
  ASSERT_TRUE(tmux.WaitForBottom("Adat bevitele ...")) << tmux.Screen();
  tmux.Settle();

  // F1 on the journal: the journals; "6  Bejövő" chosen types 6, and the
  // journal's check names it.
  tmux.Keys({"F1"});
  ASSERT_TRUE(tmux.WaitFor("6  Bejövő")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("0  Nyitó"), std::string::npos) << tmux.Screen();
  tmux.Keys({"6"});
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Napló: 6")) << tmux.Screen();
  EXPECT_NE(tmux.Line(2).find("Bejövő"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("0  Nyitó"), std::string::npos) << tmux.Screen();

  // Month kept, voucher number, the invoice fields passed, date, text.
  tmux.Keys({"Enter"});
  tmux.Type("BE0099");
  tmux.Enters(5);
  tmux.Type("20260512");
  tmux.Type("Irodaberlet majus");
  tmux.Keys({"Enter", "K"});

  // Shift+F2 on the account that begins with 4: the suppliers by name,
  // Fuvar Expressz first; "I" goes to Irodaház.
  tmux.Type("4");
  tmux.Keys({"S-F2"});
  ASSERT_TRUE(tmux.WaitFor("F 45409    Fuvar Expressz Kft.")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("I 45401    Irodaház Ingatlankezelő Kft."), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Alfa Kereskedelmi"), std::string::npos) << tmux.Screen();  // no customer
  tmux.Keys({"I"});
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Fk. szla : K 45401")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Irodaház Ingatlankezelő Kft.")) << tmux.Screen();  // the account's name
  tmux.Type("522");
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("120000");
  tmux.Keys({"Enter", "PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Jó:")) << tmux.Screen();
  tmux.Keys({"I"});
  tmux.Settle();
  if (!tmux.WaitForBottom("Bizonylat folytatása", 3)) tmux.Keys({"Enter"});  // the items table, when it stops
  ASSERT_TRUE(tmux.WaitForBottom("Bizonylat folytatása")) << tmux.Screen();
  tmux.Keys({"V"});
  ASSERT_TRUE(tmux.WaitFor("1  Felvitel")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("Vége")) << tmux.Screen();

  // Törzsadatok / 5 Konstansok, MNB / 1 Konstansok, the second page.
  tmux.Keys({"Left", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("5  Konstansok, MNB")) << tmux.Screen();
  tmux.Keys({"5"});
  ASSERT_TRUE(tmux.WaitFor("1  Konstansok")) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitFor("Áfa bevallás gyakorisága:")) << tmux.Screen();
  tmux.Keys({"Right", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Cégjegyzékszám:")) << tmux.Screen();
  tmux.Settle();
  // Javít: the name, the register number, the statistical number, the
  // founding date, the tax numbers, then the seat's postcode.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Adat módosítása ...")) << tmux.Screen();
  tmux.Settle();
  tmux.Enters(6);
  tmux.Keys({"C-y"});
  tmux.Type("20");
  tmux.Keys({"F1"});
  ASSERT_TRUE(tmux.WaitFor("Település")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("2000  Szentendre")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Székhely: 2000  Szentendre")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Település"), std::string::npos) << tmux.Screen();
  tmux.Keys({"PageDown"});
  ASSERT_TRUE(tmux.WaitForBottom("Tovább")) << tmux.Screen();
  tmux.Keys({"T"});
  ASSERT_TRUE(tmux.WaitFor("4  MNB árfolyam beolvasás")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("5  Konstansok, MNB")) << tmux.Screen();
  tmux.Keys({"Escape"});
  tmux.Settle();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  bool stored = false;
  for (const auto& line : HelpTmuxRecords(year_dir / "fkforw26.dbf")) {
    if (line.at("BIZSZAM") != "BE0099") continue;
    stored = true;
    EXPECT_EQ(line.at("NAPLO"), "6");
    EXPECT_EQ(line.at("JELL"), "K");
    EXPECT_EQ(line.at("FOKSZAM"), "45401");
    EXPECT_EQ(line.at("ELLENSZLA"), "522");
  }
  EXPECT_TRUE(stored);
  const auto konst = HelpTmuxRecords(year_dir / "konst26.dbf");
  ASSERT_EQ(konst.size(), 1u);
  EXPECT_EQ(konst[0].at("IRSZAM"), "2000");
  EXPECT_EQ(konst[0].at("HELYSEG"), "Szentendre");
}

}  // namespace
}  // namespace zv::testing
