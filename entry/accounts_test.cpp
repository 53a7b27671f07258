/*
 * Exercises the account module against a company year made by the installer and opened as start-up
 * opens it, so every check runs on real tables. Form tests build the editor, form and account form
 * over the chart's current record, feed keys through the headless backend and check which field
 * the read ends on or what the screen shows when the code waits for a key. List tests call
 * FOKSZAMBE, VSZNEVBE and UJVSZNEV and read the named lists from run.vars. Renumbering and
 * monthly-reset tests check the effect in the tables by counting values, comparing file bytes or
 * reopening the file.
 */
#include "entry/accounts.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/journals.h"
#include "app/record_image.h"
#include "store/karban.h"
#include "term/headless.h"
#include "ui/toolkit.h"
#include "tests/screens/golden.h"
#include "tests/support/company_year.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;
using testing::AppendRecord;
using testing::OtherWorkstation;
using testing::H;
using testing::ScreenWhenWaiting;
using xbase::Table;
using xbase::Value;

// Reads the whole file as raw bytes, so a before/after comparison catches any change in a table
// file.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Yields "?" for a failed read or a non-character value, so a numeric field can never match an
// account number. Trailing blanks are cut, so a stored "38401   " compares equal to "38401".
std::string Str(const Result<Value>& v) { return v.ok() && v->is_char() ? RTrim(v->str()) : "?"; }

// A company year made by the installer (with its demo lines unless asked
// otherwise) and opened as start-up opens it in local mode.
class AccountsTest : public testing::CompanyYearTest {
 protected:
  // Returns early on a fatal failure so KARBAN never runs on a half-made year. `shared` is passed
  // as OM, the shared mode that the network tests need. Deleted records are hidden as they are at
  // start-up.
  void Install(int year, bool demo = true, bool shared = false) {
    CompanyYearTest::Install(year, demo, /*demo_months=*/1);
    if (HasFatalFailure()) return;
    run_.pictures = app::PictureTemplates::ForYear(run_.MUEV);
    Status s = store::KARBAN(run_, /*OM=*/shared, false, false, &no_wait_);
    ASSERT_TRUE(s.ok()) << s.message();
    run_.ws->set_hide_deleted(true);
  }

  // A table of the year by its base name ("fkforg": fkforg26.dbf).
  fs::path Year(const std::string& base) const { return dir_ / (base + run_.EV + ".dbf"); }
  // Expects `alias` to be open in the run's workspace.
  xbase::WorkArea& Area(const char* alias) { return *run_.ws->Find(alias); }

  // Appends a record to an open area (locked when the table is shared).
  void AddRecord(const char* alias, const std::vector<std::pair<std::string, Value>>& fields) {
    // Appending to a shared table leaves locks behind, so UnlockAll releases them for the other
    // workstation and the code under test. Area 1, the chart, is selected again because that is
    // what the operations expect to find selected.
    ASSERT_TRUE(run_.ws->Select(alias).ok());
    ASSERT_TRUE(run_.ws->Append().ok());
    for (const auto& [name, value] : fields) ASSERT_TRUE(run_.ws->Put(name, value).ok()) << name;
    ASSERT_TRUE(Area(alias).table()->UnlockAll().ok());
    ASSERT_TRUE(run_.ws->Select(1).ok());
  }

  // Moves the chart to an account; false when it is not there.
  bool SeekAccount(std::string_view number) {
    // The chart is searched with the number padded to 8 characters, so "311" finds "311     ". A
    // failed seek and a missing account both give false.
    Result<bool> found = Area("fkszam").Seek(Value(PadRight(number, 8)), true);
    return found.ok() && *found;
  }

  // The account form on a blank (or, with `number`, the stored) account.
  void OpenForm(std::string_view number = {}) {
    // INI blanks the variables for a new account, and BEOLV loads the stored one. Either way the
    // image is filled before the editor and form are built over it.
    ASSERT_TRUE(run_.ws->Select("fkszam").ok());
    if (number.empty()) {
      ASSERT_TRUE(app::INI(*run_.ws, run_.vars).ok());
    } else {
      ASSERT_TRUE(SeekAccount(number)) << number;
      ASSERT_TRUE(app::BEOLV(*run_.ws, run_.vars).ok());
    }
    editor_ = std::make_unique<Editor>(run_, ops_);
    form_ = std::make_unique<Form>(run_.screen.SZING, "fkszam");
    // Labels must be drawn before Fields adds the input fields to `form_`, and a new TableForm is
    // made on each call, so every case starts fresh.
    table_form_ = MakeAccountForm();
    table_form_->Labels(*editor_);
    table_form_->Fields(*editor_, *form_);
  }
  // Gives the field's position in the form's order. A missing name records a failure and returns
  // 0, so the test goes on.
  int FieldAt(std::string_view name) {
    for (size_t i = 0; i < form_->size(); ++i) {
      if (form_->field(i).name() == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
  }
  // The read starts at the named field. Requiring every fed key to be consumed proves that a
  // refusal's message really waited for its extra key.
  FormResult ReadFrom(std::string_view field, std::string_view keys) {
    backend_->Feed(*ParseKeys(keys));
    FormResult r = form_->Read({.start = FieldAt(field)});
    EXPECT_EQ(backend_->KeysLeft(), 0u) << keys;
    return r;
  }
  std::string Var(const char* name) { return editor_->image().TextOf(name); }

  // Every value of the named fields of a table: read through its work area
  // when the run has it open (the position is kept), else from the file.
  std::vector<std::string> Values(const fs::path& path, std::initializer_list<const char*> fields) {
    std::vector<std::string> out;
    auto collect = [&](Table& t) {
      for (uint32_t r = 1; r <= t.RecCount(); ++r) {
        EXPECT_TRUE(t.Go(r).ok());
        for (const char* f : fields) {
          // Fields a table lacks are skipped, so one list of account fields serves all four
          // tables. DKFOKSZ, for example, is found only in the chart.
          if (t.FieldIndex(f) >= 0) out.push_back(Str(t.Get(f)));
        }
      }
    };
    // Areas 1 to 20 are searched by file identity rather than alias, so a temporary area like
    // "fkforg_c" is found too.
    for (int number = 1; number <= 20; ++number) {
      xbase::WorkArea* area = run_.ws->Area(number);
      if (area == nullptr || !fs::equivalent(area->table()->path(), path)) continue;
      const uint32_t recno = area->recno();
      collect(*area->table());
      EXPECT_TRUE(area->GoTo(recno).ok());
      return out;
    }
    // A separate read-only open is used only when no area of the run holds the file.
    auto t = Table::Open(path, {.read_only = true});
    EXPECT_TRUE(t.ok()) << path;
    if (t.ok()) collect(**t);
    return out;
  }

  // The operation registry is handed to each Editor and to FKSZAMCSER.
  app::Operations ops_;
  // Replaced by every OpenForm call, together with `form_` and `table_form_`.
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<Form> form_;
  std::unique_ptr<TableForm> table_form_;
};

// ---------------------------------------------------------------------------
// The account form

TEST_F(AccountsTest, AccountNumberMustBeNewExceptForItsOwnRecordAndInSearch) {
  // 311 must exist in the demo chart for the duplicate cases to mean anything.
  Install(2026);
  // Entry mode refuses an existing number and an empty one but takes a new 3119. Modify mode takes
  // the record's own 311 and refuses 384, which belongs to another account. Search mode takes an
  // existing number.
  ASSERT_TRUE(SeekAccount("311"));
  struct Case {
    const char* mode;
    const char* typed;
    bool accepted;
  } cases[] = {
      {"entry", "311", false}, {"entry", "", false}, {"entry", "3119", true}, {"modify", "311", true},
      {"modify", "384", false}, {"search", "311", true},
  };
  for (const Case& c : cases) {
    const std::string mode = c.mode;
    // Only modify mode opens the stored 311, so "its own record" is the one being edited.
    OpenForm(mode == "modify" ? "311" : "");
    run_.entry.FELVITEL = mode == "entry";
    run_.entry.MODOS = mode == "modify";
    run_.entry.KERES = mode == "search";
    // A refusal shows its message and waits; the key after it is for the message.
    const std::string typed = *c.typed != 0 ? " \"" + std::string(c.typed) + "\"" : "";
    // For example, entry with "311" sends Home "311" Enter Enter Esc, where the second Enter
    // dismisses the refusal message.
    std::string keys = "Home" + typed + " Enter" + (c.accepted ? "" : " Enter") + " Esc";
    FormResult r = ReadFrom("FOKSZAM", keys);
    // An accepted number moves the read on to FOKNEV. A refused one leaves it on FOKSZAM.
    EXPECT_EQ(r.field, c.accepted ? FieldAt("FOKNEV") : FieldAt("FOKSZAM")) << c.mode << " " << c.typed;
  }
  // Clears the mode flags set by the last case.
  run_.entry = {};
}

TEST_F(AccountsTest, DuplicateAccountNumberShowsTheMessage) {
  Install(2026);
  OpenForm();
  run_.entry.FELVITEL = true;
  backend_->Feed(*ParseKeys("\"311\" Enter"));
  // The screen is captured when Read stops for the key after the message. Row 24 is the bottom
  // message line.
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { form_->Read(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Ez már volt. Nem lehet újra felvinni !"));
  run_.entry = {};
}

// Which field follows the account name: the partner fields only for the
// customer and supplier groups, the cash-accounting and small-taxpayer
// marks only for suppliers; the tax number is kept without blanks and
// hyphens, padded to 14.
TEST_F(AccountsTest, PartnerFieldsAndTheCleanTaxNumber) {
  // Confirms the demo chart counts 31101 as a customer and 45401 as a supplier, which the cases
  // rely on.
  Install(2026);
  ASSERT_TRUE(app::IsCustomerAccount(run_, "31101"));
  ASSERT_TRUE(app::IsSupplierAccount(run_, "45401"));
  struct Case {
    const char* account;
    const char* field_after_tax;  // "" when the tax number is not asked
  } cases[] = {{"31101", "DKFOKSZ"}, {"45401", "PFE"}, {"384", ""}};
  for (const Case& c : cases) {
    // Account 384 is neither, so a read starting at VADOSZAM skips the partner fields and ends at
    // FKTIP on Esc.
    OpenForm(c.account);
    run_.entry.MODOS = true;
    if (std::string(c.field_after_tax).empty()) {
      FormResult r = ReadFrom("VADOSZAM", "Esc");
      EXPECT_EQ(r.field, FieldAt("FKTIP")) << c.account;
      continue;
    }
    // Ctrl+Y clears the field before typing. "1234 567-8-42" becomes the 10 characters
    // "1234567842" plus 4 blanks in XVADOSZAM.
    FormResult r = ReadFrom("VADOSZAM", "Home Ctrl+Y \"1234 567-8-42\" Enter Esc");
    EXPECT_EQ(r.field, FieldAt(c.field_after_tax)) << c.account;
    EXPECT_EQ(*editor_->image().Text("XVADOSZAM"), "1234567842    ") << c.account;
  }
  run_.entry = {};
  // 11 digits remain after the hyphens are removed, so 3 blanks pad the result to 14. " - " leaves
  // nothing and so gives 14 blanks.
  EXPECT_EQ(CleanTaxNumber("12345678-2-42"), "12345678242   ");
  EXPECT_EQ(CleanTaxNumber(" - "), std::string(14, ' '));
}

TEST_F(AccountsTest, TypeAndCurrencyCodes) {
  Install(2026);
  // DEVES makes the currency field DVZ part of the form.
  run_.company.DEVES = true;
  struct Case {
    const char* field;
    const char* keys;
    bool accepted;
  } cases[] = {{"FKTIP", "\"O\" Enter Esc", true},     {"FKTIP", "\"o\" Enter Esc", true},
               {"FKTIP", "\" \" Enter Esc", true},     {"FKTIP", "\"X\" Enter Esc", false},
               {"FKTIP", "\"T\" Enter Esc", false},    {"DVZ", "\"eur\" Enter Esc", true},
               {"DVZ", "\"CHF\" Enter Esc", true},     {"DVZ", "Ctrl+Y Enter Esc", true},
               {"DVZ", "\"HUF\" Enter Esc", false},    {"DVZ", "\"EU\" Enter Esc", false}};
  for (const Case& c : cases) {
    OpenForm("384");
    run_.entry.MODOS = true;
    FormResult r = ReadFrom(c.field, c.keys);
    // Leaving the field counts as acceptance, because a refused value keeps the read on its own
    // field.
    EXPECT_EQ(r.field != FieldAt(c.field), c.accepted) << c.field << " " << c.keys;
  }
  // Going back up leaves any value.
  OpenForm("384");
  // Moving up with Up skips the FKTIP check, so the invalid X does not hold the read.
  EXPECT_EQ(ReadFrom("FKTIP", "\"X\" Up Esc").field, FieldAt("FOKNEV"));
  run_.entry = {};
}

// NYITOFEL: a new account's opening becomes its cumulative figure; an
// account with postings whose cumulative figures moved away keeps them.
TEST_F(AccountsTest, OpeningProposal) {
  Install(2026);
  // NYBE makes the opening fields editable, which is what triggers the proposal.
  run_.company.NYBE = true;
  OpenForm();
  run_.entry.FELVITEL = true;
  // 1000 in NYTART and an empty NYKOV give cumulative figures of 1000 and 0. The read ends at
  // TERVTART. The new figure is shown at row 18, column 19 in Hungarian number format.
  FormResult r = ReadFrom("NYTART", "\"1000\" Enter Enter Esc");
  EXPECT_EQ(r.field, FieldAt("TERVTART"));
  EXPECT_EQ(editor_->image().NumberOf("XHALMTART"), Decimal::FromInt(1000));
  EXPECT_EQ(editor_->image().NumberOf("XHALMKOV"), Decimal());
  EXPECT_EQ(backend_->last_presented()->Text(18, 19, 17), "         1.000,00");

  // With the earlier cumulative line, both parts make the cumulative figure.
  run_.company.HEVES = true;
  OpenForm();
  // With HEVES the fields are NYTART 1000, NYKOV 20, HETART 5 and HEKOV 7. This gives XHALMTART
  // 1000+5 = 1005 and XHALMKOV 20+7 = 27.
  ReadFrom("NYTART", "\"1000\" Enter \"20\" Enter \"5\" Enter \"7\" Enter Esc");
  EXPECT_EQ(editor_->image().NumberOf("XHALMTART"), Decimal::FromInt(1005));
  EXPECT_EQ(editor_->image().NumberOf("XHALMKOV"), Decimal::FromInt(27));
  run_.company.HEVES = false;

  // Modification: the stored account decides.
  ASSERT_TRUE(SeekAccount("384"));
  ASSERT_TRUE(run_.ws->Select("fkszam").ok());
  ASSERT_TRUE(run_.ws->Put("NYTART", Value(Decimal::FromInt(500))).ok());
  ASSERT_TRUE(run_.ws->Put("HALMTART", Value(Decimal::FromInt(800))).ok());
  ASSERT_TRUE(run_.ws->Put("TSORSZ", Value("    3")).ok());
  ASSERT_TRUE(Area("fkszam").table()->Commit().ok());
  run_.entry = {};
  run_.entry.MODOS = true;
  OpenForm("384");
  ReadFrom("NYTART", "\"600\" Enter Enter Esc");
  EXPECT_EQ(editor_->image().NumberOf("XHALMTART"), Decimal::FromInt(800)) << "postings after the opening";
  // ...and when the cumulative figure is still the opening, it follows it.
  ASSERT_TRUE(run_.ws->Put("HALMTART", Value(Decimal::FromInt(500))).ok());
  ASSERT_TRUE(Area("fkszam").table()->Commit().ok());
  OpenForm("384");
  ReadFrom("NYTART", "\"600\" Enter Enter Esc");
  EXPECT_EQ(editor_->image().NumberOf("XHALMTART"), Decimal::FromInt(600));
  run_.entry = {};
}

// The fields of the form follow the business year and the company's
// switches.
TEST_F(AccountsTest, FieldsByYearAndCompanySwitches) {
  // Only the year and the switches vary between cases. The field names are joined in form order
  // and compared.
  Install(2026);
  struct Case {
    const char* MUEV;
    bool all_switches;  // second language, currency, openings typed, earlier cumulative, no invoices
    const char* fields;
  } cases[] = {
      {"2026", false, "FOKSZAM FOKNEV VADOSZAM PFE KISA DKFOKSZ FKTIP TERVTART TERVKOV BAZITART BAZIKOV"},
      {"2019", false, "FOKSZAM FOKNEV VADOSZAM FKTIP TERVTART TERVKOV BAZITART BAZIKOV"},
      {"2012", false, "FOKSZAM FOKNEV FKTIP TERVTART TERVKOV BAZITART BAZIKOV"},
      {"2026", true,
       "FOKSZAM FOKNEV FOKNEV2 FKTIP DVZ NYTART NYKOV HETART HEKOV TERVTART TERVKOV BAZITART BAZIKOV"},
  };
  for (const Case& c : cases) {
    run_.MUEV = c.MUEV;
    run_.company.KETNYELV = run_.company.DEVES = run_.company.NYBE = run_.company.HEVES = run_.company.NSZAML =
        c.all_switches;
    OpenForm();
    std::string names;
    for (size_t i = 0; i < form_->size(); ++i) names += (i > 0 ? " " : "") + form_->field(i).name();
    EXPECT_EQ(names, c.fields) << c.MUEV << " " << c.all_switches;
  }
}

TEST_F(AccountsTest, AccountFormScreen) {
  Install(2026);
  run_.company.NYBE = true;
  // A supplier with figures: the partner labels, the figures and the
  // balances at column 59 after the planned credit.
  ASSERT_TRUE(SeekAccount("45402"));
  ASSERT_TRUE(run_.ws->Select("fkszam").ok());
  // Supplier 45402 gets monthly debit 1200 and credit 5000, so the monthly balance checked below
  // is 5000-1200 = 3800 credit.
  for (auto [field, amount] : {std::pair<const char*, int>{"HAVITART", 1200}, {"HAVIKOV", 5000},
                               {"HALMTART", 1200}, {"HALMKOV", 25000}, {"TERVKOV", 30000}}) {
    ASSERT_TRUE(run_.ws->Put(field, Value(Decimal::FromInt(amount))).ok());
  }
  ASSERT_TRUE(run_.ws->Put("TSORSZ", Value("   12")).ok());  // postings: no opening proposal
  ASSERT_TRUE(Area("fkszam").table()->Commit().ok());
  // The screen is cleared first, so the golden image holds only what the form draws.
  Console::Get().screen().Clear(StdAttr(run_.screen.SZINURES));
  OpenForm("45402");
  run_.entry.MODOS = true;
  // Twelve Enters move past the supplier form's fields to the point where the read waits.
  backend_->Feed(*ParseKeys("Enter*12"));  // to the last field
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { form_->Read(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text(16, 59, 19), "         3.800,00 K");
  EXPECT_TRUE(testing::MatchesGolden("account_form_supplier", *shown));
  run_.entry = {};

  // A currency account of a company with a second language, the earlier
  // cumulative line and the openings only shown.
  run_.company = {};
  run_.company.KETNYELV = run_.company.DEVES = run_.company.HEVES = true;
  ASSERT_TRUE(SeekAccount("384"));
  ASSERT_TRUE(run_.ws->Select("fkszam").ok());
  ASSERT_TRUE(run_.ws->Put("DVZ", Value("EUR")).ok());
  ASSERT_TRUE(run_.ws->Put("FOKNEV2", Value("Bank account")).ok());
  // DHALMTART 2 and DHALMKOV 5 give the currency cumulative balance of 5-2 = 3 credit, shown at
  // row 19, column 59.
  for (auto [field, amount] : {std::pair<const char*, int>{"NYTART", 400}, {"HETART", 100}, {"HALMTART", 900},
                               {"DHALMTART", 2}, {"DHALMKOV", 5}}) {
    ASSERT_TRUE(run_.ws->Put(field, Value(Decimal::FromInt(amount))).ok());
  }
  ASSERT_TRUE(Area("fkszam").table()->Commit().ok());
  Console::Get().screen().Clear(StdAttr(run_.screen.SZINURES));
  OpenForm("384");
  run_.entry.MODOS = true;
  backend_->Feed(*ParseKeys("Enter*8"));
  shown = ScreenWhenWaiting(backend_, [&] { form_->Read(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text(19, 59, 19), "             3,00 K");
  EXPECT_TRUE(testing::MatchesGolden("account_form_currency", *shown));
  run_.entry = {};
}

// ---------------------------------------------------------------------------
// The account lists

TEST_F(AccountsTest, AccountListsInAccountAndCollationOrder) {
  Install(2026);
  // Names whose Hungarian order differs from their byte order.
  AddRecord("fkszam", {{"FOKSZAM", Value("31107")}, {"FOKNEV", Value(H("Ábel Kft."))}});
  AddRecord("fkszam", {{"FOKSZAM", Value("31108")}, {"FOKNEV", Value(H("cukor Bt."))}});
  AddRecord("fkszam", {{"FOKSZAM", Value("38402")}, {"FOKNEV", Value(H("Deviza"))}, {"DVZ", Value("EUR")}});
  ASSERT_TRUE(FOKSZAMBE(run_).ok());

  const auto* all = run_.vars.FindList("KFOKSZAM");
  ASSERT_NE(all, nullptr);
  ASSERT_GT(all->size(), 20u);
  EXPECT_TRUE(std::is_sorted(all->begin(), all->end()));
  // Each element of KFOKSZAM is 59 characters wide.
  EXPECT_EQ(all->front().size(), 59u);
  const auto* currency = run_.vars.FindList("KDFK");
  ASSERT_NE(currency, nullptr);
  ASSERT_EQ(currency->size(), 1u);
  // Only the account with a DVZ code joins KDFK. The number is padded to 8 characters and followed
  // by one blank before the name.
  EXPECT_EQ(RTrim((*currency)[0]), "38402    Deviza");

  auto names = [](const std::vector<std::string>* list) {
    std::vector<std::string> out;
    // A customer or supplier element is an initial letter, a blank, the 8-character number and a
    // blank, so the name starts at position 11.
    for (const std::string& e : *list) out.push_back(RTrim(e.substr(11)));
    return out;
  };
  const auto* customers = run_.vars.FindList("KVABC");
  ASSERT_NE(customers, nullptr);
  EXPECT_EQ(names(customers),
            (std::vector<std::string>{"Alfa Kereskedelmi Kft.", H("Ábel Kft."), H("Béta Építőipari Zrt."),
                                      "cukor Bt.", "Delta Szerviz Bt.", "Gamma Informatikai Kft.",
                                      H("Omega Vendéglátó Kft."), "Szigma Logisztika Kft."}));
  EXPECT_EQ(RTrim(customers->at(1)), H("Á 31107    Ábel Kft."));
  const auto* suppliers = run_.vars.FindList("KSABC");
  ASSERT_NE(suppliers, nullptr);
  EXPECT_EQ(names(suppliers),
            (std::vector<std::string>{"Fuvar Expressz Kft.", H("Irodaház Ingatlankezelő Kft."),
                                      H("Karbantartó Szerviz Bt."),
                                      "Kelet Import Kft.", H("Nagykereskedelmi Áruház Kft."),
                                      H("Papír-Írószer Kft."), H("Számvitel Könyvelőiroda Bt."),
                                      H("Távközlési Szolgáltató Nyrt."), H("Üzemanyag Kereskedelmi Kft."),
                                      H("Villamos Energia Kereskedő Zrt.")}));
  EXPECT_EQ(RTrim(suppliers->front()), "F 45409    Fuvar Expressz Kft.");
  // Building the lists leaves area 1, the chart, selected.
  EXPECT_EQ(run_.ws->selected(), 1);
}

TEST_F(AccountsTest, EmptyChartGivesOneBlankElementPerList) {
  Install(2026, /*demo=*/false);
  ASSERT_TRUE(run_.ws->Select("fkszam").ok());
  // Zap empties the chart, so FOKSZAMBE sees no accounts at all.
  ASSERT_TRUE(Area("fkszam").table()->Zap().ok());
  ASSERT_TRUE(FOKSZAMBE(run_).ok());
  for (const char* list : {"KFOKSZAM", "KDFK", "KVABC", "KSABC"}) {
    const auto* l = run_.vars.FindList(list);
    ASSERT_NE(l, nullptr) << list;
    ASSERT_EQ(l->size(), 1u) << list;
    // Each list still holds exactly one element of blanks, never an empty string or an empty list.
    EXPECT_EQ(AllTrim(l->front()), "") << list;
    EXPECT_FALSE(l->front().empty()) << list;
  }
}

// ---------------------------------------------------------------------------
// The partner-name list

TEST_F(AccountsTest, PartnerNamesOncePerNameInCollationOrder) {
  Install(2026, /*demo=*/false);
  auto line = [](const char* name, const char* tax, const char* account = "") {
    return std::vector<std::pair<std::string, Value>>{
        {"VSZNEV", Value(H(name))}, {"VADOSZAM", Value(tax)}, {"VSZFOKSZ", Value(account)}};
  };
  // Posted lines come first, then the work lines, then the previous year.
  AppendRecord(Year("fkforg"), line("Kappa Kft.", "111"));
  // A line with a partner account in VSZFOKSZ is left out of the names.
  AppendRecord(Year("fkforg"), line("Partner számlán", "999", "45401"));
  AddRecord("fkforw", line("Kappa Kft.", "222"));
  AddRecord("fkforw", line("Éta Bt.", "444"));
  // A work line with an empty name adds nothing.
  AddRecord("fkforw", line("", "555"));
  const fs::path previous = dir_.parent_path() / "2025";
  fs::create_directories(previous);
  {
    auto layout = store::Layout("fkforw", {.year = 2025});
    ASSERT_TRUE(layout.ok());
    ASSERT_TRUE(Table::Create(previous / "fkforg25.dbf", *layout).ok());
    // An older work file without the partner account and tax number.
    ASSERT_TRUE(Table::Create(previous / "fkforw25.dbf", {{"SORSZ", xbase::Type::kChar, 5, 0, 0},
                                                          {"VSZNEV", xbase::Type::kChar, 40, 0, 0}})
                    .ok());
  }
  AppendRecord(previous / "fkforg25.dbf", line("Kappa Kft.", "333"));
  AppendRecord(previous / "fkforg25.dbf", line("Lambda Zrt.", "666"));
  AppendRecord(previous / "fkforw25.dbf", {{"VSZNEV", Value(H("ábécé Kft."))}});

  ASSERT_TRUE(VSZNEVBE(run_, &no_wait_).ok());
  const auto* list = run_.vars.FindList("KVSZNEV");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> got;
  for (const std::string& e : *list) {
    EXPECT_EQ(e.size(), 54u);
    got.push_back(RTrim(e.substr(0, 40)) + "|" + RTrim(e.substr(40)));
  }
  // The four names come out in Hungarian order: lowercase "ábécé" sorts first and "Éta" before
  // "Kappa". Each element is the name padded to 40 characters followed by the 14-character tax
  // number.
  EXPECT_EQ(got, (std::vector<std::string>{H("ábécé Kft.|"), H("Éta Bt.|444"), "Kappa Kft.|111",
                                           "Lambda Zrt.|666"}));
  EXPECT_EQ(Values(dir_ / "tvsz.dbf", {"VSZNEV"}).size(), 4u);

  // A network installation leaves the previous year alone.
  run_.HALO = true;
  // With HALO set, the 2025 tables are not read, so only Éta and Kappa remain.
  ASSERT_TRUE(VSZNEVBE(run_, &no_wait_).ok());
  EXPECT_EQ(run_.vars.FindList("KVSZNEV")->size(), 2u);
  run_.HALO = false;

  // A single new name joins the list in its place.
  ASSERT_TRUE(UJVSZNEV(run_, H("Béta Kft."), "12345678").ok());
  got.clear();
  for (const std::string& e : *run_.vars.FindList("KVSZNEV")) got.push_back(RTrim(e.substr(0, 40)));
  EXPECT_EQ(got, (std::vector<std::string>{H("Béta Kft."), H("Éta Bt."), "Kappa Kft."}));
}

TEST_F(AccountsTest, PartnerNamesWithoutPostedLinesEndTheRun) {
  Install(2026, /*demo=*/false);
  {
    // Another workstation keeps them (this one opens them exclusively).
    OtherWorkstation other(Year("fkforg"));
    ASSERT_TRUE(other.holding());
    Status s = VSZNEVBE(run_, &no_wait_);
    EXPECT_EQ(s.code(), Code::kSharing);
    EXPECT_EQ(s.message(), H("Más matatja!  fkforg26.dbf"));
  }
  // With the file gone, the error changes from kSharing to kNotFound and names the missing file.
  fs::remove(Year("fkforg"));
  Status s = VSZNEVBE(run_, &no_wait_);
  EXPECT_EQ(s.code(), Code::kNotFound);
  EXPECT_EQ(s.message(), H("Hiányzik a file: fkforg26.dbf"));
  EXPECT_EQ(KvsznevOf({}), std::vector<std::string>{std::string(54, ' ')});
}

// ---------------------------------------------------------------------------
// Renumbering

class RenumberTest : public AccountsTest {
 protected:
  // Puts 38401 in every kind of account field. Posted lines are appended directly to the file, and
  // the run's open tables are changed through their areas.
  void SetUp() override {
    Install(2026);
    // The books with 38401 in every kind of account field: posted lines,
    // account postings, a partner's linked account, a partner-account and
    // a cost field of a work line.
    AppendRecord(Year("fkforg"), {{"SORSZ", Value("    1")}, {"FOKSZAM", Value("38401")}, {"ELLENSZLA", Value("311")}});
    AppendRecord(Year("fkforg"), {{"SORSZ", Value("    2")}, {"FOKSZAM", Value("454")}, {"ELLENSZLA", Value("38401")},
                               {"VSZFOKSZ", Value("38401")}});
    // FOKSZAM and KTGNEM here, plus ELLENSZLA in the next record, give the 3 expected in fkszfo.
    AddRecord("fkszfo", {{"FOKSZAM", Value("38401")}, {"ELLENSZLA", Value("311")}, {"KTGNEM", Value("38401")}});
    AddRecord("fkszfo", {{"FOKSZAM", Value("311")}, {"ELLENSZLA", Value("38401")}});
    AddRecord("fkforw", {{"FOKSZAM", Value("521")}, {"ELLENSZLA", Value("454")}, {"KTGNEM", Value("38401")},
                         {"VSZFOKSZ", Value("38401")}});
    ASSERT_TRUE(SeekAccount("45401"));
    ASSERT_TRUE(run_.ws->Select("fkszam").ok());
    // Partner 45401's linked account is the second 38401 in the chart, after the account itself.
    ASSERT_TRUE(run_.ws->Put("DKFOKSZ", Value("38401")).ok());
    ASSERT_TRUE(Area("fkszam").table()->Commit().ok());
  }

  // How often `number` stands in the account fields of every table.
  std::map<std::string, int> Count(const std::string& number) {
    std::map<std::string, int> n;
    for (const char* table : {"fkforw", "fkforg", "fkszfo", "fkszam"}) {
      for (const std::string& v :
           Values(Year(table), {"FOKSZAM", "ELLENSZLA", "KTGNEM", "VSZFOKSZ", "DKFOKSZ"})) {
        if (v == number) ++n[table];
      }
    }
    return n;
  }
};

TEST_F(RenumberTest, EveryAccountFieldOfTheBooksGetsTheNewNumber) {
  const auto before = Count("38401");
  // The demo work lines hold 38401 too, so only a lower bound is checked in addition to the KTGNEM
  // and VSZFOKSZ of this line.
  EXPECT_GT(before.at("fkforw"), 2);
  EXPECT_EQ(before.at("fkforg"), 3);
  EXPECT_EQ(before.at("fkszfo"), 3);
  EXPECT_EQ(before.at("fkszam"), 2);  // the account and a partner's linked account
  std::vector<std::string> said;
  // The new number arrives with trailing blanks. Equal counts before and after show it is stored
  // as the same 8-character value.
  Status s = RenumberAccount(run_, "38401", "38402   ", &no_wait_,
                             [&](std::string_view t) { said.emplace_back(t); });
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(Count("38401").empty());
  EXPECT_EQ(Count("38402"), before);
  // The chart step reports last, as the chart's own number is changed after every other table.
  EXPECT_EQ(said.back(), H("fk.szám ...        "));
  // The chart's order follows the new number; the year's tables stay open.
  EXPECT_FALSE(SeekAccount("38401"));
  EXPECT_TRUE(SeekAccount("38402"));
  // The temporary area for the posted lines is closed again, while the year's regular tables stay
  // open.
  EXPECT_EQ(run_.ws->Find("fkforg_c"), nullptr);
  EXPECT_EQ(run_.ws->selected(), 1);
}

TEST_F(RenumberTest, ExistingNewNumberIsRefusedWithNothingChanged) {
  std::map<std::string, std::string> before;
  // Committing first puts buffered changes into the files, so the byte snapshot and the later
  // comparison see the same state.
  for (const char* a : {"fkforw", "fkszfo", "fkszam"}) ASSERT_TRUE(Area(a).table()->Commit().ok());
  for (const char* t : {"fkforw", "fkforg", "fkszfo", "fkszam"}) before[t] = FileBytes(Year(t));
  Status s = RenumberAccount(run_, "38401", "311", &no_wait_);
  EXPECT_EQ(s.code(), Code::kExists);
  // kExists is checked before any table is touched, which is why every file compares equal
  // afterwards.
  EXPECT_EQ(s.message(), H("A 311 főkönyvi szám már van a törzsben! Nem történt csere."));
  for (const char* a : {"fkforw", "fkszfo", "fkszam"}) ASSERT_TRUE(Area(a).table()->Commit().ok());
  for (const char* t : {"fkforw", "fkforg", "fkszfo", "fkszam"}) {
    EXPECT_TRUE(FileBytes(Year(t)) == before[t]) << t;
  }
}

// Interrupted after the lines and postings (the process dies: its locks
// and the posted table go with it), a second run finishes the chart.
TEST_F(RenumberTest, InterruptedRunIsCompletedByRunningItAgain) {
  struct Interrupted {};
  try {
    // The status callback throws when the chart step is reported, after the lines and postings
    // have been renumbered but before the chart has.
    RenumberAccount(run_, "38401", "38402", &no_wait_, [](std::string_view text) {
      if (text == Cp852Literal("fk.szám ...        ")) throw Interrupted{};
    }).IgnoreError();
    FAIL() << "the chart was never reached";
  } catch (const Interrupted&) {
  }
  // Releasing the locks and closing "fkforg_c" stands for what a dying process would lose.
  for (const char* a : {"fkforw", "fkszfo", "fkszam"}) ASSERT_TRUE(Area(a).table()->UnlockAll().ok());
  ASSERT_NE(run_.ws->Find("fkforg_c"), nullptr);
  ASSERT_TRUE(run_.ws->CloseArea(run_.ws->Find("fkforg_c")->number()).ok());
  // Only the chart still holds 38401, both as the account and as the linked account.
  EXPECT_EQ(Count("38401"), (std::map<std::string, int>{{"fkszam", 2}}));

  // The rerun passes the kExists check because 38402 is still not in the chart. It then finds
  // nothing left to change outside the chart and finishes there.
  Status s = RenumberAccount(run_, "38401", "38402", &no_wait_);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(Count("38401").empty());
  EXPECT_TRUE(SeekAccount("38402"));
}

// The menu operation: the two numbers on the bottom line, "Folytatja:",
// "Kész!".
TEST_F(RenumberTest, MenuOperationAsksAndRenumbers) {
  // "Nem" (highlighted) changes nothing.
  backend_->Feed(*ParseKeys("\"38401\" Enter \"38402\" Enter Enter"));
  FKSZAMCSER(run_, ops_, &no_wait_);
  EXPECT_TRUE(SeekAccount("38401"));

  // Left moves the highlight to "Igen" but sends no Enter, so the captured screen is the question
  // itself.
  backend_->Feed(*ParseKeys("\"38401\" Enter \"38402\" Enter Left"));
  const Screen* question = ScreenWhenWaiting(backend_, [&] { FKSZAMCSER(run_, ops_, &no_wait_); });
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("account_renumber_question", *question));

  backend_->Feed(*ParseKeys("\"38401\" Enter \"38402\" Enter Left Enter"));
  const Screen* done = ScreenWhenWaiting(backend_, [&] { FKSZAMCSER(run_, ops_, &no_wait_); });
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(RTrim(done->RowText(24)), H("Kész!"));
  EXPECT_TRUE(Count("38401").empty());
  // The account lists know the new number.
  const auto* all = run_.vars.FindList("KFOKSZAM");
  ASSERT_NE(all, nullptr);
  EXPECT_NE(std::find_if(all->begin(), all->end(), [](const std::string& e) { return e.rfind("38402 ", 0) == 0; }),
            all->end());
}

// On a network installation somebody else in the company year stops the
// renumbering before it asks anything.
TEST_F(AccountsTest, RenumberingNeedsTheYearAlone) {
  // Locking and exclusive tests apply only to a shared installation with HALO set.
  Install(2026, /*demo=*/true, /*shared=*/true);
  run_.HALO = true;
  // Another workstation holding fkszfo is enough to stop FKSZAMCSER before any input is asked.
  OtherWorkstation other(Year("fkszfo"));
  ASSERT_TRUE(other.holding());
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { FKSZAMCSER(run_, ops_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Valaki még benn csücsül !"));
  EXPECT_TRUE(SeekAccount("38401"));
}

// ---------------------------------------------------------------------------
// The monthly reset

class MonthlyResetTest : public AccountsTest {
 protected:
  void SetUp() override {
    // The table is shared, so the record must be locked to write the monthly figures of 700 and
    // 300, and unlocked so HAVINULLAZ can lock the whole chart.
    Install(2026, /*demo=*/true, /*shared=*/true);
    ASSERT_TRUE(SeekAccount("384"));
    ASSERT_TRUE(run_.ws->Select("fkszam").ok());
    ASSERT_TRUE(Area("fkszam").table()->LockRecord(Area("fkszam").recno()).ok());
    ASSERT_TRUE(run_.ws->Put("HAVITART", Value(Decimal::FromInt(700))).ok());
    ASSERT_TRUE(run_.ws->Put("HAVIKOV", Value(Decimal::FromInt(300))).ok());
    ASSERT_TRUE(Area("fkszam").table()->UnlockAll().ok());
  }
  // The monthly figures of account 384 as the file holds them.
  std::pair<Decimal, Decimal> Of384() {
    auto t = Table::Open(Year("fkszam"));
    EXPECT_TRUE(t.ok());
    for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
      EXPECT_TRUE((*t)->Go(r).ok());
      if (Str((*t)->Get("FOKSZAM")) == "384") return {(*t)->Get("HAVITART")->num(), (*t)->Get("HAVIKOV")->num()};
    }
    ADD_FAILURE() << "no 384";
    return {};
  }
};

TEST_F(MonthlyResetTest, UnpostedLinesAskFirst) {
  const std::pair<Decimal, Decimal> kept{Decimal::FromInt(700), Decimal::FromInt(300)};
  // "Nem" is highlighted.
  backend_->Feed(*ParseKeys("Enter"));
  EXPECT_FALSE(HAVINULLAZ(run_, &no_wait_));
  EXPECT_EQ(Of384(), kept);
  backend_->Feed(*ParseKeys("Left"));
  const Screen* asked = ScreenWhenWaiting(backend_, [&] { HAVINULLAZ(run_, &no_wait_); });
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->Text(24, 0, 53), H("Könyveletlen tételek vannak a forgalomban! Folytatja:"));
  // Left selects "Igen" and Enter confirms, so both monthly figures of 384 become zero.
  backend_->Feed(*ParseKeys("Left Enter"));
  EXPECT_TRUE(HAVINULLAZ(run_, &no_wait_));
  EXPECT_EQ(Of384(), (std::pair<Decimal, Decimal>{}));
}

TEST_F(MonthlyResetTest, ARecordLockedElsewhereChangesNothing) {
  ASSERT_TRUE(SeekAccount("384"));
  // The record lock held elsewhere on 384 makes the lock of the whole chart fail.
  OtherWorkstation other(Year("fkszam"), OtherWorkstation::Hold::kRecordLock, Area("fkszam").recno());
  ASSERT_TRUE(other.holding());
  backend_->Feed(*ParseKeys("Left Enter"));  // "Igen" to the unposted lines
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { HAVINULLAZ(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matat itt!"));
  EXPECT_EQ(Of384(), (std::pair<Decimal, Decimal>{Decimal::FromInt(700), Decimal::FromInt(300)}));
  // A failed reset leaves no table lock behind.
  EXPECT_FALSE(Area("fkszam").table()->table_locked());
}

}  // namespace
}  // namespace zv::entry
