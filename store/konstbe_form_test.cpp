// The company-constants form (app/konstbe.h) on tables made with the
// catalogue's real layouts, which is why it is tested here.
#include "app/konstbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/run.h"
#include "app/value_lists.h"
#include "store/catalog.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "ui/toolkit.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::MatchesGolden;
using testing::NoWait;
using testing::ScreenWhenWaiting;
using xbase::Type;
using xbase::Value;

using Fields = std::vector<std::pair<std::string, Value>>;

// Fixture that runs the constants form inside a temporary directory, which is also the working
// directory and drive C. It sets a 2026 run state, opens a three-account chart of accounts in area
// 1, and writes a one-record konst26.dbf. Keys go to the headless console; results are read back
// from the screen, the file on disk, the run's variables and its settings.
class KonstbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless console must be installed before the page keys are bound to the run's screen,
    // and before any test feeds keys or reads screens through backend_.
    backend_ = InstallHeadlessConsole();
    BindPageKeys(run_.screen);  // as the program binds them at start-up
    // The previous working directory is saved so TearDown can return to it; relative file names
    // then resolve inside dir_.
    before_ = fs::current_path();
    fs::current_path(dir_.path());
    run_.paths.SetDrive('C', dir_.path());
    run_.MUEV = "2026";
    run_.EV = "26";
    run_.ELEV = "2025";
    run_.HO = "05";
    run_.CN = "Minta Kft.";
    // The picture templates come from MUEV, so this line must follow the assignment of MUEV above.
    run_.pictures = PictureTemplates::ForYear(run_.MUEV);
    run_.settings.VALUTAS = true;
    run_.table.AKTNEV = "Konstansok";
    TOMBOK(run_);
    // The chart of accounts, in its work area.
    auto chart = xbase::Table::Create(dir_ / "fkszam26.dbf", {{"FOKSZAM", Type::kChar, 8}, {"FOKNEV", Type::kChar, 50}});
    ASSERT_TRUE(chart.ok());
    // Accounts 466 and 467 are the stored VIAFA and BFAFA values, so the form's account checks
    // accept them. 5811 is the existing account that the later tests type in.
    for (const char* account : {"466", "467", "5811"}) {
      ASSERT_TRUE((*chart)->Append().ok());
      ASSERT_TRUE((*chart)->Put("FOKSZAM", Value(std::string(account))).ok());
    }
    ASSERT_TRUE((*chart)->Close().ok());
    // The chart stays open in area 1 under the alias fkszam; the saving test expects area 1 to be
    // selected again after the form ends.
    ASSERT_TRUE(run_.ws->Select(1).ok());
    ASSERT_TRUE(run_.ws->Use(dir_ / "fkszam26.dbf", "fkszam", {}).ok());
    // Only these fields are filled; AGYAK and the other fields stay blank. The Esc and lock tests
    // rely on that when they expect an empty AGYAK and AFABEVS false.
    MakeKonst({{"BFAFA", Value("467")},
               {"VIAFA", Value("466")},
               {"VFKH", Value::Int(5)},
               {"DVZ1", Value("EUR")},
               {"CNEVR", Value(H("\"Minta\" Kft."))},
               {"CNEVT", Value(H("Minta Kereskedelmi és Szolgáltató Kft."))},
               {"ADOSZAM", Value("12345678213")},
               {"VEZNEV", Value(H("Kovács"))},
               {"VEZUNEV1", Value(H("Éva"))}});
  }
  void TearDown() override {
    // A close error is ignored so that the working directory is always restored.
    run_.ws->CloseAll().IgnoreError();
    fs::current_path(before_);
  }

  // Creates konst26.dbf with the catalogue's 2026 layout (both switches off) and one appended
  // record holding the given fields. The page-one test calls it again for each case, so every case
  // starts from this record.
  void MakeKonst(const Fields& fields) {
    auto layout = store::Layout("konst", {2026, false, false});
    ASSERT_TRUE(layout.ok());
    auto t = xbase::Table::Create(dir_ / "konst26.dbf", *layout);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Append().ok());
    for (const auto& [name, value] : fields) ASSERT_TRUE((*t)->Put(name, value).ok()) << name;
    ASSERT_TRUE((*t)->Close().ok());
  }
  // Reads record 1 read-only; a failed open or read gives "?", so the expectation fails instead of
  // the test crashing.
  Value OnDisk(std::string_view field) {
    auto t = xbase::Table::Open(dir_ / "konst26.dbf", {.read_only = true});
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return Value("?");
    EXPECT_TRUE((*t)->Go(1).ok());
    return (*t)->Get(field).value_or(Value("?"));
  }
  // Character fields come back padded to their width; the padding is trimmed so they compare with
  // plain text.
  std::string DiskText(std::string_view field) { return RTrim(OnDisk(field).str()); }

  // A script that does not parse fails the test and feeds no keys.
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  // Runs the form over the keys; it must end with them.
  void RunAll(const std::string& script) {
    Keys(script);
    KONSTBE(run_, &no_wait_);
    EXPECT_EQ(backend_->KeysLeft(), 0u) << script;
  }
  // Returns the screen shown when the form waits for a key after the script has run out; the
  // callers assert it is not null.
  const Screen* WaitingAfter(const std::string& script) {
    Keys(script);
    return ScreenWhenWaiting(backend_, [&] { KONSTBE(run_, &no_wait_); });
  }
  // A missing or non-character variable gives "?", which keeps it apart from an empty text value.
  std::string Var(const char* name) {
    const Value* v = run_.vars.Find(name);
    return v != nullptr && v->is_char() ? RTrim(v->str()) : "?";
  }

  // Declared before run_, so the directory outlives the run state during destruction.
  testing::TempDir dir_;
  fs::path before_;
  app::Run run_;
  NoWait no_wait_;
  // Set in SetUp; it receives the fed keys and reports how many are left.
  HeadlessBackend* backend_ = nullptr;
};

// The four pages as the action bar shows them; the bar offers the pages
// there are.
TEST_F(KonstbeTest, FourPagesWithTheirLabelsAndValues) {
  // keys leads from page 1 to the page, golden names the stored screen, and bar is the expected
  // row 24. For example, "Right Enter" picks "Következő kép" on page 1; on page 2 two Rights pass
  // "Előző kép".
  struct Case {
    const char* keys;
    const char* golden;
    const char* bar;
  } cases[] = {
      {"", "konst_page1", " Javít   Következő kép   Tovább "},
      {"Right Enter", "konst_page2", " Javít   Előző kép   Következő kép   Tovább "},
      {"Right Enter Right Right Enter", "konst_page3", " Javít   Előző kép   Következő kép   Tovább "},
      {"Right Enter Right Right Enter Right Right Enter", "konst_page4", " Javít   Előző kép   Tovább "},
  };
  // The form works in area 8. A run that stopped waiting leaves that area open and keys queued, so
  // both are cleared and each case starts like the first.
  for (const Case& c : cases) {
    const Screen* shown = WaitingAfter(c.keys);
    ASSERT_NE(shown, nullptr) << c.golden;
    EXPECT_TRUE(MatchesGolden(c.golden, *shown));
    EXPECT_EQ(RTrim(shown->RowText(24)), RTrim(H(c.bar))) << c.golden;
    Console::Get().ClearKeys();
    run_.ws->CloseArea(8).IgnoreError();
  }
}

TEST_F(KonstbeTest, PageThreeNamesTheObrFileAndDefaultsTheStatementDates) {
  const Screen* shown = WaitingAfter("Right Enter Right Right Enter");
  ASSERT_NE(shown, nullptr);
  // The name comes from the company name and the year. As the last line checks, outer spaces are
  // trimmed, inner spaces become underscores and quotes and dots are dropped: "  Kis és Nagy
  // \"Bt.\"  " with 2025 gives "Kis_és_Nagy_Bt_2025.obr".
  EXPECT_EQ(RTrim(shown->RowText(16).substr(17, 30)), "Minta_Kft_2026.obr");
  // A calendar business year: the statement dates of the year.
  EXPECT_EQ(shown->RowText(5).substr(20, 10), "2026.12.31");
  // Columns 49 and 60 hold the start and end of the business year, here the calendar year 2026.
  EXPECT_EQ(shown->RowText(5).substr(49, 10), "2026.01.01");
  EXPECT_EQ(shown->RowText(5).substr(60, 10), "2026.12.31");
  EXPECT_EQ(ObrFileName(H("  Kis és Nagy \"Bt.\"  "), "2025"), H("Kis_és_Nagy_Bt_2025.obr"));
}

// The company switches and the business year choose rows and fields.
TEST_F(KonstbeTest, SwitchesAndYearsChooseTheRows) {
  // Forty blanks after a label show that the rest of the row, where another field would stand, is
  // empty.
  const std::string blanks(40, ' ');
  struct Case {
    const char* what;
    bool EGYSZ, ELKTGN;
    const char* MUEV;
    const char* keys;  // to the page
    int row;
    std::string begins;  // the row begins with this (UTF-8)
  } cases[] = {
      {"cost types", false, false, "2026", "", 3, "│ Átvezetési fk.szám költségnem:    "},
      {"cost centres", false, true, "2026", "", 1, "┌─Elsödleges 5──"},
      {"cost centres and bearers", false, true, "2026", "", 3,
       "│ Átvezetési fk.szám költséghely:                      ktg.viselö:"},
      {"simplified", true, false, "2026", "", 3, "│ Egyszerűsített (nincs 6-7)" + blanks},
      {"before 2015", false, false, "2014", "", 9,
       "│ áfa bev. évközi indulás hó:                 áfa bev. göngyölített ker.:"},
      {"from 2015", false, false, "2015", "", 9, "│ áfa bev. évközi indulás hó:" + blanks},
      {"no statement of 2016 before 2016", false, false, "2015", "Right Enter Right Right Enter", 9, "│" + blanks},
      {"no given names before 2016", false, false, "2015", "Right Enter Right Right Enter Right Right Enter", 2,
       "│ Beszámoló" + blanks},
  };
  // The switches and the year are set before each run, because they decide which rows the form
  // draws.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_.company.EGYSZ = c.EGYSZ;
    run_.company.ELKTGN = c.ELKTGN;
    run_.MUEV = c.MUEV;
    const Screen* shown = WaitingAfter(c.keys);
    ASSERT_NE(shown, nullptr);
    const std::string begins = H(c.begins);
    EXPECT_EQ(shown->RowText(c.row).substr(0, begins.size()), begins);
    Console::Get().ClearKeys();
    run_.ws->CloseArea(8).IgnoreError();
  }
}

// Page 1 fields in their order, for moving with Down.
constexpr int kAgyak = 7;  // XKTGVE1 XHH XBFAFA XVIAFA XAFASZ1-3 come first
// Position of XDVZ2 among page 1 fields, counted in Downs: 29 reaches XDVZ1 and 31 reaches XDVZ3.
constexpr int kDvz2 = 30;

// The trailing space lets the result be joined to the next keys; for example, Downs(7) is "Down*7
// " and Downs(0) adds nothing.
std::string Downs(int n) { return n == 0 ? "" : "Down*" + std::to_string(n) + " "; }

// The checks of page 1.  A refused value keeps the cursor in its field;
// the keys that correct it then go on as usual.
TEST_F(KonstbeTest, PageOneChecksRefuseBadValues) {
  struct Case {
    const char* what;
    Fields record;          // changes to the record before the form opens
    std::string keys;       // after "Javít"
    const char* waits_in;   // the field the form is held in after them
    std::string fix;        // then these keys, PgDn and "Tovább"
    const char* field;
    const char* stored;
  } cases[] = {
      {"\"N\" in the return rows with a VAT-return frequency", {}, Downs(kAgyak) + "\"H\" \"N\"", "XRBS", "\"I\"",
       "RBS", "I"},
      {"without a frequency \"N\" is taken", {}, Downs(kAgyak + 1) + "\"N\"", nullptr, "", "RBS", "N"},
      {"a frequency outside its list", {}, Downs(kAgyak) + "\"X\"", "XAGYAK", "\"E\"", "AGYAK", "E"},
      {"the third currency without the second", {}, Downs(kDvz2) + "Down \"GBP\"", "XDVZ3", "Up \"USD\" Down",
       "DVZ3", "GBP"},
      {"emptying the second currency leaves the third",
       {{"DVZ2", Value("USD")}, {"DVZ3", Value("GBP")}},
       Downs(kDvz2) + "Ctrl+Y Down Down", "XDVZ3", "Up \"CHF\" Down", "DVZ3", "GBP"},
      {"a currency outside its list", {}, Downs(kDvz2 - 1) + "\"HUF\"", "XDVZ1", "Home \"CHF\"", "DVZ1", "CHF"},
      {"cost class digit \" \" or 8", {}, Downs(1) + "\"5\"", "XHH", "\"8\"", "HH", "8"},
      {"customer account length 3 to 8", {}, Downs(25) + "\"9\"", "XVFKH", "Backspace \"6\"", "VFKH", "6"},
      {"invoice number positions below 24", {}, Downs(19) + "\"24\"", "XBP1", "Backspace Backspace \"23\"", "BP1",
       "23"},
      {"month of the first return", {}, Downs(10) + "\"13\"", "XBIHO", "Home \"04\"", "BIHO", "04"},
      {"first month of a shifted business year", {}, Downs(17) + "\"08\"", "XEUEK", "Home \"07\"", "EUEK", "07"},
  };
  // Each case rewrites the record, so a value stored by the previous case cannot leak into this
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeKonst({{"BFAFA", Value("467")}, {"VFKH", Value::Int(5)}, {"DVZ1", Value("EUR")}});
    // Changes beyond the base record are written through an exclusive open, after MakeKonst has
    // closed the file.
    if (!c.record.empty()) {
      auto t = xbase::Table::Open(dir_ / "konst26.dbf", {.exclusive = true});
      ASSERT_TRUE(t.ok());
      ASSERT_TRUE((*t)->Go(1).ok());
      for (const auto& [name, value] : c.record) ASSERT_TRUE((*t)->Put(name, value).ok());
      ASSERT_TRUE((*t)->Close().ok());
    }
    // With the bad keys alone, the form is still held in the refused field when the keys run out.
    // The KeysExhausted message names that screen, for example "KONSTBE XRBS".
    if (c.waits_in != nullptr) {
      Keys("Enter " + c.keys);
      std::string waiting;
      try {
        KONSTBE(run_, &no_wait_);
      } catch (const KeysExhausted& e) {
        waiting = e.what();
      }
      EXPECT_NE(waiting.find("screen \"KONSTBE " + std::string(c.waits_in) + "\""), std::string::npos)
          << waiting.substr(0, 120);
      Console::Get().ClearKeys();
      run_.ws->CloseArea(8).IgnoreError();
    }
    // The leading Enter picks "Javít"; after the fix, PgDn leaves the page and End Enter picks the
    // last item, "Tovább", which saves.
    RunAll("Enter " + c.keys + " " + c.fix + " PgDn End Enter");
    const Value v = OnDisk(c.field);
    // A numeric field is compared as its integer text; for example, VFKH stored as 6 gives "6".
    const std::string stored = v.is_numeric() ? std::to_string(v.num().ToInt()) : RTrim(v.str());
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(KonstbeTest, UnknownAccountIsRefusedWithItsMessage) {
  // XBFAFA: "999" is not in the chart; the message waits for a key.
  Keys("Enter Down Down Ctrl+Y \"999\" Enter");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { KONSTBE(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Nincs ilyen főkönyvi szám !"));
  Console::Get().ClearKeys();
  run_.ws->CloseArea(8).IgnoreError();
  // After the message an existing account is taken.
  RunAll("Enter Down Down Ctrl+Y \"999\" Enter Enter Home Ctrl+Y \"5811\" PgDn End Enter");
  EXPECT_EQ(DiskText("BFAFA"), "5811");
}

TEST_F(KonstbeTest, SavingWritesTheRecordDerivesTheSettingsAndSelectsTheChart) {
  // Page 1: the VAT-return frequency; page 2: the tax number.
  RunAll("Enter " + Downs(kAgyak) + "\"N\" PgDn Right Enter Enter Down*4 Ctrl+Y \"87654321242\" PgDn End Enter");
  EXPECT_EQ(DiskText("AGYAK"), "N");
  EXPECT_EQ(DiskText("ADOSZAM"), "87654321242");
  EXPECT_EQ(Var("XAGYAK"), "N");
  EXPECT_TRUE(run_.settings.AFABEVS);
  EXPECT_TRUE(run_.settings.FORDOS);
  // The company tax code is the first eight digits of the tax number: "87654321242" gives
  // "87654321".
  EXPECT_EQ(run_.settings.CEGADO, "87654321");
  // The dates of a calendar year were stored with the rest.
  EXPECT_EQ(OnDisk("MFNAP").date().ToDisplay(), "2026.12.31");
  EXPECT_EQ(run_.MUPD, "8");
  // After saving, the form has closed its area 8 and reselected the chart in area 1.
  EXPECT_EQ(run_.ws->Area(8), nullptr);
  EXPECT_EQ(run_.ws->selected(), 1);  // the chart of accounts
}

TEST_F(KonstbeTest, EscWhileEditingAbandonsTheWholeForm) {
  // A change on page 1, then Esc on page 2 and "Igen" in the box.
  RunAll("Enter " + Downs(kAgyak) + "\"H\" PgDn Right Enter Enter \"X\" Esc Enter");
  EXPECT_EQ(DiskText("AGYAK"), "");
  EXPECT_EQ(Var("XAGYAK"), "");
  EXPECT_FALSE(run_.settings.AFABEVS);
  EXPECT_EQ(run_.MUPD, "");
  EXPECT_EQ(run_.ws->Area(8), nullptr);
  // "Nem" in the box goes on editing.
  RunAll("Enter \"5811\" Esc Right Enter PgDn End Enter");
  EXPECT_EQ(DiskText("KTGVE1"), "5811");
}

TEST_F(KonstbeTest, RecordLockedElsewhereKeepsTheOldRecord) {
  // A second handle on the same file locks record 1, so the form's own lock on that record fails.
  auto other = xbase::Table::Open(dir_ / "konst26.dbf");
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE((*other)->Go(1).ok());
  ASSERT_TRUE((*other)->LockRecord(1).ok());
  run_.HALO = true;  // shared, as on the network
  Keys("Enter " + Downs(kAgyak) + "\"H\" PgDn End Enter");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { KONSTBE(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  // The form shows the lock message and keeps the old record: AGYAK stays empty on disk, in the
  // variables and in the settings.
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matatja!  Marad a régi!"));
  EXPECT_EQ(DiskText("AGYAK"), "");
  EXPECT_EQ(Var("XAGYAK"), "");
  EXPECT_FALSE(run_.settings.AFABEVS);
}

}  // namespace
}  // namespace zv::app
