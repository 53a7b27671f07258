#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/menu_loop.h"
#include "app/menu_tree.h"
#include "app/operations.h"
#include "app/run.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv::app {
namespace {

using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

// Every operation id the tree names, as a test double that records its
// call and the table context it saw.
struct Call {
  std::string id;
  std::string argument;
  TableContext table;
};

class MenuLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    run_.MUEV = "2022";
    run_.EV = "22";
    run_.KEV = "22";
    run_.JOGSZ = "1";
    run_.GYNV = H("Gyűjtö");
    run_.CKONYVTAR = "MINTA";
    KEPALAP(run_.screen, run_.screen.SZINALAP);
    ops_ = BuiltInOperations();
  }
  // Test doubles for these operations.
  void Fake(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      ops_.Register(id, [this, id](app::Run& run, Operations&, std::string_view arg) {
        calls_.push_back({id, std::string(arg), run.table});
        return true;
      });
    }
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  // Runs the main menu over the keys; the loop must end with them.
  void RunAll(const std::string& script) {
    Keys(script);
    RunMainMenu(run_, ops_);
    EXPECT_EQ(backend_->KeysLeft(), 0u) << script;
  }
  // The screen while the menu waits after the keys.
  const Screen* WaitingAfter(const std::string& script) {
    Keys(script);
    return ScreenWhenWaiting(backend_, [&] { RunMainMenu(run_, ops_); });
  }
  std::vector<std::string> CalledIds() const {
    std::vector<std::string> ids;
    for (const Call& c : calls_) ids.push_back(c.id);
    return ids;
  }

  app::Run run_;
  Operations ops_;
  std::vector<Call> calls_;
  HeadlessBackend* backend_;
};

// The second-level menu of each top item, where the menu tree puts it.
TEST_F(MenuLoopTest, EachTopItemOpensItsMenuBelowIt) {
  run_.company.NSZAML = true;  // no invoice data: the invoice menus are dimmed
  struct Case {
    const char* keys;
    const char* golden;
    int top;
    const char* first;  // the first item as shown
  } cases[] = {
      {"Left Enter", "menu_torzsadatok", 1, " 1  Főkönyvi számok   \x10"},
      {"Enter", "menu_forgalom", 2, " 1  Felvitel             "},
      {"Right Enter", "menu_konyveles", 3, " 1  Főkönyvi számlákra könyvelés "},
      {"Right Right Enter", "menu_kimutatasok", 4, " 1  Főkönyvi számlalap         "},
      {"Right Right Right Enter", "menu_segedletek", 5, " 1  Listák kezelése        \x10"},
  };
  for (const Case& c : cases) {
    KEPALAP(run_.screen, run_.screen.SZINALAP);
    run_.menu.MENU0 = 2;
    const Screen* shown = WaitingAfter(c.keys);
    ASSERT_NE(shown, nullptr) << c.golden;
    EXPECT_TRUE(MatchesGolden(c.golden, *shown));
    // Below the top item, but not past column 73 - item width.
    const int width = static_cast<int>(H(c.first).size()) - 1;
    const int mo = std::min(run_.menu.MEO[static_cast<size_t>(c.top)] + 2, 73 - width);
    EXPECT_EQ(run_.menu.MO1, mo) << c.golden;
    EXPECT_EQ(shown->Text(5, mo, static_cast<int>(H(c.first).size())), H(c.first)) << c.golden;
    Console::Get().ClearKeys();
  }
}

TEST_F(MenuLoopTest, ThirdLevelTableMenuOfTheChartOfAccounts) {
  // Törzsadatok -> 1: the table menu with all seven items, opened to the
  // right of the second level and starting on item 2.
  const Screen* shown = WaitingAfter("Left Enter 1");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("menu_torzsadatok_fokszam", *shown));
  EXPECT_EQ(run_.menu.MENU2, 2);
  // Journals: only the first three items and "0".
  Console::Get().ClearKeys();
  BuiltMenu journals = [&] {
    run_.table.ALLOMANY = 5;
    return BuildMenu(run_, "TABLA");
  }();
  ASSERT_EQ(journals.rows.size(), 4u);
  EXPECT_EQ(journals.items[3].text, H(" 0  Előző menü         "));
}

TEST_F(MenuLoopTest, RightsLevelZeroReachesOnlyTheReports) {
  Fake({"SZAMLALAP", "VALTOZAS", "FELVITEL", "KONYVEL", "NYOMI"});
  run_.JOGSZ = "0";
  // Each closed branch returns to the top bar at once, where "1" does
  // nothing and Esc leaves.
  for (const char* top : {"Left Enter", "Enter", "Right Enter", "Right Right Right Enter"}) {
    run_.menu.MENU0 = 2;
    RunAll(std::string(top) + " 1 Esc");
  }
  EXPECT_TRUE(calls_.empty());
  run_.menu.MENU0 = 2;
  RunAll("Right Right Enter 1 Esc Esc");
  EXPECT_EQ(CalledIds(), std::vector<std::string>{"SZAMLALAP"});
  // Rights level "1" gets the rest.
  run_.JOGSZ = "1";
  run_.menu.MENU0 = 2;
  RunAll("Left Enter 8 Esc Esc");
  EXPECT_EQ(CalledIds(), (std::vector<std::string>{"SZAMLALAP", "VALTOZAS"}));
}

TEST_F(MenuLoopTest, LeavingThroughVegeOrEsc) {
  RunAll("Esc");
  RunAll("End Enter");
  RunAll("V");
  EXPECT_EQ(run_.menu.MENU0, 6);
}

TEST_F(MenuLoopTest, ItemsWithoutTheirOperationSayTheyDoNotWorkYet) {
  const Screen* shown = WaitingAfter("Right Enter 1");  // KONYVEL is not registered
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Ez a menüpont még nem működik."));
  // After the message the menu is back, the choice still on item 1.
  Console::Get().ClearKeys();
  run_.menu.MENU0 = 2;
  shown = WaitingAfter("Right Enter 1 Enter");
  ASSERT_NE(shown, nullptr);
  ColorSetting m2 = ColorSetting::Of(run_.screen.SZINM2);
  EXPECT_EQ(shown->at(5, run_.menu.MO1).attr, m2.enhanced);
  EXPECT_EQ(RTrim(shown->RowText(24)), "");
}

TEST_F(MenuLoopTest, AfterAnOperationTheScreenComesBackWithTheChoiceHighlighted) {
  ops_.Register("KIVONAT", [](app::Run&, Operations&, std::string_view) {
    Console::Get().screen().Fill({0, 0, 24, 79}, '#', 0x4F);  // the operation's own screen
    return true;
  });
  Fake({"SZAMLAFORG"});
  const Screen* shown = WaitingAfter("Right Right Enter 2");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RenderScreen(*shown).find('#'), std::string::npos);
  const int mo = run_.menu.MO1;
  ColorSetting m2 = ColorSetting::Of(run_.screen.SZINM2);
  EXPECT_EQ(shown->Text(7, mo, 21), H(" 2  Főkönyvi kivonat "));
  EXPECT_EQ(shown->at(7, mo).attr, m2.enhanced);
  // A third-level menu comes back the same way, and Esc goes back one level.
  Console::Get().ClearKeys();
  run_.menu.MENU0 = 2;
  RunAll("Right Right Enter 4 1 Esc Esc Esc");
  EXPECT_EQ(CalledIds(), std::vector<std::string>{"SZAMLAFORG"});
  EXPECT_EQ(run_.menu.MENU1, 0);
}

TEST_F(MenuLoopTest, ArrowKeysAlongTheTopBar) {
  Fake({"VALTOZAS", "FELVITEL", "KONYVEL", "NYOMI", "SZAMLALAP"});
  struct Case {
    const char* keys;
    const char* called;
  } cases[] = {
      {"Enter Left 8 Esc Esc", "VALTOZAS"},         // Forgalom: Left opens Törzsadatok
      {"Left Enter Left 8 Esc Esc", "VALTOZAS"},    // Törzsadatok: Left does nothing
      {"Left Enter Right 1 Esc Esc", "FELVITEL"},   // ... and Right opens Forgalom
      {"Right Enter Right 1 Esc Esc", "SZAMLALAP"}, // Könyvelés: Right opens Kimutatások
      {"Right Right Right Enter Right 1 Esc Esc", "NYOMI"},  // Segédletek: Right does nothing
      {"Left Enter 1 Right 1 Left 8 Esc Esc", "VALTOZAS"},  // table menu: arrows go back a level
  };
  for (const Case& c : cases) {
    calls_.clear();
    run_.menu.MENU0 = 2;
    RunAll(c.keys);
    EXPECT_EQ(CalledIds(), std::vector<std::string>{c.called}) << c.keys;
  }
}

TEST_F(MenuLoopTest, TableContextBeforeTableOperations) {
  Fake({"FELVITEL", "KERESES", "FOKSZAMBE", "NGYBE", "LISTA", "NAPFOGY", "KONSTBE"});
  struct Case {
    const char* keys;
    const char* muev;
    std::vector<std::string> called;
    int ALLOMANY;
    const char* AKTALL;
    const char* AKTNEV;
    const char* AKTIND;
  } cases[] = {
      {"Enter 1 Esc Esc", "2022", {"FELVITEL"}, 2, "fkforw", "FORGALOM", "sorsz"},
      {"Left Enter 1 1 Esc Esc Esc", "2022", {"FELVITEL", "FOKSZAMBE"}, 1, "fkszam", "Főkönyvi számok", "fokszam"},
      // Journals: no entry; a search is followed by NGYBE; the list is NAPFOGY.
      {"Left Enter 2 1 2 3 Esc Esc Esc", "2022", {"KERESES", "NGYBE", "NAPFOGY"}, 5, "fknagy", "Főkönyvi naplók",
       "naplo"},
      {"Left Enter 3 3 Esc Esc Esc", "2016", {"LISTA"}, 6, "fkmerl", "Mérleg A", "rn"},
      {"Left Enter 3 3 Esc Esc Esc", "2015", {"LISTA"}, 6, "fkmerl", "Mérleg A", "sor"},
      {"Left Enter 5 1 Esc Esc Esc", "2022", {"KONSTBE"}, 8, "konst", "Konstansok", ""},
  };
  for (const Case& c : cases) {
    calls_.clear();
    run_.MUEV = c.muev;
    run_.menu.MENU0 = 2;
    RunAll(c.keys);
    EXPECT_EQ(CalledIds(), c.called) << c.keys;
    ASSERT_FALSE(calls_.empty());
    const TableContext& t = calls_.back().table;
    EXPECT_EQ(t.ALLOMANY, c.ALLOMANY) << c.keys;
    EXPECT_EQ(t.AKTALL, c.AKTALL) << c.keys;
    EXPECT_EQ(t.AKTNEV, H(c.AKTNEV)) << c.keys;
    EXPECT_EQ(t.AKTIND, c.AKTIND) << c.keys;
  }
  // The mode word of the info line.
  calls_.clear();
  run_.menu.MENU0 = 2;
  RunAll("Enter 2 Esc Esc");
  EXPECT_EQ(calls_.at(0).table.JAR2, H("Keresés"));
  // An account changed in the search form gets the account lists rebuilt.
  calls_.clear();
  run_.vars.Set("UPDAT", true);
  run_.menu.MENU0 = 2;
  RunAll("Left Enter 1 2 Esc Esc Esc");
  EXPECT_EQ(CalledIds(), (std::vector<std::string>{"KERESES", "FOKSZAMBE"}));
  EXPECT_FALSE(run_.vars.Find("UPDAT")->logical());
}

TEST_F(MenuLoopTest, ConditionsOfTheItems) {
  Fake({"A65", "AFALIST", "PBIZNYOM", "FELVITEL"});
  // The VAT return menu: after each operation the highlight goes to "0",
  // so Enter goes back.
  run_.settings.AFABEVS = true;
  RunAll("Enter 7 1 Enter Esc Esc");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].argument, "GYJTS");
  // Without a VAT return frequency its items cannot be chosen.
  calls_.clear();
  run_.settings.AFABEVS = false;
  run_.menu.MENU0 = 2;
  RunAll("Enter 7 1 Esc Esc Esc");
  EXPECT_TRUE(calls_.empty());
  // The VAT lists before 2013.
  run_.MUEV = "2012";
  run_.menu.MENU0 = 2;
  Keys("Enter 6 1");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { RunMainMenu(run_, ops_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("De hol van a tavalyi hó?"));
  EXPECT_TRUE(calls_.empty());
  Console::Get().ClearKeys();
  // From 2013 the item number goes with it.
  run_.MUEV = "2022";
  run_.menu.MENU0 = 2;
  RunAll("Enter 6 4 Esc Esc Esc");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].argument, "4");
  // Cash vouchers: without PBIZ "5" is chosen but opens nothing ("1" then
  // chooses Felvitel of the Forgalom menu).
  calls_.clear();
  run_.menu.MENU0 = 2;
  RunAll("Enter 5 1 Esc Esc");
  EXPECT_EQ(CalledIds(), std::vector<std::string>{"FELVITEL"});
  calls_.clear();
  run_.company.PBIZ = true;
  run_.menu.MENU0 = 2;
  RunAll("Enter 5 1 Esc Esc Esc");
  EXPECT_EQ(CalledIds(), std::vector<std::string>{"PBIZNYOM"});
}

TEST_F(MenuLoopTest, EnabledItemsAndTextsByTheRun) {
  struct Case {
    const char* what;
    std::function<void(app::Run&)> set;
    const char* menu;
    std::string enabled;  // one letter per row: + enabled, - dimmed
  } cases[] = {
      {"plain", [](app::Run&) {}, "FORG", "+++++++++"},
      {"no invoices", [](app::Run& r) { r.company.NSZAML = true; }, "FORG", "+++++---+"},
      {"2012", [](app::Run& r) { r.MUEV = "2012"; }, "FORG", "++++++-++"},
      {"collector codes", [](app::Run& r) { r.company.MGI = true; }, "TORZS", "+++++++++"},
      {"units", [](app::Run& r) { r.company.EGYSES = true; }, "TORZS", "+++++++++"},
      {"none", [](app::Run&) {}, "TORZS", "+++++-+++"},
      {"currency", [](app::Run& r) { r.company.DEVES = true; }, "KONST", "+++++"},
      {"no currency", [](app::Run&) {}, "KONST", "++--+"},
      {"OSS", [](app::Run& r) { r.vars.Set("XOSSAFAFK", "4671    "); }, "AFA", "+++++++"},
      {"no OSS", [](app::Run& r) { r.vars.Set("XOSSAFAFK", "        "); }, "AFA", "+++++-+"},
      {"cost lists", [](app::Run& r) { r.company.EGYSZ = true; }, "EGYKIM", "+++--+"},
      {"cost lists yr", [](app::Run& r) { r.company.EGYSZ = r.company.MSZAMOS = true; }, "EGYKIM", "++++-+"},
      {"2019", [](app::Run& r) { r.MUEV = "2019"; }, "EGYEB", "++-+"},
      {"separator", [](app::Run&) {}, "KONYV", "+-++"},
      {"old statements", [](app::Run& r) { r.settings.UJMERLS = false; }, "BESZ", "++-+"},
  };
  for (const Case& c : cases) {
    app::Run run;
    run.MUEV = "2022";
    run.EV = "22";
    c.set(run);
    BuiltMenu m = BuildMenu(run, c.menu);
    std::string got;
    for (const MenuItem& i : m.items) got += i.enabled ? '+' : '-';
    EXPECT_EQ(got, c.enabled) << c.what;
  }
  // Texts with the run's values.
  app::Run run;
  run.MUEV = "2015";
  run.EV = "15";
  run.KEV = "16";
  run.GYNV = H("Egység");
  EXPECT_EQ(BuildMenu(run, "BESZ").items[2].text, H(" 3  16EB-02 XML       "));
  EXPECT_EQ(BuildMenu(run, "TORZS").items[5].text, H(" 6  Egységkódok       \x10"));
  EXPECT_EQ(BuildMenu(run, "FORG").items[6].text, H(" 7  1565 áfa bevallás   \x10"));
  EXPECT_EQ(BuildMenu(run, "FORG").items[6].hint, H("1565, 15A60 áfa hó szerint"));
  run.MUEV = "2016";
  EXPECT_EQ(BuildMenu(run, "BESZ").items[2].text, H(" 3  OBR .XML          "));
  EXPECT_EQ(BuildMenu(run, "KONYV").items[1].text, Replicate("\xC4", 33));
}

TEST_F(MenuLoopTest, FieldCountsOfTheVoucherForm) {
  struct Case {
    const char* what;
    std::function<void(app::Run&)> set;
    int FOKMES, VFOKME;
  } cases[] = {
      {"plain 2022", [](app::Run&) {}, 9, 23},
      {"no invoices 2019", [](app::Run& r) { r.company.NSZAML = true; r.MUEV = "2019"; }, 6, 21},
      {"2013 invoices", [](app::Run& r) { r.MUEV = "2013"; }, 8, 23},
      {"everything", [](app::Run& r) {
         r.company.PBIZ = r.company.EGYSES = r.company.MGI = r.company.DEVES = true;
         r.settings.KRDHK = "I";
         r.vars.Set("XRBS", "I");
       }, 12, 30},
  };
  for (const Case& c : cases) {
    app::Run run;
    run.MUEV = "2022";
    c.set(run);
    ComputeFormFieldCounts(run);
    EXPECT_EQ(run.FOKMES, c.FOKMES) << c.what;
    EXPECT_EQ(run.VFOKME, c.VFOKME) << c.what;
  }
}

}  // namespace
}  // namespace zv::app
