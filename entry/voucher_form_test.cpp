/*
 * Checks the voucher-line rules as free functions (journal choice, journal codes, VAT month,
 * amount limits, consolidation mark, cost rule, tally, closing proposal), then drives the form
 * that MakeVoucherForm builds on a headless console. The fixture's Open installs the console and
 * fills an app::Run for a business year and a set of company switches. It then creates the
 * chart-of-accounts and work-file tables and opens them in workspace areas 1 and 2, and builds the
 * Editor and the form. Draw lays out the screen and the fields. Tests feed key scripts and check
 * the field the read ends on, the image values and the screen text, so Open must come before Draw,
 * and Draw before any Set, At, EndsOn or ReadFrom, which all use form_.
 */
#include "entry/voucher_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/record_image.h"
#include "app/run.h"
#include "app/templates.h"
#include "app/value_lists.h"
#include "entry/editor.h"
#include "entry/voucher_pending.h"
#include "entry/voucher_rules.h"
#include "store/catalog.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

// Shorthand for a Decimal literal in the cases below; the text must be one Decimal::Parse accepts.
Decimal Dec(const char* text) { return *Decimal::Parse(text); }

// ---------------------------------------------------------------------------
// The rules on their own

// Journal groups as the journal table gives them: opening 491, bank 384,
// cash 381, customers 311, suppliers 454, closing 493.
std::vector<std::string> Knba() { return {"491,", "384,", "381,", "", "", "311,", "454,", "493,"}; }

// NAPTIP returns the index in the group list of the group that wins, as a digit, so "384," at
// index 1 gives journal "1". The cases fix the order of preference: opening, closing, cash, bank,
// customer, then supplier. A line matching no group gets "3", which is an empty slot in Knba().
TEST(VoucherRules, JournalFromTheAccounts) {
  struct Case {
    const char* fokszam;
    const char* ellenszla;
    const char* naplo;
  } cases[] = {
      {"384", "31101", "1"},   // bank before customer, whichever side
      {"31101", "384", "1"},
      {"381", "384", "2"},     // cash before bank
      {"491", "381", "0"},     // opening first
      {"493", "491", "0"},
      {"493", "384", "7"},     // closing before cash and bank
      {"31101", "45401", "5"}, // customer before supplier
      {"45401", "52", "6"},
      {"52", "119", "3"},      // no journal group: general
      {"3841", "52", "1"},     // sub-accounts go by their first three digits
      {"38", "52", "3"},       // a shorter account is in no group
  };
  // The message names the account pair, so a failing case can be found among the eleven.
  for (const auto& c : cases) {
    EXPECT_EQ(NAPTIP(Knba(), c.fokszam, c.ellenszla), c.naplo) << c.fokszam << " / " << c.ellenszla;
  }
  // Journals the company does not keep are passed over.
  EXPECT_EQ(NAPTIP({"", "384,"}, "384", "52"), "1");
}

// KnaploList(true) is the list of journal names the checks read; blank and empty codes pass, while
// 4, 8, 9 and letters are refused.
TEST(VoucherRules, JournalCodes) {
  const std::vector<std::string> ten = app::KnaploList(/*elktgn=*/true);
  for (const char* code : {"", " ", "0", "1", "2", "3", "5", "6", "7"}) {
    EXPECT_TRUE(JournalAccepted(ten, code)) << "'" << code << "'";
  }
  for (const char* code : {"4", "8", "9", "X"}) EXPECT_FALSE(JournalAccepted(ten, code)) << code;
  EXPECT_EQ(JournalName(ten, "1"), "Bank");
  EXPECT_EQ(JournalName(ten, "2"), H("Pénztár"));
  EXPECT_EQ(JournalName(ten, " "), "");
}

// Only two digits from 00 to 13 pass; a padded or half-numeric month such as " 1" or "x1" is
// refused.
TEST(VoucherRules, VatMonth) {
  for (const char* month : {"00", "01", "12", "13"}) EXPECT_TRUE(VatMonthAccepted(month)) << month;
  for (const char* month : {"14", "21", " 1", "1 ", "x1"}) EXPECT_FALSE(VatMonthAccepted(month)) << month;
}

// The limits are not symmetric: 99999999999.99 passes but 100000000000 does not, while on the
// negative side -99999999998 passes and -99999999999 is refused. Zero is refused, and the smallest
// positive step, 0.01, passes.
TEST(VoucherRules, AmountLimits) {
  EXPECT_FALSE(AmountInRange(Dec("100000000000")));
  EXPECT_TRUE(AmountInRange(Dec("99999999999")));
  EXPECT_TRUE(AmountInRange(Dec("99999999999.99")));
  EXPECT_TRUE(AmountInRange(Dec("-99999999998")));
  EXPECT_FALSE(AmountInRange(Dec("-99999999999")));
  EXPECT_FALSE(AmountInRange(Dec("0")));
  EXPECT_TRUE(AmountInRange(Dec("0.01")));
}

// The first mark is the line's and the second is the one the voucher already has. With a blank
// voucher mark, blank, F and E pass. Once the voucher is F, only F or blank pass, and E is refused
// against F as well.
TEST(VoucherRules, ConsolidationMark) {
  struct Case {
    const char* von;
    const char* zvon;
    bool ok;
  } cases[] = {
      {" ", " ", true}, {"F", " ", true}, {"E", " ", true}, {"X", " ", false},
      {"F", "F", true}, {" ", "F", true}, {"E", "F", false}, {"F", "E", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsolidationMarkAccepted(c.von, c.zvon), c.ok) << "'" << c.von << "' after '" << c.zvon << "'";
  }
}

// hathet lists the account classes that count as cost accounts ("678" adds class 8), and otos
// lists the classes the elktgn rule treats as primary ("58" adds 8). With elktgn, a class-5
// primary line needs a code not starting with 5. Without it, a cost account takes a type starting
// with 5 or 8, and a non-cost line takes none.
TEST(VoucherRules, CostRule) {
  const std::string none = "";
  const std::string type_missing = H("Hiányzik a költségnem!");
  const std::string code_missing = H("Hiányzik a költségkód !");
  // warning refers to one of the three strings above, which live for the whole loop.
  struct Case {
    const char* what;
    bool elktgn;
    const char* hathet;
    const char* otos;
    const char* fokszam;
    const char* ellenszla;
    const char* ktgnem;
    bool accepted;
    const std::string& warning;
  } cases[] = {
      {"cost account, type given", false, "67", "5", "52", "384", "511", false, none},
      {"cost account, type 5", false, "67", "5", "62", "384", "511", true, none},
      {"cost account, type 8", false, "67", "5", "384", "71", "811", true, none},
      {"cost account, no type: warned", false, "67", "5", "62", "384", "", true, type_missing},
      {"no type, an 8 account: silent", false, "678", "5", "81", "384", "", true, none},
      {"no cost account, type given", false, "67", "5", "384", "311", "511", false, none},
      {"no cost account, no type", false, "67", "5", "384", "311", "", true, none},
      {"8 counts as cost with it set", false, "678", "5", "81", "384", "512", true, none},
      {"8 is no cost class without it", false, "67", "5", "81", "384", "512", false, none},
      {"class 5 primary, code 6", true, "67", "5", "52", "384", "611", true, none},
      {"class 5 primary, code 5", true, "67", "5", "52", "384", "511", false, none},
      {"class 5 primary, no code: warned", true, "67", "5", "52", "384", "", true, code_missing},
      {"class 5 both sides, no code", true, "67", "5", "52", "59", "", true, none},
      {"class 5 primary, neither class 5", true, "67", "5", "384", "311", "611", false, none},
      {"class 5 primary, 8 with it set", true, "678", "58", "81", "384", "811", true, none},
  };
  for (const auto& c : cases) {
    // Each case passes both accounts, the typed cost type or code, and the three switches; the
    // verdict carries acceptance and the warning text, which is empty when none applies.
    CostVerdict v = KTGN(c.fokszam, c.ellenszla, c.ktgnem, c.elktgn, c.hathet, c.otos);
    EXPECT_EQ(v.accepted, c.accepted) << c.what;
    EXPECT_EQ(v.warning, c.warning) << c.what;
  }
}

// The tally is account 384 with 500 debit and 50 credit, and the line amount is 200. A
// consolidated line on that account adds 200 to its side, e.g. F with 384 and T gives 700/50. An E
// line whose counter account is 384 adds it to the opposite side, e.g. K gives debit 700. A blank
// mark or another account leaves 500/50 unchanged.
TEST(VoucherRules, ConsolidationTallyShown) {
  // Nothing is shown while the tally is empty.
  EXPECT_FALSE(BosTotals("", Dec("0"), Dec("0"), "F", "384", "311", "T", Dec("100")).has_value());
  struct Case {
    const char* von;
    const char* fokszam;
    const char* ellenszla;
    const char* jell;
    const char* debit;
    const char* credit;
  } cases[] = {
      {"F", "384", "311", "T", "700", "50"},  // debited as the account
      {"E", "311", "384", "K", "700", "50"},  // debited as the counter account
      {"F", "384", "311", "K", "500", "250"},
      {"E", "311", "384", "T", "500", "250"},
      {" ", "384", "311", "T", "500", "50"},  // not consolidated
      {"F", "381", "311", "T", "500", "50"},  // another account
  };
  for (const auto& c : cases) {
    auto shown = BosTotals("384", Dec("500"), Dec("50"), c.von, c.fokszam, c.ellenszla, c.jell, Dec("200"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->debit, Dec(c.debit)) << c.von << c.fokszam << c.jell;
    EXPECT_EQ(shown->credit, Dec(c.credit)) << c.von << c.fokszam << c.jell;
  }
}

// ZARAJANL proposes the side that closes the balance and the difference. Debit 5000 against credit
// 4000 gives K 1000, credit 350.5 against debit 100 gives T 250.5, and an even balance gives
// nothing. WantsClosingProposal is true only in journal 7 with a blank counter account or one such
// as 493.
TEST(VoucherRules, ClosingProposal) {
  auto debit = ZARAJANL(Dec("5000"), Dec("4000"));
  ASSERT_TRUE(debit.has_value());
  EXPECT_EQ(debit->JELL, "K");
  EXPECT_EQ(debit->ERTEK, Dec("1000"));
  auto credit = ZARAJANL(Dec("100"), Dec("350.5"));
  ASSERT_TRUE(credit.has_value());
  EXPECT_EQ(credit->JELL, "T");
  EXPECT_EQ(credit->ERTEK, Dec("250.5"));
  EXPECT_FALSE(ZARAJANL(Dec("10"), Dec("10")).has_value());

  EXPECT_TRUE(WantsClosingProposal("7", "        "));
  EXPECT_TRUE(WantsClosingProposal("7", "493     "));
  EXPECT_FALSE(WantsClosingProposal("7", "384     "));
  EXPECT_FALSE(WantsClosingProposal("3", "        "));
}

// ---------------------------------------------------------------------------
// The form on the headless console

struct Account {
  const char* fokszam;
  const char* foknev;
  // The defaults give a zero balance, a blank PFE and no tax number; 119's 5000/4000 is what the
  // closing-proposal test turns into 1000.
  const char* halmtart = "0";
  const char* halmkov = "0";
  const char* pfe = " ";
  const char* vadoszam = "";
};

// The chart rows written to fkszam and also listed as KFOKSZAM. 45401 is the one row with PFE "I",
// which the supplier test expects to see marked.
const Account kAccounts[] = {
    {"119", "Egyéb tárgyi eszközök", "5000", "4000"},
    {"311", "Vevők"},
    {"31101", "Alfa Kft.", "0", "0", " ", "12345678211"},
    {"384", "Elszámolási betétszámla"},
    {"454", "Szállítók"},
    {"45401", "Béta Bt.", "0", "0", "I", "87654321241"},
    {"493", "Záró mérleg számla"},
    {"52", "Bérköltség"},
    {"62", "Anyagköltség"},
    {"91", "Belföldi értékesítés árbevétele"},
};

// tweak runs after the base Run is filled but before TOMBOK and the table layouts, so company
// switches reach both.
struct Options {
  std::string MUEV = "2022";
  bool large = false;
  std::function<void(app::Run&)> tweak;
};

class VoucherFormTest : public ::testing::Test {
 protected:
  // Rebuilds everything for one case; the editor is released before the run it was made from, and
  // the previous console is replaced by a fresh one.
  void Open(const Options& o = {}) {
    form_.reset();
    voucher_.reset();
    editor_.reset();
    run_.reset();
    // The large console is 30 rows by 96 columns, which the items-table case for a large screen
    // relies on to give MXO of at least 95.
    backend_ = o.large ? InstallHeadlessConsole(30, 96) : InstallHeadlessConsole();
    // Insert mode off, so typed text overwrites what the field already holds.
    SetInsertMode(false);
    run_ = std::make_unique<app::Run>();
    app::Run& run = *run_;
    run.MUEV = o.MUEV;
    // EV is the year without its century: "2022" gives "22".
    run.EV = o.MUEV.substr(2);
    run.HO = "03";
    run.CN = "Minta Kft.";
    run.screen = ScreenSettings::For(o.large, "1", "");
    run.MXS = run.screen.MXS;
    run.MXO = run.screen.MXO;
    run.pictures = app::PictureTemplates::ForYear(o.MUEV);
    run.vars.Set("XRBS", " ");
    run.vars.Set("XOSSAFAFK", "        ");
    // The first value is work area 2, the area OpenTables leaves fkforw selected in.
    run.table = {2, "fkforw", "FORGALOM", "sorsz", "FORGALOM", "Felvitel"};
    // LayoutContext in OpenTables reads run.company.MGI and EGYSES, so switches set here change
    // the table layouts too.
    if (o.tweak) o.tweak(run);
    app::TOMBOK(run);
    // Set after TOMBOK, so the form works with the groups of Knba().
    run.KNBA = Knba();
    std::vector<std::string> kfokszam;
    // Each entry is the account padded to 8, a space, then the name padded to 50.
    for (const Account& a : kAccounts) kfokszam.push_back(PadRight(a.fokszam, 8) + " " + PadRight(H(a.foknev), 50));
    run.vars.SetList("KFOKSZAM", kfokszam);
    OpenTables();
    run.entry.FELVITEL = true;
    editor_ = std::make_unique<Editor>(run, ops_);
    voucher_ = MakeVoucherForm();
  }

  // ASSERT failures here end only this helper, not Open, which goes on to build the editor. fkszam
  // is ordered by fokszam so account lookups find rows by number. fkforw is left selected when
  // PUBI and INI run on the workspace and the variables.
  void OpenTables() {
    app::Run& run = *run_;
    const store::LayoutContext lc{std::stoi(run.MUEV), run.company.MGI, run.company.EGYSES};
    auto chart_fields = store::Layout("fkszam", lc);
    ASSERT_TRUE(chart_fields.ok());
    {
      auto t = xbase::Table::Create(dir_ / "fkszam.dbf", *chart_fields);
      ASSERT_TRUE(t.ok()) << t.status().message();
      for (const Account& a : kAccounts) {
        ASSERT_TRUE((*t)->Append().ok());
        ASSERT_TRUE((*t)->Put("FOKSZAM", PadRight(a.fokszam, 8)).ok());
        ASSERT_TRUE((*t)->Put("FOKNEV", PadRight(H(a.foknev), 50)).ok());
        ASSERT_TRUE((*t)->Put("HALMTART", Dec(a.halmtart)).ok());
        ASSERT_TRUE((*t)->Put("HALMKOV", Dec(a.halmkov)).ok());
        ASSERT_TRUE((*t)->Put("PFE", a.pfe).ok());
        ASSERT_TRUE((*t)->Put("VADOSZAM", PadRight(a.vadoszam, 14)).ok());
      }
      // Closed inside the block, so the file is complete before Use opens it again through the
      // workspace.
      ASSERT_TRUE((*t)->Close().ok());
    }
    auto work_fields = store::Layout("fkforw", lc);
    ASSERT_TRUE(work_fields.ok());
    ASSERT_TRUE(xbase::Table::Create(dir_ / "fkforw.dbf", *work_fields).ok());

    xbase::Workspace& ws = *run.ws;
    ASSERT_TRUE(ws.Select(1).ok());
    ASSERT_TRUE(ws.Use(dir_ / "fkszam.dbf", "fkszam", {}).ok());
    xbase::IndexDef by_number;
    by_number.key = "fokszam";
    auto order = ws.Current().CreateIndex(dir_ / "fksz1.cdx", by_number);
    ASSERT_TRUE(order.ok()) << order.status().message();
    ASSERT_TRUE(ws.Current().SetOrder(*order).ok());
    // fkforw in area 2 must be the current table from here on; the collector test reselects it
    // after opening its own table.
    ASSERT_TRUE(ws.Select(2).ok());
    ASSERT_TRUE(ws.Use(dir_ / "fkforw.dbf", "fkforw", {}).ok());
    ASSERT_TRUE(app::PUBI(ws, run.vars).ok());
    ASSERT_TRUE(app::INI(ws, run.vars).ok());
  }

  // A voucher line put into the record image before the form is built.
  void Line(const std::vector<std::pair<std::string, xbase::Value>>& values) {
    // Writes go into run vars, which the form reads when Draw builds it; after Draw the tests use
    // Set, which writes the editor's image.
    for (const auto& [name, value] : values) run_->vars.Set(name, value);
  }

  // The screen as KEP leaves it, then the form's fields shown.
  Form& Draw() {
    // Clears with the base colour, draws the header with the table titles, year, month and
    // company, and frames rows 1 to MXS-1. It then builds a fresh Form, with the labels before the
    // fields. Tests call it again after a help or warning screen to get a clean form.
    app::Run& run = *run_;
    const ScreenSettings& s = run.screen;
    Screen& scr = Console::Get().screen();
    scr.Clear(StdAttr(s.SZINK));
    INFO(s, {run.table.JAR1, run.table.JAR2, run.MUEV, run.HO, run.CN});
    scr.Box({1, 0, s.MXS - 1, s.MXO}, kFrameSingle, StdAttr(s.SZINKERET));
    form_ = std::make_unique<Form>(s.SZING, "fkforw");
    voucher_->Labels(*editor_);
    voucher_->Fields(*editor_, *form_);
    form_->Display();
    return *form_;
  }

  int At(const char* var) {
    // Linear search by image-variable name; a name not on the form records a failure and yields
    // -1.
    for (size_t i = 0; i < form_->size(); ++i) {
      if (form_->field(i).name() == var) return static_cast<int>(i);
    }
    ADD_FAILURE() << var << " is not on the form";
    return -1;
  }

  void Keys(const std::string& script) {
    // A script such as "\"12\" Enter" types 12 and presses Enter; "Enter*5" repeats Enter five
    // times.
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }

  // Runs the form from field `var` with `keys` until the keys run out; the
  // screen the user saw then.
  const Screen* ReadFrom(const char* var, const std::string& keys) {
    // The keys are queued before the read starts. The screen is captured when the form waits for a
    // key that is not there, which is how warnings and help screens are caught; the read is left
    // unfinished, so callers Draw again or clear the keys.
    Keys(keys);
    const int start = At(var);
    return ScreenWhenWaiting(backend_, [&] { form_->Read({.start = start, .confirm = true}); });
  }

  // Runs the form from `var` with `keys` and Esc; the field it ended on.
  std::string EndsOn(const char* var, const std::string& keys) {
    // Esc ends the read on whatever field the keys left the cursor in; a refused entry keeps the
    // cursor on its own field, so that field is returned.
    Keys(keys + " Esc");
    FormResult r = form_->Read({.start = At(var), .confirm = true});
    EXPECT_EQ(r.how, FormExit::kEsc);
    return form_->field(static_cast<size_t>(r.field)).name();
  }

  std::string Image(const char* var) { return editor_->image().TextOf(var); }
  // Sets an image variable and shows the form again.
  void Set(const char* var, const xbase::Value& value) {
    // Redisplay is needed because the image changes behind the form's back.
    editor_->image().Set(var, value);
    form_->Display();
  }
  // Plain screen text from the row and column, width cells long.
  std::string Shown(int row, int col, int width) { return Console::Get().screen().Text(row, col, width); }

  // Declared so that form_ is destroyed first and the editor goes before the operations and run it
  // was built with.
  testing::TempDir dir_;
  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<app::Run> run_;
  app::Operations ops_;
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<TableForm> voucher_;
  std::unique_ptr<Form> form_;
};

// A complete line of a customer invoice.
std::vector<std::pair<std::string, xbase::Value>> InvoiceLine() {
  // A customer invoice: 31101 debited against revenue 91 in journal 5, 127000 at rate 27, with the
  // partner account matching the customer.
  return {{"XSORSZ", "  124"},      {"XNAPLO", "5"},         {"XHONAP", "03"},
          {"XBIZSZAM", "KI0001"},   {"XSZT", "V "},          {"XHOSSZUSZ", PadRight("2022/000123", 24)},
          {"XSZAMSZ", "000123"},    {"XDATUM", *Date::FromYmd(2022, 3, 15)},
          {"XSZOVEG", PadRight(H("Árbevétel március"), 30)},
          {"XJELL", "T"},           {"XFOKSZAM", "31101   "},  {"XELLENSZLA", "91      "},
          {"XERTEK", Dec("127000")}, {"XAFAKULCS", "27"},     {"XALAD", "FAL"},
          {"XBSE", "007"},          {"XAFAHO", "03"},        {"XTELJDAT", *Date::FromYmd(2022, 3, 15)},
          {"XKIBDAT", *Date::FromYmd(2022, 3, 15)},          {"XESEDAT", *Date::FromYmd(2022, 3, 30)},
          {"XVSZFOKSZ", "31101   "}};
}

// Golden screens: every field run through with Enter up to the amount, so
// the companions (journal name, account names) show.
TEST_F(VoucherFormTest, GoldenScreens) {
  // Each case starts from InvoiceLine and applies its own extra values over it. Enter is pressed
  // as many times as XERTEK's index, counted from XNAPLO, so the companion texts have been drawn.
  struct Case {
    const char* golden;
    Options options;
    std::vector<std::pair<std::string, xbase::Value>> extra;
  } cases[] = {
      {"voucher_2022_invoice_units_collector", {.tweak = [](app::Run& r) {
         // Units, collector codes and the invoice block switched on, with KRDHK "I".
         r.company.MGI = true;
         r.company.EGYSES = true;
         r.company.PBIZ = true;
         r.settings.KRDHK = "I";
       }},
       {{"XEGYSEG", "BOLT1   "}, {"XMGME", Dec("12")}}},
      {"voucher_2022_shifted_currency_no_invoices", {.tweak = [](app::Run& r) {
         // A business year from July: months 07 to 12, then 21 to 26 for the following January to
         // June, as the month message states.
         r.VKHO = "07";
         r.VVHO = "26";
         r.EUEV = true;
         r.HO = "21";
         r.settings.UEKHO = "07";
         r.company.NSZAML = true;
         r.company.DEVES = true;
         r.company.EGYSZ = true;
       }},
       {{"XHONAP", "21"}, {"XDVZ", "EUR"}, {"XDEVERT", Dec("1000")}, {"XDARF", Dec("395.12")}}},
      {"voucher_2012_invoice_block", {.MUEV = "2012", .tweak = [](app::Run& r) {
         // A 2012 line, with KFELR "I" and the elktgn cost rule on.
         r.settings.KFELR = "I";
         r.company.ELKTGN = true;
       }},
       {{"XVSZNEV", PadRight("Alfa Kft.", 40)}}},
      {"voucher_2016_partner_typed", {.MUEV = "2016", .tweak = [](app::Run& r) { r.vars.Set("XRBS", "N"); }},
       {{"XVSZFOKSZ", "        "}, {"XVSZNEV", PadRight("Alfa Kft.", 40)}, {"XVADOSZAM", PadRight("12345678-2-11", 14)},
        {"XPFE", "I"}}},
      {"voucher_2022_large_reverse_charge", {.large = true, .tweak = [](app::Run& r) {
         // The large screen with reverse-charge sheets available (FORDOS) and an XOSSAFAFK account
         // set.
         r.settings.FORDOS = true;
         r.vars.Set("XOSSAFAFK", "4671    ");
       }},
       {{"XEUO", "AT"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    Open(c.options);
    Line(InvoiceLine());
    Line(c.extra);
    Draw();
    // ReadFrom returns null if the form never waited for a key, which the next line guards
    // against.
    const Screen* shown = ReadFrom("XNAPLO", "Enter*" + std::to_string(At("XERTEK")));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(MatchesGolden(c.golden, *shown));
  }
}

// Refused codes keep the cursor on XNAPLO. An accepted one moves to XHONAP, shows the journal name
// at row 2, column 15, and changes the label at row 5, column 24.
TEST_F(VoucherFormTest, JournalCheckAndName) {
  Open();
  Draw();
  for (const char* refused : {"4", "8", "9", "X"}) {
    // Reset before each try so the refused code typed earlier is not the field's starting value.
    Set("XNAPLO", " ");
    EXPECT_EQ(EndsOn("XNAPLO", std::string("\"") + refused + "\" Enter"), "XNAPLO") << refused;
  }
  Set("XNAPLO", " ");
  EXPECT_EQ(EndsOn("XNAPLO", "\"1\" Enter"), "XHONAP");
  EXPECT_EQ(Shown(2, 15, 6), " Bank ");
  EXPECT_EQ(Shown(5, 24, 10), "kiegy.biz:");
  EXPECT_EQ(EndsOn("XNAPLO", "\"2\" Enter"), "XHONAP");
  EXPECT_EQ(Shown(2, 15, 12), H(" Pénztár    "));
  EXPECT_EQ(Shown(5, 24, 10), H("  szám:   "));
}

// The months of the business year, with the message that names them.
TEST_F(VoucherFormTest, MonthChecks) {
  // Plain years accept 01 to 13; from July only 07 to 12 and 21 to 26, so 06, 13 and 20 are
  // refused there.
  struct Case {
    const char* month;
    bool from_july;  // the business year starts in July
    bool accepted;
  } cases[] = {
      {"13", false, true}, {"14", false, false}, {"21", false, false},
      {"26", true, true},  {"12", true, true},   {"06", true, false}, {"13", true, false}, {"20", true, false},
  };
  for (const Case& c : cases) {
    Open({.tweak = [&c](app::Run& r) {
      if (!c.from_july) return;
      r.VKHO = "07";
      r.VVHO = "26";
      r.EUEV = true;
    }});
    Draw();
    const std::string typed = std::string("\"") + c.month + "\" Enter";
    if (c.accepted) {
      EXPECT_EQ(EndsOn("XHONAP", typed), "XBIZSZAM") << c.month;
      continue;
    }
    const Screen* refused = ReadFrom("XHONAP", typed);
    ASSERT_NE(refused, nullptr) << c.month;
    EXPECT_EQ(RTrim(refused->RowText(24)), H(c.from_july ? "Rossz hónap! Az üzleti év hónapjai: 07-12 és 21-26"
                                                         : "Rossz hónap! Az üzleti év hónapjai: 01-13"))
        << c.month;
    // Drops keys the unfinished read left queued, so the next script starts clean.
    Console::Get().ClearKeys();
    // The extra Enter answers the message, and the refused month still keeps the cursor on XHONAP.
    EXPECT_EQ(EndsOn("XHONAP", typed + " Enter"), "XHONAP") << c.month;
  }
  // Up leaves a failing field without a word; a search takes any month.
  Open();
  Draw();
  // Up moves back to XNAPLO without the month check; in search (KERES) month 14 passes.
  EXPECT_EQ(EndsOn("XHONAP", "\"14\" Up"), "XNAPLO");
  run_->entry.KERES = true;
  EXPECT_EQ(EndsOn("XHONAP", "\"14\" Enter"), "XBIZSZAM");
}

TEST_F(VoucherFormTest, VoucherNumber) {
  Open();
  Draw();
  // An empty voucher number is refused.
  EXPECT_EQ(EndsOn("XBIZSZAM", "Enter"), "XBIZSZAM");  // empty
  EXPECT_EQ(EndsOn("XBIZSZAM", "\"KI0001\" Enter"), "XSZT");
  EXPECT_EQ(Image("XBIZSZAM"), "KI0001");
  // From 2020 a short number brings the help; a key closes it and the
  // number, right-aligned, is taken.
  Set("XBIZSZAM", "      ");
  // The help appears over the form; Draw afterwards rebuilds the screen before the number is typed
  // again.
  const Screen* help = ReadFrom("XBIZSZAM", "\"12\" Enter");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(MatchesGolden("voucher_number_help", *help));
  Draw();
  Set("XBIZSZAM", "      ");
  // The second Enter closes the help, and 12 is stored right-aligned in six places.
  EXPECT_EQ(EndsOn("XBIZSZAM", "\"12\" Enter Enter"), "XSZT");
  EXPECT_EQ(Image("XBIZSZAM"), "    12");
  // "v" asks for no help, nor does a search, nor a year before 2020.
  Set("XBIZSZAM", "      ");
  // "v" is taken without help, and so is any number in search; 7 is stored as "     7".
  EXPECT_EQ(EndsOn("XBIZSZAM", "\"v\" Enter"), "XSZT");
  run_->entry.KERES = true;
  Set("XBIZSZAM", "      ");
  EXPECT_EQ(EndsOn("XBIZSZAM", "\"7\" Enter"), "XSZT");
  EXPECT_EQ(Image("XBIZSZAM"), "     7");
  // Before 2020 the short number passes with one Enter and no help.
  Options before2020;
  before2020.MUEV = "2019";
  Open(before2020);
  Draw();
  EXPECT_EQ(EndsOn("XBIZSZAM", "\"12\" Enter"), "XSZT");
}

// Only T and K pass; lowercase k is stored as "K", and the counter side at row 10, column 13 shows
// the opposite "T".
TEST_F(VoucherFormTest, SideWritesTheCounterSide) {
  Open();
  Draw();
  EXPECT_EQ(EndsOn("XJELL", "\"x\" Enter"), "XJELL");
  EXPECT_EQ(EndsOn("XJELL", "\"k\" Enter"), "XFOKSZAM");
  EXPECT_EQ(Image("XJELL"), "K");
  EXPECT_EQ(Shown(10, 13, 1), "T");
}

// An empty journal is filled from the accounts when the counter account is
// accepted, and an empty side becomes "T".
TEST_F(VoucherFormTest, JournalAndSideProposedFromTheAccounts) {
  // With 384 against 31101, the blank journal becomes "1", as bank comes before customer in
  // NAPTIP, and the blank side becomes "T". The counter side then shows "K" and the counter
  // account's name appears on row 10.
  Open();
  Draw();
  Set("XFOKSZAM", "384     ");
  EXPECT_EQ(EndsOn("XELLENSZLA", "\"31101\" Enter"), "XKTGNEM");
  EXPECT_EQ(Image("XNAPLO"), "1");
  EXPECT_EQ(Image("XJELL"), "T");
  EXPECT_EQ(Shown(2, 9, 1), "1");
  EXPECT_EQ(Shown(2, 15, 6), " Bank ");
  EXPECT_EQ(Shown(10, 13, 1), "K");
  EXPECT_EQ(RTrim(Shown(10, 24, 48)), "Alfa Kft.");
  // A journal already there stays.
  Set("XNAPLO", "3");
  EXPECT_EQ(EndsOn("XELLENSZLA", "Enter"), "XKTGNEM");
  EXPECT_EQ(Image("XNAPLO"), "3");
}

// 119 holds 5000 debit and 4000 credit, so in journal 7 with a blank counter account the side
// becomes K and the amount 1000. The amount is shown on row 14 as "1.000", with a dot grouping
// thousands.
TEST_F(VoucherFormTest, ClosingProposal) {
  Open();
  Draw();
  Set("XNAPLO", "7");
  EXPECT_EQ(EndsOn("XFOKSZAM", "\"119\" Enter"), "XELLENSZLA");
  EXPECT_EQ(Image("XJELL"), "K");
  EXPECT_EQ(editor_->image().NumberOf("XERTEK"), Dec("1000"));
  EXPECT_EQ(Shown(8, 13, 1), "K");
  EXPECT_EQ(Shown(14, 10, 15), "          1.000");
  EXPECT_EQ(RTrim(Shown(8, 24, 48)), H("Egyéb tárgyi eszközök"));

  // Not in another journal, nor against a counter account outside 49.
  for (auto [naplo, ellenszla] : {std::pair{"3", "        "}, std::pair{"7", "384     "}}) {
    // Journal 3, or counter account 384, gives no proposal, so the amount stays 0.
    Open();
    Draw();
    Set("XNAPLO", naplo);
    Set("XELLENSZLA", ellenszla);
    EXPECT_EQ(EndsOn("XFOKSZAM", "\"119\" Enter"), "XELLENSZLA");
    EXPECT_EQ(editor_->image().NumberOf("XERTEK"), Dec("0")) << naplo << ellenszla;
  }
}

// 45401 has PFE "I", so "pfe" follows its name padded to 48; 31101 leaves that place blank.
TEST_F(VoucherFormTest, SupplierWithCashAccountingIsMarked) {
  Open();
  Draw();
  EXPECT_EQ(EndsOn("XFOKSZAM", "\"45401\" Enter"), "XELLENSZLA");
  EXPECT_EQ(Shown(8, 24, 51), PadRight(H("Béta Bt."), 48) + "pfe");
  EXPECT_EQ(EndsOn("XFOKSZAM", "\"31101\" Enter"), "XELLENSZLA");
  EXPECT_EQ(Shown(8, 24, 51), PadRight("Alfa Kft.", 51));
}

TEST_F(VoucherFormTest, CostField) {
  Open();
  Draw();
  // 62 against 454 is a cost line, so a type is expected. 91 is refused because it does not start
  // with 5 or 8, and an accepted 52 shows its name on row 11.
  Set("XFOKSZAM", "62      ");
  Set("XELLENSZLA", "454     ");
  // A cost type must begin with 5 or 8.
  EXPECT_EQ(EndsOn("XKTGNEM", "\"91\" Enter"), "XKTGNEM");
  Set("XKTGNEM", "        ");
  EXPECT_EQ(EndsOn("XKTGNEM", "\"52\" Enter"), "XVON");
  EXPECT_EQ(RTrim(Shown(11, 26, 48)), H("Bérköltség"));
  // Empty on a cost account: accepted after the warning.
  Set("XKTGNEM", "        ");
  // The warning is captured on row 24; after Draw, the second Enter accepts the empty type.
  const Screen* warned = ReadFrom("XKTGNEM", "Enter");
  ASSERT_NE(warned, nullptr);
  EXPECT_EQ(RTrim(warned->Text(24, 0, 30)), H("Hiányzik a költségnem!"));
  Draw();
  EXPECT_EQ(EndsOn("XKTGNEM", "Enter Enter"), "XVON");
  // No cost account: the field must stay empty.
  Set("XFOKSZAM", "384     ");
  Set("XELLENSZLA", "311     ");
  EXPECT_EQ(EndsOn("XKTGNEM", "\"52\" Enter"), "XKTGNEM");
}

// Collector codes come from their table, in search as well.
TEST_F(VoucherFormTest, CollectorCode) {
  // MGI turns the collector field on; fkgyuk is opened in area 4 and indexed on gyuk, and area 2
  // is reselected before Draw.
  Open({.tweak = [](app::Run& r) { r.company.MGI = true; }});
  auto fields = store::Layout("fkgyuk", {2022, true, false});
  ASSERT_TRUE(fields.ok());
  {
    auto t = xbase::Table::Create(dir_ / "fkgyuk.dbf", *fields);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Append().ok());
    ASSERT_TRUE((*t)->Put("GYUK", "K01").ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  xbase::Workspace& ws = *run_->ws;
  ASSERT_TRUE(ws.Select(4).ok());
  ASSERT_TRUE(ws.Use(dir_ / "fkgyuk.dbf", "fkgyuk", {}).ok());
  xbase::IndexDef by_code;
  by_code.key = "gyuk";
  auto order = ws.Current().CreateIndex(dir_ / "fkgy.cdx", by_code);
  ASSERT_TRUE(order.ok());
  ASSERT_TRUE(ws.Current().SetOrder(*order).ok());
  ASSERT_TRUE(ws.Select(2).ok());
  Draw();

  // Empty passes, and typed lowercase "k01" finds K01.
  EXPECT_EQ(EndsOn("XGYUK", "Enter"), "XVON");
  EXPECT_EQ(EndsOn("XGYUK", "\"k01\" Enter"), "XVON");
  Set("XGYUK", "   ");
  const Screen* refused = ReadFrom("XGYUK", "\"K02\" Enter");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(RTrim(refused->Text(24, 0, 40)), H("Nincs ilyen költségkód !"));
  Draw();
  run_->entry.KERES = true;
  Set("XGYUK", "   ");
  // Even in search K02 is refused, and the lookup leaves area 2 selected afterwards.
  EXPECT_EQ(EndsOn("XGYUK", "\"K02\" Enter Enter"), "XGYUK");
  EXPECT_EQ(ws.selected(), 2);
}

TEST_F(VoucherFormTest, ConsolidationMark) {
  Open();
  // ZVON is the voucher's mark so far; with F, E and X are refused while f and blank pass.
  run_->entry.ZVON = "F";
  Draw();
  EXPECT_EQ(EndsOn("XVON", "\"e\" Enter"), "XVON");
  Set("XVON", " ");
  EXPECT_EQ(EndsOn("XVON", "\"f\" Enter"), "XERTEK");
  Set("XVON", " ");
  EXPECT_EQ(EndsOn("XVON", "Enter"), "XERTEK");
  Set("XVON", " ");
  EXPECT_EQ(EndsOn("XVON", "\"x\" Enter"), "XVON");
  // A new voucher has no mark to keep to.
  run_->entry.ZVON = " ";
  Set("XVON", " ");
  EXPECT_EQ(EndsOn("XVON", "\"e\" Enter"), "XERTEK");
  // In search any mark is a criterion.
  run_->entry.ZVON = "F";
  run_->entry.KERES = true;
  Set("XVON", " ");
  EXPECT_EQ(EndsOn("XVON", "\"e\" Enter"), "XERTEK");
}

TEST_F(VoucherFormTest, AmountLimitsAndTally) {
  Open();
  // The tally is 384 with 500 debit and 50 credit, and the line is F on 384 and side T, so an
  // amount of 200 raises the debit to 700.
  run_->entry.XXFK = "384     ";
  run_->entry.XXT = Dec("500");
  run_->entry.XXK = Dec("50");
  Draw();
  Set("XVON", "F");
  Set("XFOKSZAM", "384     ");
  Set("XJELL", "T");
  // Zero and 100000000000 are refused; a refused amount leaves the tally row, row 16, blank.
  EXPECT_EQ(EndsOn("XERTEK", "Enter"), "XERTEK");  // zero
  EXPECT_EQ(EndsOn("XERTEK", "\"100000000000\" Enter"), "XERTEK");
  EXPECT_EQ(RTrim(Shown(16, 36, 43)), "");
  EXPECT_EQ(EndsOn("XERTEK", "\"-99999999998\" Enter"), "XAFAKULCS");
  EXPECT_EQ(EndsOn("XERTEK", "\"200\" Enter"), "XAFAKULCS");
  // The totals use a decimal comma, and the info colour SZININF marks the tally.
  EXPECT_EQ(Shown(16, 36, 43), " 384      T        700,00  K         50,00 ");
  EXPECT_EQ(Console::Get().screen().at(16, 40).attr, StdAttr(run_->screen.SZININF));
  // Up passes a zero amount.
  Set("XERTEK", Dec("0"));
  // Up leaves a zero amount without the check, moving back to XVON.
  EXPECT_EQ(EndsOn("XERTEK", "Up"), "XVON");
}

TEST_F(VoucherFormTest, InvoiceCodeFieldsKeepTheirListsInSearch) {
  Open();
  Draw();
  run_->entry.KERES = true;
  // In search, SZT and BSE still check against their lists, so X and 999 are refused, while SS
  // passes.
  EXPECT_EQ(EndsOn("XSZT", "\"X\" Enter"), "XSZT");
  EXPECT_EQ(EndsOn("XBSE", "\"999\" Enter"), "XBSE");
  Set("XSZT", "  ");
  EXPECT_EQ(EndsOn("XSZT", "\"SS\" Enter"), "XHOSSZUSZ");
  // The VAT month is free in search, checked in entry.
  EXPECT_EQ(EndsOn("XAFAHO", "\"14\" Enter"), "XVELO");
  run_->entry.KERES = false;
  Set("XAFAHO", "  ");
  EXPECT_EQ(EndsOn("XAFAHO", "\"14\" Enter"), "XAFAHO");
}

TEST_F(VoucherFormTest, InvoiceDatesOnlyOnInvoiceLinesOrInSearch) {
  Open();
  Draw();
  // On a line with no invoice type, REND moves past the date fields to XVSZFOKSZ. In search, or
  // with invoice type "S ", it goes on to XTELJDAT.
  EXPECT_EQ(EndsOn("XREND", "Enter"), "XVSZFOKSZ");
  run_->entry.KERES = true;
  EXPECT_EQ(EndsOn("XREND", "Enter"), "XTELJDAT");
  run_->entry.KERES = false;
  Set("XSZT", "S ");
  EXPECT_EQ(EndsOn("XREND", "Enter"), "XTELJDAT");
}

// The items-table stop follows the company's switches, and is made only
// once the items table is built: until then the form ends on its last
// real field, and no key is spent on a stop that shows nothing.
TEST_F(VoucherFormTest, ItemsTableStop) {
  // Each case lists the KBTMJ setting, the screen size, FORDOS and the expected
  // ItemsTableSwitchedOn result, as computed in voucher_pending.cpp.
  struct Case {
    const char* KBTMJ;
    bool large;
    bool FORDOS;
    bool switched_on;
  } cases[] = {
      {"I", false, false, true}, {" ", true, false, true},   {" ", false, false, false},
      {"N", true, false, false}, {"N", false, true, true},
  };
  for (const auto& c : cases) {
    Options o;
    o.large = c.large;
    o.tweak = [&c](app::Run& r) {
      r.settings.KBTMJ = c.KBTMJ;
      r.settings.FORDOS = c.FORDOS;
    };
    Open(o);
    Draw();
    EXPECT_EQ(pending::ItemsTableSwitchedOn(*run_), c.switched_on) << c.KBTMJ << c.large << c.FORDOS;
    // The stop is on the form exactly when ItemsTableStopWanted would say so.
    const bool stop = c.switched_on && pending::ItemsTableBuilt();
    const FormField& last = form_->field(form_->size() - 1);
    ASSERT_EQ(last.name() == "BIZTETKI", stop) << c.KBTMJ << c.large << c.FORDOS;
    // Cases without the stop end here; with it, the stop sits at MXS, MXO and any key ends the
    // form.
    if (!stop) continue;
    EXPECT_EQ(last.row(), run_->screen.MXS);
    EXPECT_EQ(last.col(), run_->screen.MXO);
    Keys("\"x\"");
    FormResult r = form_->Read({.start = static_cast<int>(form_->size()) - 1});
    EXPECT_EQ(r.how, FormExit::kEnded);
  }
}

}  // namespace
}  // namespace zv::entry
