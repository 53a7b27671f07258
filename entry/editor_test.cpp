#include "entry/editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

#include "app/operations.h"
#include "app/record_image.h"
#include "entry/accounts.h"
#include "entry/voucher_pending.h"
#include "store/catalog.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "entry/entry_test_support.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;
using testing::NoWait;
using testing::OtherWorkstation;
using testing::ScopedCwd;
using ::testing::HasSubstr;
using testing::H;
using xbase::Table;
using xbase::Value;

// A headless console that remembers, at every wait for a key, the name of
// the waiting screen and its message row (UTF-8).
struct Wait {
  std::string screen;
  std::string bottom;
};

class RecordingBackend : public ConsoleBackend {
 public:
  explicit RecordingBackend(std::vector<Wait>* waits) : waits_(waits) {}
  HeadlessBackend& inner() { return inner_; }
  Status Open(int rows, int cols) override { return inner_.Open(rows, cols); }
  void Close() override { inner_.Close(); }
  void Present(const Screen& screen) override {
    inner_.Present(screen);
    bottom_ = RTrim(Cp852ToUtf8(screen.RowText(screen.rows() - 1)));
  }
  std::optional<Key> ReadKey(int timeout_ms, std::string_view screen_name) override {
    if (timeout_ms < 0) waits_->push_back({std::string(screen_name), bottom_});
    return inner_.ReadKey(timeout_ms, screen_name);
  }
  void Beep(int hz, int ms) override { inner_.Beep(hz, ms); }

 private:
  HeadlessBackend inner_;
  std::vector<Wait>* waits_;
  std::string bottom_;
};

using testing::Record;

std::vector<Record> Records(const fs::path& path) { return testing::ReadRecords(path); }

std::string Text(const Record& r, const char* field) { return Cp852ToUtf8(r.at(field).str()); }

// The tables of a company year that the editor uses, in a directory.
void CreateYear(const fs::path& dir) {
  const store::LayoutContext lc{.year = 2026};
  for (const char* name : {"fkszam", "fkforw", "fkforg"}) {
    auto fields = store::Layout(name, lc);
    ASSERT_TRUE(fields.ok()) << name;
    auto created = Table::Create(dir / (std::string(name) + "26.dbf"), *fields);
    ASSERT_TRUE(created.ok()) << created.status().message();
    ASSERT_TRUE((*created)->Close().ok());
  }
}

// The work-file form the tests use: the fields the editor's rules read,
// with the account check on both account fields.  The last field notes
// every line the search shows.
class LineForm : public TableForm {
 public:
  LineForm(std::vector<std::string>* shown, std::function<void(Editor&)>* on_amount)
      : shown_(shown), on_amount_(on_amount) {}
  void Labels(Editor&) override {
    Console::Get().screen().Put(3, 2, H("Hónap:"), StdAttr("gr/n"));
  }
  void Fields(Editor& ed, Form& f) override {
    Image& im = ed.image();
    f.Text(3, 14, "XHONAP", im.Text("XHONAP"), "99");
    f.Text(4, 14, "XBIZSZAM", im.Text("XBIZSZAM")).Valid([](Form&, FormField& fld) { return JOBB(*fld.text()); });
    f.Text(5, 14, "XJELL", im.Text("XJELL"), "!");
    const int fokszam = static_cast<int>(f.size());
    f.Text(6, 14, "XFOKSZAM", im.Text("XFOKSZAM")).Valid([&ed, fokszam](Form&, FormField&) {
      return ed.FVANE("XFOKSZAM", fokszam);
    });
    const int ellenszla = static_cast<int>(f.size());
    f.Text(7, 14, "XELLENSZLA", im.Text("XELLENSZLA")).Valid([&ed, ellenszla](Form&, FormField&) {
      return ed.FVANE("XELLENSZLA", ellenszla);
    });
    f.Number(8, 14, "XERTEK", im.Number("XERTEK"), "", 14, 2).Valid([&ed, this](Form&, FormField&) {
      if (on_amount_ != nullptr && *on_amount_ && !ed.state().KERES) (*on_amount_)(ed);
      return true;
    });
    f.DateField(9, 14, "XDATUM", im.DateOf("XDATUM"));
    f.Text(10, 14, "XSZOVEG", im.Text("XSZOVEG")).Valid([&ed, this](Form&, FormField&) {
      const app::EntryState& st = ed.state();
      if (shown_ != nullptr && !st.KERES && !st.MODOS && !st.FELVITEL) {
        shown_->push_back(AllTrim(ed.image().TextOf("XSORSZ")));
      }
      return true;
    });
  }

 private:
  std::vector<std::string>* shown_;
  std::function<void(Editor&)>* on_amount_;
};

class AccountTestForm : public TableForm {
 public:
  void Labels(Editor&) override {}
  void Fields(Editor& ed, Form& f) override {
    Image& im = ed.image();
    f.Text(3, 17, "XFOKSZAM", im.Text("XFOKSZAM"), "99999999").Valid([](Form&, FormField& fld) {
      return LeftUpward() || !AllTrim(*fld.text()).empty();
    });
    f.Text(3, 28, "XFOKNEV", im.Text("XFOKNEV"));
    f.Text(10, 17, "XFKTIP", im.Text("XFKTIP"), "!");
  }
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateYear(tmp_.path());
    cwd_ = std::make_unique<ScopedCwd>(tmp_.path());
    auto backend = std::make_unique<RecordingBackend>(&waits_);
    backend_ = backend.get();
    ASSERT_TRUE(Console::Get().Install(std::move(backend), 25, 80).ok());
    run_.MUEV = "2026";
    run_.EV = "26";
    run_.HO = "05";
    run_.CN = "Minta Kft.";
    run_.KNBA = {"", "384,", "381,", "", "", "311,", "454,", "", "", ""};
    run_.settings.KBFAFA = "467";
    run_.settings.KVIAFA = "466";
    Accounts({{"311", "Vevők", ""}, {"384", "Bank", ""}, {"454", "Szállítók", ""}, {"466", "Előzetes áfa", ""},
              {"467", "Fizetendő áfa", ""}, {"5211", "Anyag", ""}, {"911", "Árbevétel", ""},
              {"319", "Összevont vevők", "O"}});
  }
  void TearDown() override { run_.ws->CloseAll().IgnoreError(); }

  void Open(bool shared = false) {
    ASSERT_TRUE(OpenYear(*run_.ws, tmp_.path(), false, true).ok());
    if (shared) {
      ASSERT_TRUE(run_.ws->CloseAll().ok());
      ASSERT_TRUE(OpenYear(*run_.ws, tmp_.path(), true, false).ok());
    }
    BindPageKeys(run_.screen);
    BindEntryKeys(run_);
  }
  fs::path Path(const std::string& base) const { return tmp_.path() / (base + "26.dbf"); }
  // The records of a table once the run has closed its tables.
  std::vector<Record> Stored(const std::string& base) {
    EXPECT_TRUE(run_.ws->CloseAll().ok());
    return Records(Path(base));
  }

  void Accounts(const std::vector<std::vector<std::string>>& rows, std::string_view TSORSZ = "") {
    auto t = Table::Open(Path("fkszam"), {.exclusive = true});
    ASSERT_TRUE(t.ok());
    for (const auto& row : rows) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put("FOKSZAM", row[0]).ok());
      ASSERT_TRUE((*t)->Put("FOKNEV", H(row[1])).ok());
      ASSERT_TRUE((*t)->Put("FKTIP", row[2]).ok());
      ASSERT_TRUE((*t)->Put("TSORSZ", std::string(TSORSZ)).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  // Lines: SORSZ, HONAP, BIZSZAM, SZOVEG (UTF-8).
  void Lines(const std::string& base, const std::vector<std::vector<std::string>>& rows) {
    auto t = Table::Open(Path(base), {.exclusive = true});
    ASSERT_TRUE(t.ok());
    for (const auto& row : rows) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put("SORSZ", PadLeft(row[0], 5)).ok());
      ASSERT_TRUE((*t)->Put("HONAP", row[1]).ok());
      ASSERT_TRUE((*t)->Put("BIZSZAM", PadLeft(row[2], 6)).ok());
      ASSERT_TRUE((*t)->Put("SZOVEG", H(row[3])).ok());
      ASSERT_TRUE((*t)->Put("FOKSZAM", "384").ok());
      ASSERT_TRUE((*t)->Put("ELLENSZLA", "311").ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
  }

  void UseTable(int ALLOMANY) {
    if (ALLOMANY == 1) {
      run_.table = {1, "fkszam", H("Főkönyvi számok"), "fokszam", "", ""};
    } else {
      run_.table = {2, "fkforw", "FORGALOM", "sorsz", "", ""};
    }
  }

  // Runs the editor with the user's keys; false when it waited for a key
  // the script does not have.
  bool Run(std::string_view keys, const std::function<void(Editor&)>& body) {
    auto parsed = ParseKeys(keys);
    EXPECT_TRUE(parsed.ok()) << keys;
    backend_->inner().Feed(*parsed);
    Editor ed(run_, ops_);
    ed.set_waiter(&no_wait_);
    ed.set_form_factory([this](app::Run&, int ALLOMANY) -> std::unique_ptr<TableForm> {
      if (ALLOMANY == 1) return std::make_unique<AccountTestForm>();
      return std::make_unique<LineForm>(&shown_, &on_amount_);
    });
    try {
      body(ed);
    } catch (const KeysExhausted& e) {
      exhausted_ = e.what();
      return false;
    }
    EXPECT_EQ(backend_->inner().KeysLeft(), 0u) << "keys left over";
    return true;
  }
  bool Felvitel(std::string_view keys) {
    UseTable(2);
    return Run(keys, [](Editor& ed) { ed.FELVITEL(); });
  }
  bool Kereses(std::string_view keys, int ALLOMANY = 2) {
    UseTable(ALLOMANY);
    return Run(keys, [](Editor& ed) { ed.KERESES(); });
  }

  // Whether some wait showed `text` (UTF-8) on the message row.
  bool Said(std::string_view text) const {
    return std::any_of(waits_.begin(), waits_.end(), [&](const Wait& w) { return w.bottom.find(text) != std::string::npos; });
  }
  // The waiting screens, in order, of the form fields of `alias`.
  std::vector<std::string> FieldWaits(std::string_view alias) const {
    std::vector<std::string> out;
    const std::string prefix = "form " + std::string(alias) + " ";
    for (const Wait& w : waits_) {
      if (StartsWith(w.screen, prefix)) out.push_back(w.screen.substr(prefix.size()));
    }
    return out;
  }

  testing::TempDir tmp_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::vector<Wait> waits_;
  RecordingBackend* backend_ = nullptr;
  app::Run run_;
  app::Operations ops_;
  NoWait no_wait_;
  std::vector<std::string> shown_;
  // Runs when the amount field is left (where the VAT split happens).
  std::function<void(Editor&)> on_amount_;
  std::string exhausted_;
};

// The keys of one voucher line on the test form after the month: voucher
// number, side, account, counter account, amount, date, text.
std::string LineKeys(const std::string& bizszam, const std::string& jell, const std::string& fokszam,
                     const std::string& ellenszla, const std::string& ertek, const std::string& szoveg) {
  return "\"" + bizszam + "\" Enter \"" + jell + "\" \"" + fokszam + "\" Enter \"" + ellenszla + "\" Enter \"" + ertek +
         "\" Enter \"20260510\" \"" + szoveg + "\" Enter";
}

TEST_F(EditorTest, EnteredLinesAreStoredAsTypedAndContinueThePostedNumbering) {
  Lines("fkforg", {{"122", "04", "9", "régi"}, {"123", "04", "10", "régi"}});
  Open();
  // Felvitel, month kept, the first line, "Jó" yes; "Bizonylat folytatása"
  // (highlighted) takes the header: only side, accounts and amount typed.
  ASSERT_TRUE(Felvitel("F Enter " + LineKeys("12", "T", "384", "311", "1500", "Vevő fizetett") + " I " +
                       "Enter Enter Enter \"K\" \"384\" Enter \"911\" Enter \"250\" Enter Enter Enter I "
                       "V"))
      << exhausted_;
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("SORSZ").str(), "  124");
  EXPECT_EQ(lines[1].at("SORSZ").str(), "  125");
  for (const Record& l : lines) {
    EXPECT_EQ(l.at("HONAP").str(), "05");
    EXPECT_EQ(l.at("BIZSZAM").str(), "    12");
    EXPECT_EQ(RTrim(Text(l, "SZOVEG")), "Vevő fizetett");
    EXPECT_EQ(l.at("DATUM").date(), *Date::FromYmd(2026, 5, 10));
  }
  EXPECT_EQ(RTrim(lines[0].at("FOKSZAM").str()), "384");
  EXPECT_EQ(RTrim(lines[0].at("ELLENSZLA").str()), "311");
  EXPECT_EQ(lines[0].at("JELL").str(), "T");
  EXPECT_EQ(lines[0].at("ERTEK").num(), Decimal::FromInt(1500));
  EXPECT_EQ(lines[1].at("JELL").str(), "K");
  EXPECT_EQ(RTrim(lines[1].at("ELLENSZLA").str()), "911");
  EXPECT_EQ(lines[1].at("ERTEK").num(), Decimal::FromInt(250));
  // F9 and F10 type the last line's accounts.
  EXPECT_EQ(run_.entry.F9, "384");
  EXPECT_EQ(run_.entry.F10, "911");
  EXPECT_FALSE(run_.entry.FELVITEL);
}

TEST_F(EditorTest, NoAtJoKeepsTheImageAndOffersModification) {
  Open();
  // "Nem" at "Jó": the menu offers " Módosítás " over the kept image.
  EXPECT_FALSE(Felvitel("F Enter " + LineKeys("7", "T", "384", "311", "1000", "Bank") + " N"));
  const Screen* shown = backend_->inner().last_presented();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("entry_modify_offer", *shown));
  EXPECT_TRUE(Stored("fkforw").empty());
}

TEST_F(EditorTest, ModificationAfterNoCorrectsTheSameLine) {
  Open();
  // Nem, Módosítás: through the fields to the amount, 1200 instead of 1000.
  ASSERT_TRUE(Felvitel("F Enter " + LineKeys("7", "T", "384", "311", "1000", "Bank") +
                       " N M Enter Enter Enter Enter Enter \"1200\" Enter Enter Enter I V"))
      << exhausted_;
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("ERTEK").num(), Decimal::FromInt(1200));
  EXPECT_EQ(lines[0].at("BIZSZAM").str(), "     7");
  // No posted lines yet: the numbering starts at 1.
  EXPECT_EQ(lines[0].at("SORSZ").str(), "    1");
}

TEST_F(EditorTest, PostedLinesMissingGiveTheFallbackNumberWithItsMessage) {
  fs::remove(Path("fkforg"));
  Open();
  ASSERT_TRUE(Felvitel("F Enter Enter " + LineKeys("7", "T", "384", "311", "1000", "Bank") + " I Enter V"))
      << exhausted_;
  EXPECT_TRUE(Said("Más matatja!  fkforg26.dbf Nem jó a sorszám"));
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("SORSZ").str(), "77777");
}

TEST_F(EditorTest, LocksHeldElsewhereLeaveTheWorkFileAsItWas) {
  Lines("fkforw", {{"1", "05", "12", "Bank"}});
  Open(/*shared=*/true);
  {
    // The whole work file locked: the new line is not stored.
    OtherWorkstation other(Path("fkforw"), OtherWorkstation::Hold::kTableLock);
    ASSERT_TRUE(other.holding());
    ASSERT_TRUE(Felvitel("F Enter " + LineKeys("7", "T", "384", "311", "1000", "Új") + " I Enter V")) << exhausted_;
  }
  EXPECT_TRUE(Said("Más matatja!  Nem tárolódott!"));
  {
    // The line locked: neither the modification nor the deletion happens.
    OtherWorkstation other(Path("fkforw"), OtherWorkstation::Hold::kRecordLock, 1);
    ASSERT_TRUE(other.holding());
    ASSERT_TRUE(Kereses("K Enter*8 M Enter*7 Ctrl+Y \"Más\" Enter I Enter T I Enter V V")) << exhausted_;
  }
  EXPECT_TRUE(Said("Más matatja!  Marad a régi!"));
  EXPECT_TRUE(Said("Más matat itt!"));
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(RTrim(Text(lines[0], "SZOVEG")), "Bank");
}

// With the items table switched on, a stored line goes straight back to the
// entry menu while the items table is not built: no key is spent on a stop
// that would show nothing.
TEST_F(EditorTest, ItemsTableStopAfterAStoredLineOnlyOnceTheTableIsBuilt) {
  run_.settings.KBTMJ = "I";
  Open();
  const bool built = pending::ItemsTableBuilt();
  ASSERT_TRUE(Felvitel("F Enter " + LineKeys("7", "T", "384", "311", "1000", "Bank") + " I" +
                       (built ? " Enter" : "") + " V"))
      << exhausted_;
  const long at_stop = std::count_if(waits_.begin(), waits_.end(),
                                     [](const Wait& w) { return w.screen.find("BIZTETKI") != std::string::npos; });
  EXPECT_EQ(at_stop, built ? 1 : 0);
  EXPECT_EQ(Stored("fkforw").size(), 1u);
}

TEST_F(EditorTest, EscAsksBeforeLeavingTheForm) {
  Open();
  // Esc, "Nem": editing goes on; Esc, "Igen": the entry ends, nothing stored.
  ASSERT_TRUE(Felvitel("F Enter \"12\" Esc Right Enter Enter \"T\" Esc Enter")) << exhausted_;
  int boxes = 0;
  for (size_t i = 0; i < waits_.size(); ++i) boxes += waits_[i].screen == "KIKI" && (i == 0 || waits_[i - 1].screen != "KIKI");
  EXPECT_EQ(boxes, 2);
  EXPECT_TRUE(Stored("fkforw").empty());
  EXPECT_FALSE(run_.entry.FELVITEL);
}

TEST_F(EditorTest, ContinuedInvoiceAfterASplitOffersTheVatLine) {
  Open();
  // The amount of the first line is split as the gross/net split leaves
  // it: a supplier invoice, the VAT amount waiting for the next line.
  bool split = false;
  on_amount_ = [&split](Editor& ed) {
    if (split) return;
    split = true;
    ed.image().Set("XSZT", Value("S "));
    ed.state().AFATETEL = true;
    ed.state().WERTEK = Decimal::FromInt(270);
  };
  ASSERT_TRUE(Felvitel("F Enter " + LineKeys("5", "K", "454", "5211", "1000", "Anyag") + " I " +
                       "B Enter Enter Enter Enter Enter Enter Enter Enter I V"))
      << exhausted_;
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 2u);
  // The supplier account stays, the counter account is the deductible VAT
  // account, the amount is the VAT.
  EXPECT_EQ(RTrim(lines[1].at("FOKSZAM").str()), "454");
  EXPECT_EQ(RTrim(lines[1].at("ELLENSZLA").str()), "466");
  EXPECT_EQ(lines[1].at("ERTEK").num(), Decimal::FromInt(270));
  EXPECT_EQ(lines[1].at("JELL").str(), "K");
  EXPECT_EQ(lines[1].at("SZT").str(), "S ");
  EXPECT_TRUE(run_.entry.WERTEK.IsZero());
}

TEST(CarryOverTest, RulesOfTheNextLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Value>> line;
    bool split;
    const char* ZFOKSZAM;
    const char* ZELLENSZLA;
    const char* ZAFAKULCS;
  };
  const std::vector<Case> cases = {
      {"supplier invoice split",
       {{"XSZT", "S "}, {"XFOKSZAM", "454     "}, {"XELLENSZLA", "5211    "}, {"XAFAKULCS", "27"}},
       true, "454     ", "466", "27"},
      {"customer invoice, partner on the counter side, split",
       {{"XSZT", "V "}, {"XFOKSZAM", "911     "}, {"XELLENSZLA", "311     "}, {"XAFAKULCS", "27"}},
       true, "467", "311     ", "27"},
      {"invoice not split keeps only the partner",
       {{"XSZT", "V "}, {"XFOKSZAM", "311     "}, {"XELLENSZLA", "911     "}, {"XAFAKULCS", "27"}},
       false, "311     ", "", "  "},
      {"split with a zero VAT code keeps no VAT code",
       {{"XSZT", "S "}, {"XFOKSZAM", "454     "}, {"XELLENSZLA", "5211    "}, {"XAFAKULCS", "0 "}},
       true, "454     ", "466", "  "},
      {"no invoice: nothing carried",
       {{"XSZT", "  "}, {"XFOKSZAM", "384     "}, {"XELLENSZLA", "311     "}, {"XAFAKULCS", "27"}},
       true, "", "", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::Run run;
    run.KNBA = {"", "384,", "381,", "", "", "311,", "454,", "", "", ""};
    run.settings.KBFAFA = "467";
    run.settings.KVIAFA = "466";
    run.entry.AFATETEL = c.split;
    run.entry.WERTEK = Decimal::FromInt(c.split ? 270 : 0);
    for (const auto& [name, value] : c.line) run.vars.Set(name, value);
    run.vars.Set("XVON", Value(" "));
    run.vars.Set("XERTEK", Value(Decimal::FromInt(1000)));
    EXPECT_FALSE(CarryOver(run, run.vars));
    EXPECT_EQ(run.entry.ZFOKSZAM, c.ZFOKSZAM);
    EXPECT_EQ(run.entry.ZELLENSZLA, c.ZELLENSZLA);
    EXPECT_EQ(run.entry.ZAFAKULCS, c.ZAFAKULCS);
    EXPECT_EQ(run.entry.ZERTEK, Decimal::FromInt(c.split ? 270 : 0));
    EXPECT_FALSE(run.entry.AFATETEL);
    EXPECT_TRUE(run.entry.WERTEK.IsZero());
  }
}

TEST(CarryOverTest, ConsolidationTallyAndPartnerNames) {
  app::Run run;
  run.vars.SetList("KVSZNEV", {PadRight("Alfa Kft.", 40) + PadRight("12345678", 14)});
  auto line = [&](const char* VON, const char* JELL, int ertek, const char* VSZNEV) {
    run.vars.Set("XFOKSZAM", Value("384     "));
    run.vars.Set("XELLENSZLA", Value("311     "));
    run.vars.Set("XVON", Value(VON));
    run.vars.Set("XJELL", Value(JELL));
    run.vars.Set("XERTEK", Value(Decimal::FromInt(ertek)));
    run.vars.Set("XVSZNEV", Value(PadRight(VSZNEV, 40)));
    return CarryOver(run, run.vars);
  };
  // Mark "F": the account itself, debited by "T" and credited by "K".
  EXPECT_FALSE(line("F", "T", 100, "Alfa Kft."));
  EXPECT_EQ(run.entry.XXFK, "384     ");
  EXPECT_EQ(run.entry.ZFOKSZAM, "384     ");
  EXPECT_EQ(run.entry.ZVON, "F");
  EXPECT_FALSE(line("F", "K", 30, ""));
  EXPECT_EQ(run.entry.XXT, Decimal::FromInt(100));
  EXPECT_EQ(run.entry.XXK, Decimal::FromInt(30));
  // Mark "E": the counter account, which "T" credits.
  EXPECT_TRUE(line("E", "T", 5, "Alfa"));  // a shorter name is a new one
  EXPECT_EQ(run.entry.XXFK, "311     ");
  EXPECT_EQ(run.entry.ZELLENSZLA, "311     ");
  EXPECT_EQ(run.entry.XXK, Decimal::FromInt(35));
  EXPECT_EQ(run.entry.F9, "384");
  EXPECT_EQ(run.entry.F10, "311");
}

// ---------------------------------------------------------------------------
// Search

class SearchTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Lines("fkforw", {{"1", "04", "12", "Bank április"},
                     {"2", "05", "12", "Bank jóváírás"},
                     {"3", "05", "112", "bankköltség"},
                     {"4", "05", "120", "Pénztár"},
                     {"5", "05", "12", "Utalás"}});
    Open();
  }
};

TEST_F(SearchTest, CriteriaFindTheMatchingLinesOfTheMonth) {
  struct Case {
    const char* name;
    std::string criteria;  // keys typed into the criteria form after the month
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"month only", "Enter*7", {"2", "3", "4", "5"}},
      {"voucher number 12 right-aligned", "\"12\" Enter*7", {"2", "5"}},
      {"text prefix, any case", "Enter*6 \"BANK\" Enter", {"2", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    waits_.clear();
    // Keresés, the month kept, the criteria; then Következő until the end.
    std::string keys = "K Enter " + c.criteria;
    for (size_t i = 0; i < c.shown.size(); ++i) keys += " K";
    keys += " Enter V V";
    ASSERT_TRUE(Kereses(keys)) << exhausted_;
    // The last line stays on the screen after the message.
    std::vector<std::string> expected = c.shown;
    expected.push_back(c.shown.back());
    EXPECT_EQ(shown_, expected);
    EXPECT_TRUE(Said("Nincs több ilyen következő rekord!"));
  }
}

// The consolidation tally on row 16 is written with the decimal comma of
// every amount on the screen, by the editor as by the amount field.
TEST_F(SearchTest, TallyRowUsesTheDecimalComma) {
  run_.entry.XXFK = "384     ";
  run_.entry.XXT = Decimal::FromUnits(123450, 2);
  run_.entry.XXK = Decimal::FromUnits(-50, 2);
  ASSERT_TRUE(Kereses("V")) << exhausted_;
  const Screen* shown = backend_->inner().last_presented();
  ASSERT_NE(shown, nullptr);
  // As the amount field writes it (voucher_form_test).
  EXPECT_EQ(shown->RowText(16).substr(36, 43), " 384      T       1234,50  K         -0,50 ");
}

TEST_F(SearchTest, PagingEndsAndMissesSayWhy) {
  // Előző on the first line found; a text nobody wrote.
  ASSERT_TRUE(Kereses("K Enter Enter*7 E Enter V K Enter*7 \"Nincs\" Enter Enter V")) << exhausted_;
  EXPECT_EQ(shown_, (std::vector<std::string>{"2", "2"}));
  EXPECT_TRUE(Said("Nincs több ilyen előző rekord!"));
  EXPECT_TRUE(Said("Nincs ilyen rekord ebben a hónapban !"));
}

TEST_F(SearchTest, VoucherNumberParameterOpensTheFirstLineForModification) {
  UseTable(2);
  // Straight into the modification of line 2: the text changed.
  ASSERT_TRUE(Run("Enter*7 Ctrl+Y \"Javítva\" Enter I V", [](Editor& ed) { ed.KERESES("12"); })) << exhausted_;
  auto lines = Stored("fkforw");
  EXPECT_EQ(RTrim(Text(lines[1], "SZOVEG")), "Javítva");
  EXPECT_EQ(RTrim(Text(lines[4], "SZOVEG")), "Utalás");
}

TEST_F(SearchTest, DeletedLineIsGoneAndTheNextOneIsShown) {
  // Find voucher 112, delete it (Igen), then back out.
  ASSERT_TRUE(Kereses("K Enter \"112\" Enter*7 T I V V")) << exhausted_;
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 4u);
  for (const Record& l : lines) EXPECT_NE(AllTrim(l.at("SORSZ").str()), "3");
  // Shown: the found line, then the one that took its place.
  EXPECT_EQ(shown_, (std::vector<std::string>{"3", "4"}));
  // Packed at once on a single workstation.
  auto t = Table::Open(Path("fkforw"), {.read_only = true});
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->RecCount(), 4u);
}

TEST_F(SearchTest, AccountsWithPostingsAreNeverDeletedAndWarnOnModification) {
  run_.ws->CloseAll().IgnoreError();
  Accounts({{"38401", "Alszámla", ""}}, "   12");
  Open();
  // 38401 has postings: deletion answered "Igen" keeps it; modification warns
  // and stores.  Then 5211 (no postings) is deleted.
  ASSERT_TRUE(Kereses("K \"38401\" Enter Enter Enter T Left Enter M Enter Ctrl+Y \"Alszámla új\" Enter Enter Enter I V "
                      "K \"5211\" Enter Enter Enter T Left Enter V V",
                      1))
      << exhausted_;
  EXPECT_TRUE(Said("Ezt már nem célszerű módosítani!!!"));
  const Value* UPDAT = run_.vars.Find("UPDAT");
  ASSERT_NE(UPDAT, nullptr);
  EXPECT_TRUE(UPDAT->logical());
  std::map<std::string, std::string> names;
  for (const Record& r : Stored("fkszam")) names[AllTrim(r.at("FOKSZAM").str())] = RTrim(Text(r, "FOKNEV"));
  EXPECT_EQ(names.count("5211"), 0u);
  ASSERT_EQ(names.count("38401"), 1u);
  EXPECT_EQ(names["38401"], "Alszámla új");
}

// A deleted account leaves the account lists and the customer list when the
// search of the chart ends: on a single workstation, which packs at once,
// and on a network, where the record is only marked.
TEST_F(EditorTest, DeletedAccountLeavesTheListsWhenTheSearchEnds) {
  auto listed = [this](const char* list) {
    const std::vector<std::string>* l = run_.vars.FindList(list);
    EXPECT_NE(l, nullptr) << list;
    return l != nullptr && std::any_of(l->begin(), l->end(), [](const std::string& e) {
             return e.find("31101") != std::string::npos;
           });
  };
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "network" : "single workstation");
    run_.ws->CloseAll().IgnoreError();
    Accounts({{"31101", "Alfa Kft.", ""}});
    Open(shared);
    run_.HALO = shared;
    ASSERT_TRUE(FOKSZAMBE(run_).ok());
    ASSERT_TRUE(listed("KFOKSZAM"));
    ASSERT_TRUE(listed("KVABC"));

    ops_ = app::BuiltInOperations();
    ops_.Register("FOKSZAMBE", [](app::Run& run, app::Operations&, std::string_view) {
      FOKSZAMBE(run).IgnoreError();
      return true;
    });
    UseTable(1);
    // Find 31101, delete it ("Igen"), leave the record and the search.
    ASSERT_TRUE(Run("K \"31101\" Enter Enter Enter T Left Enter V V", [this](Editor& ed) {
      ops_.Register("KERESES", [&ed](app::Run&, app::Operations&, std::string_view) { return ed.KERESES(); });
      ops_.Call(run_, "TABLA_KERESES");
    })) << exhausted_;
    EXPECT_FALSE(listed("KFOKSZAM"));
    EXPECT_FALSE(listed("KVABC"));
  }
}

// ---------------------------------------------------------------------------
// The account check

TEST_F(EditorTest, MissingAccountIsCreatedAndEditingResumesAtItsField) {
  Open();
  // 3811 does not exist: "Igen" to the new entry, its name typed, stored,
  // back to the menu's "Vissza"; the voucher form goes on at the account.
  ASSERT_TRUE(Felvitel("F Enter \"8\" Enter \"T\" \"3811\" Enter Left Enter Enter \"Pénzforgalmi bank\" Enter Enter I "
                       "Enter Enter \"311\" Enter \"99\" Enter Enter Enter I V"))
      << exhausted_;
  std::map<std::string, std::string> names;
  for (const Record& r : Stored("fkszam")) names[AllTrim(r.at("FOKSZAM").str())] = RTrim(Text(r, "FOKNEV"));
  EXPECT_EQ(names["3811"], "Pénzforgalmi bank");
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("BIZSZAM").str(), "     8");
  EXPECT_EQ(lines[0].at("JELL").str(), "T");
  EXPECT_EQ(RTrim(lines[0].at("FOKSZAM").str()), "3811");
  EXPECT_EQ(lines[0].at("ERTEK").num(), Decimal::FromInt(99));
  // After the account form the voucher form came back on the account
  // field, and the month was never edited again.
  auto last_account_wait = std::find_if(waits_.rbegin(), waits_.rend(), [](const Wait& w) {
    return StartsWith(w.screen, "form fkszam ");
  });
  ASSERT_NE(last_account_wait, waits_.rend());
  auto next_line_wait = std::find_if(last_account_wait.base(), waits_.end(), [](const Wait& w) {
    return StartsWith(w.screen, "form fkforw ");
  });
  ASSERT_NE(next_line_wait, waits_.end());
  EXPECT_EQ(next_line_wait->screen, "form fkforw XFOKSZAM");
  const std::vector<std::string> fields = FieldWaits("fkforw");
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "XHONAP"), 1);
}

TEST_F(EditorTest, AccountCheckRefusals) {
  Open();
  // An empty account refused ("Nem"), then the summary account 319, then a
  // missing one declined; 384 accepted.
  ASSERT_TRUE(Felvitel("F Enter \"8\" Enter \"T\" Enter Enter \"319\" Enter Enter Home Ctrl+Y \"3999\" Enter Enter "
                       "Home Ctrl+Y \"384\" Enter \"311\" Enter Esc Enter"))
      << exhausted_;
  EXPECT_TRUE(Said("Üres főkönyvi szám! Ezt akarja:"));
  EXPECT_TRUE(Said("Összevonásra kijelölt főkönyvi szám !"));
  EXPECT_TRUE(Said("Nincs ilyen főkönyvi szám!   Új felvitel a törzsbe:"));
  std::map<std::string, std::string> names;
  for (const Record& r : Stored("fkszam")) names[AllTrim(r.at("FOKSZAM").str())] = "";
  EXPECT_EQ(names.count("3999"), 0u);
}

TEST_F(EditorTest, F9AndF10TypeThePreviousAccounts) {
  Open();
  run_.entry.F9 = "384";
  run_.entry.F10 = "311";
  ASSERT_TRUE(Felvitel("F Enter \"3\" Enter \"T\" F9 Enter F10 Enter \"10\" Enter Enter Enter I V")) << exhausted_;
  auto lines = Stored("fkforw");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(RTrim(lines[0].at("FOKSZAM").str()), "384");
  EXPECT_EQ(RTrim(lines[0].at("ELLENSZLA").str()), "311");
}

// ---------------------------------------------------------------------------
// Line serial numbers over several workstations

TEST(SerialTest, FourWorkstationsStoringAtOnceGetDistinctGapFreeNumbers) {
  testing::TempDir tmp;
  CreateYear(tmp.path());
  {
    auto posted = Table::Open(tmp.path() / "fkforg26.dbf", {.exclusive = true});
    ASSERT_TRUE(posted.ok());
    ASSERT_TRUE((*posted)->Append().ok());
    ASSERT_TRUE((*posted)->Put("SORSZ", "  123").ok());
    ASSERT_TRUE((*posted)->Close().ok());
    xbase::Workspace ws;
    ASSERT_TRUE(OpenYear(ws, tmp.path(), /*shared=*/false, /*build_indexes=*/true).ok());
    ASSERT_TRUE(ws.CloseAll().ok());
  }
  constexpr int kWorkstations = 4;
  constexpr int kLines = 20;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkstations; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(10);  // everyone starts when the pipe closes
      fs::current_path(tmp.path());
      app::Run run;
      run.EV = "26";
      if (!OpenYear(*run.ws, tmp.path(), /*shared=*/true, /*build_indexes=*/false).ok()) _exit(11);
      if (!run.ws->Select("fkforw").ok() || !app::PUBI(*run.ws, run.vars).ok()) _exit(12);
      xbase::SleepWaiter waiter;
      for (int i = 0; i < kLines; ++i) {
        if (!app::INI(*run.ws, run.vars).ok()) _exit(13);
        run.vars.Set("XSZOVEG", Value(PadRight("W" + std::to_string(w) + "-" + std::to_string(i), 30)));
        std::string serial;
        std::string missing;
        Result<bool> stored = AppendWorkLine(run, waiter, &serial, &missing);
        if (!stored.ok()) _exit(14);
        if (!*stored) _exit(15);
        if (!missing.empty()) _exit(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i * 7 + w * 3) % 5));
      }
      run.ws->CloseAll().IgnoreError();
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "workstation exit " << WEXITSTATUS(status);
  }
  auto lines = Records(tmp.path() / "fkforw26.dbf");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kWorkstations * kLines));
  std::set<int> serials;
  std::set<std::string> texts;
  for (const Record& l : lines) {
    serials.insert(std::atoi(AllTrim(l.at("SORSZ").str()).c_str()));
    texts.insert(RTrim(l.at("SZOVEG").str()));
  }
  EXPECT_EQ(serials.size(), lines.size()) << "a number was given twice";
  EXPECT_EQ(*serials.begin(), 124);
  EXPECT_EQ(*serials.rbegin(), 123 + kWorkstations * kLines);
  EXPECT_EQ(texts.size(), lines.size()) << "a line was lost or written twice";
}

}  // namespace
}  // namespace zv::entry
