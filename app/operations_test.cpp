#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/journals.h"
#include "app/operations.h"
#include "app/run.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "ui/toolkit.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

using testing::H;
using testing::ScreenWhenWaiting;

class OperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    run_.MUEV = "2022";
    run_.EV = "22";
    run_.CKONYVTAR = "MINTA";
    ops_ = BuiltInOperations();
  }
  void Fake(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      ops_.Register(id, [this, id](app::Run&, Operations&, std::string_view arg) {
        calls_.push_back(std::string(id) + (arg.empty() ? "" : "(" + std::string(arg) + ")"));
        return true;
      });
    }
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  std::string Var(const char* name) {
    const xbase::Value* v = run_.vars.Find(name);
    return v != nullptr && v->is_char() ? v->str() : "<none>";
  }

  app::Run run_;
  Operations ops_;
  std::vector<std::string> calls_;
  HeadlessBackend* backend_;
};

TEST_F(OperationsTest, AnOperationWaitsForEverythingItCalls) {
  Operations ops;
  auto noop = [](app::Run&, Operations&, std::string_view) { return true; };
  ops.Register("A", noop, {"B", "C"});
  ops.Register("B", noop, {"D", "A"});  // a cycle is followed once
  EXPECT_EQ(ops.Missing("A"), (std::vector<std::string>{"C", "D"}));
  EXPECT_EQ(ops.Missing("X"), std::vector<std::string>{"X"});
  ops.Register("C", noop);
  ops.Register("D", noop);
  EXPECT_TRUE(ops.Ready("A"));

  // Calling a missing one says so and returns false.
  Keys("Enter");
  EXPECT_FALSE(ops.Call(run_, "X"));
  EXPECT_EQ(backend_->beeps().size(), 1u);
  Keys("");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { ops.Call(run_, "X"); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Ez a menüpont még nem működik."));
}

// The list itself is compared with docs/menu-items.md where every
// operation of the program is registered (tests/startup).
TEST_F(OperationsTest, TheListOfItemsThatDoNotWorkYet) {
  const std::string now = PendingMenuItemsMarkdown(BuiltInOperations());
  // It names what the items wait for.
  EXPECT_NE(now.find("| 1  Főkönyvi számlákra könyvelés | `KONYVEL` | `KONYVEL` |"), std::string::npos);
  EXPECT_NE(now.find("| 4  MNB árfolyam beolvasás | `MNBBEOLV` | `MNB_CSV` |"), std::string::npos);
  // An item whose operation is there leaves the list.
  Operations more = BuiltInOperations();
  more.Register("KONYVEL", [](app::Run&, Operations&, std::string_view) { return true; });
  EXPECT_EQ(PendingMenuItemsMarkdown(more).find("`KONYVEL`"), std::string::npos);
}

TEST_F(OperationsTest, QuestionsBeforeTheOperations) {
  Fake({"MNB_CSV", "ATVETEL", "OSAVEVO", "NAVTESZT"});
  struct Case {
    const char* op;
    const char* keys;
    std::vector<std::string> called;
  } cases[] = {
      {"MNBBEOLV", "Enter", {}},                  // "Nem" is highlighted
      {"MNBBEOLV", "I", {"MNB_CSV"}},
      {"FELADAS", "Right Enter", {"ATVETEL"}},    // Pénzügy
      {"FELADAS", "V", {}},                       // Vissza
      {"ATVETSZR", "R", {"ATVETEL"}},
      {"OSZA_OSAVEVO", "Enter", {"OSAVEVO"}},     // "Számlák lekérése" is highlighted
      {"OSZA_OSAVEVO", "E", {"OSAVEVO(EGY)"}},
      {"OSZA_OSAVEVO", "N", {"NAVTESZT"}},
      {"OSZA_OSAVEVO", "Esc", {}},
  };
  for (const Case& c : cases) {
    calls_.clear();
    run_.vars.Set("XTRESP", "ERROR");
    Keys(c.keys);
    EXPECT_TRUE(ops_.Call(run_, c.op)) << c.op << " " << c.keys;
    EXPECT_EQ(calls_, c.called) << c.op << " " << c.keys;
    EXPECT_EQ(backend_->KeysLeft(), 0u);
  }
  EXPECT_EQ(Var("ATKONYV"), "\\RAKTAR\\MINTA");
  EXPECT_EQ(Var("XTRESP"), "");  // the answer of the last request is cleared first
  // The take-over from the finance program.
  Keys("Right Enter");
  ops_.Call(run_, "FELADAS");
  EXPECT_EQ(Var("ATKONYV"), "\\SZAMLA\\MINTA");
}

TEST_F(OperationsTest, TheTableMenuByTable) {
  Fake({"FELVITEL", "FOKSZAMBE", "KERESES", "LISTA", "NAPFOGY"});
  run_.table.ALLOMANY = 4;
  ops_.Call(run_, "TABLA_FELVITEL");
  ops_.Call(run_, "TABLA_LISTA");
  EXPECT_EQ(calls_, (std::vector<std::string>{"FELVITEL", "LISTA"}));
  // The journals' search rebuilds KNBA from the journal table.
  testing::TempDir dir;
  {
    auto t = xbase::Table::Create(dir / "fknagy22.dbf",
                                  {{"NAPLO", xbase::Type::kChar, 1}, {"GYF1", xbase::Type::kChar, 3},
                                   {"GYF2", xbase::Type::kChar, 3}, {"GYF3", xbase::Type::kChar, 3},
                                   {"GYF4", xbase::Type::kChar, 3}, {"GYF5", xbase::Type::kChar, 3}});
    ASSERT_TRUE(t.ok());
  }
  ASSERT_TRUE(run_.ws->Select(5).ok());
  ASSERT_TRUE(run_.ws->Use(dir / "fknagy22.dbf", "fknagy", {}).ok());
  ASSERT_TRUE(run_.ws->Append().ok());
  ASSERT_TRUE(run_.ws->Put("NAPLO", "1").ok());
  ASSERT_TRUE(run_.ws->Put("GYF1", "384").ok());
  run_.vars.SetList("KNAPLO", {"0 Nyitó", "1 Bank", "2 Pénztár"});
  calls_.clear();
  run_.table.ALLOMANY = 5;
  ops_.Call(run_, "TABLA_KERESES");
  EXPECT_EQ(calls_, std::vector<std::string>{"KERESES"});
  EXPECT_EQ(KnbaOf(run_, '1'), "384,");
}

TEST_F(OperationsTest, LastSerialNumberBeforeLinesAreTakenOver) {
  testing::TempDir dir;
  run_.paths.SetDrive('X', dir.path());
  run_.HKOZ = "X:\\";
  auto make = [&](const char* name, std::vector<const char*> serials) {
    std::filesystem::remove(dir / name);
    auto t = xbase::Table::Create(dir / name, {{"SORSZ", xbase::Type::kChar, 5}});
    ASSERT_TRUE(t.ok());
    (*t)->Close().IgnoreError();
    xbase::Workspace ws;
    ASSERT_TRUE(ws.Use(dir / name, "", {}).ok());
    for (const char* s : serials) {
      ASSERT_TRUE(ws.Append().ok());
      ASSERT_TRUE(ws.Put("SORSZ", s).ok());
    }
    ASSERT_TRUE(ws.CloseAll().ok());
  };
  // The posting run took the months in order and kept line 12 back: the
  // posted lines hold higher numbers than the work file.
  make("fkforw22.dbf", {"    3", "   12", "    7"});
  make("fkforg22.dbf", {"  104", "   99", "  120", "  118"});
  ASSERT_TRUE(run_.ws->Select(2).ok());
  ASSERT_TRUE(run_.ws->Use(dir / "fkforw22.dbf", "fkforw", {}).ok());
  EXPECT_TRUE(ops_.Call(run_, "XSORSZ"));
  EXPECT_EQ(Var("XSORSZ"), "  120");

  // An empty work file: the posted lines.
  ASSERT_TRUE(run_.ws->Close().ok());
  make("fkforw22.dbf", {});
  make("fkforg22.dbf", {"  104", "   99"});
  ASSERT_TRUE(run_.ws->Select(2).ok());
  ASSERT_TRUE(run_.ws->Use(dir / "fkforw22.dbf", "fkforw", {}).ok());
  EXPECT_TRUE(ops_.Call(run_, "XSORSZ"));
  EXPECT_EQ(Var("XSORSZ"), "  104");
  EXPECT_EQ(run_.ws->selected(), 2);

  // Posted lines that do not open: no number, and the menu is left.
  std::filesystem::remove(dir / "fkforg22.dbf");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { EXPECT_FALSE(ops_.Call(run_, "XSORSZ")); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matatja!  X:\\fkforg22.dbf Próbálja máskor!"));
}

// The year's exchange rates, mnb + year + ".dbf", are browsed where
// maintenance makes them; a table that does not open says why.
TEST_F(OperationsTest, ExchangeRatesOfTheYearOrWhyTheyDoNotOpen) {
  Fake({"DBONGESZ"});
  testing::TempDir c, n;
  run_.paths.SetDrive('C', c.path());
  run_.paths.SetDrive('N', n.path());
  const std::filesystem::path rates = c / "KORVANT" / "REZUZUR" / "mnb2022.dbf";
  std::filesystem::create_directories(rates.parent_path());
  auto said = [&] {
    const Screen* shown = ScreenWhenWaiting(backend_, [&] { ops_.Call(run_, "MNBBONG"); });
    return shown != nullptr ? RTrim(shown->RowText(24)) : std::string("<no message>");
  };
  EXPECT_EQ(said(), H("Hiányzik a file: \\KORVANT\\REZUZUR\\mnb2022.dbf"));
  EXPECT_TRUE(calls_.empty());

  ASSERT_TRUE(xbase::Table::Create(rates, {{"ADATUM", xbase::Type::kDate, 8}}).ok());
  {
    testing::OtherWorkstation other(rates);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(said(), H("Más matatja!  \\KORVANT\\REZUZUR\\mnb2022.dbf"));
    EXPECT_TRUE(calls_.empty());
  }
  ASSERT_TRUE(run_.ws->Select(3).ok());
  EXPECT_TRUE(ops_.Call(run_, "MNBBONG"));
  EXPECT_EQ(calls_, std::vector<std::string>{"DBONGESZ"});
  EXPECT_EQ(run_.ws->Area(10), nullptr) << "closed after the browse";
  EXPECT_EQ(run_.ws->selected(), 3);

  // In network mode the year's copy lies on the network drive.
  run_.HALO = true;
  run_.HENTFOK = "N:\\KORVANT\\REZUZUR\\";
  EXPECT_EQ(said(), H("Hiányzik a file: N:\\KORVANT\\REZUZUR\\mnb2022.dbf"));
  std::filesystem::create_directories(n / "KORVANT" / "REZUZUR");
  std::filesystem::copy_file(rates, n / "KORVANT" / "REZUZUR" / "mnb2022.dbf");
  calls_.clear();
  EXPECT_TRUE(ops_.Call(run_, "MNBBONG"));
  EXPECT_EQ(calls_, std::vector<std::string>{"DBONGESZ"});
}

}  // namespace
}  // namespace zv::app
