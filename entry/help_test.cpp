#include "entry/help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/record_image.h"
#include "app/run.h"
#include "app/table_grid.h"
#include "app/templates.h"
#include "app/value_lists.h"
#include "entry/accounts.h"
#include "entry/editor.h"
#include "entry/voucher_form.h"
#include "store/catalog.h"
#include "term/color.h"
#include "term/headless.h"
#include "ui/browse.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/index.h"
#include "xbase/table.h"

namespace zv::entry {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;
using xbase::Value;

Decimal HelpDec(const char* text) { return *Decimal::Parse(text); }
Date HelpDay(int y, int m, int d) { return *Date::FromYmd(y, m, d); }

using HelpRecord = std::vector<std::pair<std::string, Value>>;

// A table of layout `layout` (business year 2026) with `rows`.
void HelpTable(const fs::path& path, std::string_view layout, const std::vector<HelpRecord>& rows) {
  auto fields = store::Layout(layout, {.year = 2026});
  ASSERT_TRUE(fields.ok()) << layout;
  fs::create_directories(path.parent_path());
  auto t = xbase::Table::Create(path, *fields);
  ASSERT_TRUE(t.ok()) << t.status().message();
  for (const HelpRecord& r : rows) {
    ASSERT_TRUE((*t)->Append().ok());
    for (const auto& [field, value] : r) ASSERT_TRUE((*t)->Put(field, value).ok()) << field;
  }
  ASSERT_TRUE((*t)->Close().ok());
}

// A voucher line: month, serial, voucher, journal, text, side, accounts,
// amount; then what else it names.
HelpRecord HelpLine(const char* honap, const char* sorsz, const char* bizszam, const char* naplo, const char* szoveg,
                    const char* fokszam, const char* ellenszla, const char* ertek, HelpRecord more = {}) {
  HelpRecord r = {{"HONAP", Value(honap)},
                  {"SORSZ", Value(PadLeft(sorsz, 5))},
                  {"BIZSZAM", Value(PadLeft(bizszam, 6))},
                  {"NAPLO", Value(naplo)},
                  {"SZOVEG", Value(H(szoveg))},
                  {"JELL", Value("T")},
                  {"FOKSZAM", Value(fokszam)},
                  {"ELLENSZLA", Value(ellenszla)},
                  {"ERTEK", Value(HelpDec(ertek))},
                  {"DATUM", Value(HelpDay(2026, 2, 10))}};
  r.insert(r.end(), more.begin(), more.end());
  return r;
}

// The voucher form over the record image, and a form of every kind of
// look-up (as the constants form and the statement rows have them), on a
// company year with work lines, posted lines, templates, collector codes,
// statement rows, exchange rates, postcodes and street kinds.
class HelpTest : public ::testing::Test {
 protected:
  void Open(bool large = false) {
    if (run_) run_->ws->CloseAll().IgnoreError();
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    backend_ = large ? InstallHeadlessConsole(30, 96) : InstallHeadlessConsole();
    SetInsertMode(false);
    run_ = std::make_unique<app::Run>();
    app::Run& run = *run_;
    run.MUEV = "2026";
    run.EV = "26";
    run.HO = "03";
    run.CN = "Minta Kft.";
    run.screen = ScreenSettings::For(large, "1", "");
    run.MXS = run.screen.MXS;
    run.MXO = run.screen.MXO;
    run.pictures = app::PictureTemplates::ForYear(run.MUEV);
    run.paths.SetDrive('X', dir_.path());
    run.HKOZ = "X:\\";
    run.GYOKER = "X:\\KORVANT";
    run.CKOZOS = "X:\\KORVANT\\REZUZUR\\";
    run.company.DEVES = true;
    run.vars.Set("XRBS", " ");
    run.vars.Set("XOSSAFAFK", "        ");
    run.vars.Set("XDVZ1", "EUR");
    run.vars.Set("XDVZ2", "USD");
    run.table = {2, "fkforw", "FORGALOM", "sorsz", "FORGALOM", "Felvitel"};
    app::TOMBOK(run);
    run.KNBA = {"", "384,", "381,", "", "", "311,", "454,", "", "", ""};
    run.vars.SetList("KVSZNEV", {PadRight(H("Cirmos Kereskedő Bt."), 40) + PadRight("11112222333", 14),
                                 PadRight(H("Édes Ernő"), 40) + std::string(14, ' ')});
    Tables();
    ASSERT_TRUE(FOKSZAMBE(run).ok());
    run.entry.FELVITEL = true;
    editor_ = std::make_unique<Editor>(run, ops_);
    voucher_ = MakeVoucherForm();
    BindHelpKeys(run);
  }
  void TearDown() override {
    if (run_) run_->ws->CloseAll().IgnoreError();
  }

  void Tables() {
    const fs::path d = dir_.path();
    auto account = [](const char* number, const char* name) {
      return HelpRecord{{"FOKSZAM", Value(number)}, {"FOKNEV", Value(H(name))}};
    };
    HelpTable(d / "fkszam26.dbf", "fkszam",
              {account("311", "Vevők"), account("31101", "Alfa Kft."), account("31102", "Cirmos Bt."),
               account("384", "Elszámolási betétszámla"), account("454", "Szállítók"), account("45401", "Béta Bt."),
               account("45402", "Delta Zrt."), account("466", "Előzetesen felszámított áfa"),
               account("5211", "Anyagköltség"), account("91", "Árbevétel")});
    HelpTable(d / "fkforw26.dbf", "fkforw",
              {HelpLine("03", "101", "BK0001", "1", "Alfa fizetett", "384", "31101", "1000"),
               HelpLine("03", "102", "BK0001", "1", "Bankköltség", "5211", "384", "25"),
               HelpLine("03", "103", "BK0002", "1", "Cirmos fizetett", "384", "31102", "500"),
               HelpLine("03", "104", "V00001", "3", "Átvezetés", "384", "466", "10")});
    const HelpRecord be1 = {{"SZT", Value("S ")}, {"HOSSZUSZ", Value("SZ-2026/17")}};
    HelpTable(d / "fkforg26.dbf", "fkforw",
              {HelpLine("02", "11", "BE0001", "6", "Anyag", "5211", "45401", "10000", be1),
               HelpLine("02", "12", "BE0001", "6", "Anyag áfa", "466", "45401", "2700", be1),
               HelpLine("02", "13", "BK0009", "1", "Béta fizetés", "45401", "384", "12700",
                        {{"SZAMSZ", Value("BE0001")}}),
               HelpLine("02", "14", "BE0002", "6", "Energia", "5211", "45402", "3000",
                        {{"SZT", Value("S ")}, {"HOSSZUSZ", Value("D-55")}}),
               HelpLine("02", "15", "KI0001", "5", "Áru", "31101", "91", "5000",
                        {{"SZT", Value("V ")}, {"HOSSZUSZ", Value("KI-2026/1")}})});
    HelpTable(d / "fksabl26.dbf", "fksabl",
              {{{"SABLONN", Value("BERLETI")}, {"SZOVEG", Value(H("Bérleti díj"))}},
               {{"SABLONN", Value("ENERGIA")}, {"SZOVEG", Value("Villany")}}});
    HelpTable(d / "fkgyuk26.dbf", "fkgyuk",
              {{{"GYUK", Value("A01")}, {"GYUKNEV", Value(H("Központ"))}},
               {{"GYUK", Value("B02")}, {"GYUKNEV", Value("Bolt")}}});
    HelpTable(d / "merl26.dbf", "merl",
              {{{"SOR", Value("   001")}, {"MERNEV", Value("A. Befektetett eszközök")}, {"EF", Value("E")}},
               {{"SOR", Value("   002")}, {"MERNEV", Value(H("I. Immateriális javak"))}, {"EF", Value("E")}}});
    HelpTable(d / "KORVANT" / "IRSZAM.dbf", "IRSZAM",
              {{{"IRSZAM", Value("1011")}, {"HELYSEG", Value("Budapest")}, {"TELEPR", Value(H("I. kerület"))}},
               {{"IRSZAM", Value("1012")}, {"HELYSEG", Value("Budapest")}, {"TELEPR", Value(H("I. kerület"))}},
               {{"IRSZAM", Value("2000")}, {"HELYSEG", Value("Szentendre")}},
               {{"IRSZAM", Value("2100")}, {"HELYSEG", Value(H("Gödöllő"))}},
               {{"IRSZAM", Value("7621")}, {"HELYSEG", Value(H("Pécs"))}}});
    HelpTable(d / "KORVANT" / "KOZTERJ.dbf", "KOZTERJ",
              {{{"KOZTERJ", Value(H("tér"))}}, {{"KOZTERJ", Value(H("út"))}}, {{"KOZTERJ", Value("utca")}}});
    // The rates as days are added, one day late: the table's order is not
    // the dates' order.  Good Friday (04.03) and Easter Monday (04.06)
    // have none.
    auto rate = [](Date day, const char* eur, const char* usd) {
      return HelpRecord{{"ADATUM", Value(day)}, {"DARF1", Value(HelpDec(eur))}, {"DARF2", Value(HelpDec(usd))}};
    };
    HelpTable(d / "KORVANT" / "REZUZUR" / "mnb2026.dbf", "mnb",
              {rate(HelpDay(2026, 4, 1), "400.1", "350.2"), rate(HelpDay(2026, 4, 7), "399.9", "349"),
               rate(HelpDay(2026, 4, 2), "401.5", "351")});
    fs::create_directories(d / "MELLEKLET");
    testing::WriteFile(d / "MELLEKLET" / "kieg.pdf", "%PDF");
    testing::WriteFile(d / "MELLEKLET" / "erfelh.pdf", "%PDF");

    xbase::Workspace& ws = *run_->ws;
    ws.set_hide_deleted(true);
    struct Use {
      int area;
      const char* file;
      const char* alias;
    };
    for (const Use& u : {Use{1, "fkszam26.dbf", "fkszam"}, Use{2, "fkforw26.dbf", "fkforw"},
                         Use{4, "fkgyuk26.dbf", "fkgyuk"}, Use{6, "merl26.dbf", "fkmerl"},
                         Use{9, "fksabl26.dbf", "fksablon"}}) {
      ASSERT_TRUE(ws.Select(u.area).ok());
      ASSERT_TRUE(ws.Use(d / u.file, u.alias, {}).ok()) << u.file;
    }
    xbase::IndexDef by_number;
    by_number.key = "fokszam";
    ASSERT_TRUE(ws.Select(1).ok());
    auto order = ws.Current().CreateIndex(d / "fksz1.cdx", by_number);
    ASSERT_TRUE(order.ok()) << order.status().message();
    ASSERT_TRUE(ws.Current().SetOrder(*order).ok());
    ASSERT_TRUE(ws.Select(2).ok());
    ASSERT_TRUE(app::PUBI(ws, run_->vars).ok());
    ASSERT_TRUE(app::INI(ws, run_->vars).ok());
  }

  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }

  // ---- the voucher form

  // The image's values, then the screen as the editor draws it with the
  // form's fields.
  void Voucher(const std::vector<std::pair<std::string, Value>>& values) {
    app::Run& run = *run_;
    for (const auto& [name, value] : values) editor_->image().Set(name, value);
    const ScreenSettings& s = run.screen;
    Screen& scr = Console::Get().screen();
    scr.Clear(StdAttr(s.SZINK));
    INFO(s, {run.table.JAR1, run.table.JAR2, run.MUEV, run.HO, run.CN});
    scr.Box({1, 0, s.MXS - 1, s.MXO}, kFrameSingle, StdAttr(s.SZINKERET));
    form_ = std::make_unique<Form>(s.SZING, "fkforw");
    voucher_->Labels(*editor_);
    voucher_->Fields(*editor_, *form_);
    form_->Display();
  }

  int At(Form& form, const std::string& var) {
    for (size_t i = 0; i < form.size(); ++i) {
      if (form.field(i).name() == var) return static_cast<int>(i);
    }
    ADD_FAILURE() << var << " is not on the form";
    return 0;
  }

  // The voucher form from `var` with `keys` until they run out: the screen
  // the user saw then.
  const Screen* VoucherFrom(const std::string& var, const std::string& keys) {
    Keys(keys);
    const int start = At(*form_, var);
    return ScreenWhenWaiting(backend_, [&] { form_->Read({.start = start}); });
  }

  std::string Image(const char* var) { return editor_->image().TextOf(var); }

  // ---- a form with a field of every kind of look-up

  struct LookupForm {
    std::map<std::string, std::string> texts;
    Decimal XDARF = HelpDec("401.5");
    Decimal XERTEK = HelpDec("1000");
    Date XDATUM = HelpDay(2026, 4, 6);
    Form form{"w/n,n/w,n,n,w/n", "lookups"};
    int escs = 0;  // the form's own Esc (the "Vissza a menühöz:" box)
  };

  std::unique_ptr<LookupForm> Lookups() {
    auto f = std::make_unique<LookupForm>();
    struct Field {
      const char* var;
      int row, col, width;
      const char* value;
      const char* picture;
    };
    const Field fields[] = {
        {"XNAPLO", 2, 2, 1, "1", ""},           {"XFOKSZAM", 2, 10, 8, "384", ""},
        {"XELLENSZLA", 2, 20, 8, "31101", ""},  {"XBIZSZAM", 3, 2, 6, "BK0001", ""},
        {"XSZAMSZ", 3, 10, 6, "BE0001", ""},    {"XHOSSZUSZ", 3, 20, 24, "", ""},
        {"XBANKKISZ", 3, 50, 4, "0001", ""},    {"XSABLONN", 4, 2, 14, "ENERGIA", ""},
        {"XSOR", 4, 20, 6, "   002", ""},      {"XGYUK", 4, 30, 3, "B02", "@!"},
        {"XIRSZAM", 8, 12, 4, "2100", ""},      {"XHELYSEG", 8, 18, 28, "Gödöllő", "@S25"},
        {"XLIRSZAM", 12, 12, 4, "", ""},        {"XLHELYSEG", 12, 18, 28, "", "@S25"},
        {"XKOZTERJ", 9, 45, 15, "utca", "@S14"}, {"XVSZNEV", 14, 2, 40, "", ""},
        {"XVADOSZAM", 14, 50, 14, "", ""},      {"XTKIEGMF", 16, 2, 76, "X:\\MELLEKLET\\kieg.pdf", "@S60"},
        {"XSZOVEG", 18, 2, 30, "Szöveg", ""},  {"XMERALG", 19, 2, 168, "+001+002", "@S60"},
        {"XMALGKIV", 20, 2, 64, "", "@S60"},
    };
    for (const Field& fd : fields) f->texts[fd.var] = PadRight(H(fd.value), fd.width);
    for (const Field& fd : fields) f->form.Text(fd.row, fd.col, fd.var, &f->texts[fd.var], fd.picture);
    f->form.Number(5, 2, "XDARF", &f->XDARF, run_->pictures.PZ34);
    f->form.Number(5, 20, "XERTEK", &f->XERTEK, run_->pictures.PE122);
    f->form.DateField(5, 40, "XDATUM", &f->XDATUM);
    return f;
  }

  // Runs the look-up form from `var` with `keys` and PgDn, which ends it.
  FormResult RunLookups(LookupForm& f, const std::string& var, const std::string& keys) {
    Keys(keys + " PgDn");
    LookupForm* p = &f;
    return f.form.Read({.start = At(f.form, var), .on_esc = [p] {
                          ++p->escs;
                          return false;
                        }});
  }

  std::string Row(const Screen& s, int row) { return Cp852ToUtf8(s.RowText(row)); }
  // The column at which `text` (UTF-8) begins on a row, or -1.
  int ColOf(const Screen& s, int row, const std::string& text) {
    const size_t at = s.RowText(row).find(H(text));
    return at == std::string::npos ? -1 : static_cast<int>(at);
  }
  // The row of `s` holding `text` (UTF-8), or -1.
  int RowOf(const Screen& s, const std::string& text) {
    for (int r = 0; r < s.rows(); ++r) {
      if (Row(s, r).find(text) != std::string::npos) return r;
    }
    return -1;
  }
  // Whether the text at (row, col) is shown as the current entry of a help.
  bool Current(const Screen& s, int row, int col) {
    return s.at(row, col).attr == ColorSetting::Of(run_->screen.SZINHELP).enhanced;
  }

  testing::TempDir dir_;
  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<app::Run> run_;
  app::Operations ops_;
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<TableForm> voucher_;
  std::unique_ptr<Form> form_;
};

TEST(HelpKeyOfField, NameWithoutPrefixAndDigit) {
  EXPECT_EQ(HelpKey("XDVZ1"), "DVZ");
  EXPECT_EQ(HelpKey("QNAPLO"), "NAPLO");
  EXPECT_EQ(HelpKey("xellenszla2"), "ELLENSZLA");
  EXPECT_EQ(HelpKey("BIZSZAM"), "BIZSZAM");
  EXPECT_EQ(HelpKey("XF78"), "F7");
}

TEST_F(HelpTest, WhatF1OffersByField) {
  Open();
  struct Case {
    const char* field;
    HelpKind kind;
  } cases[] = {
      {"XNAPLO", HelpKind::kCodeList},      {"QNAPLO", HelpKind::kCodeList},
      {"NAPLO", HelpKind::kKeyHelp},         // a grid cell has no code list
      {"XDVZ1", HelpKind::kCodeList},       {"XAFAKULCS", HelpKind::kCodeList},
      {"XFOKSZAM", HelpKind::kAccountList}, {"XELLENSZLA2", HelpKind::kAccountList},
      {"XKRFOKSZ", HelpKind::kAccountList}, {"XDKFOKSZ", HelpKind::kAccountList},
      {"XBIZSZAM", HelpKind::kTable},       {"BIZSZAM", HelpKind::kTable},
      {"XLIRSZAM", HelpKind::kTable},       {"XBKOZTERJ", HelpKind::kTable},
      {"XDARF", HelpKind::kTable},          {"XSABLONN", HelpKind::kTable},
      {"XERTEK", HelpKind::kAmount},        {"XELOZMSZ", HelpKind::kPreviousInvoices},
      {"XF78", HelpKind::kReverseCharge},   {"XMERALG", HelpKind::kMeralg},
      {"MALGKIV", HelpKind::kMalgkiv},      {"XTKVIZSF", HelpKind::kFiles},
      {"XSZOVEG", HelpKind::kKeyHelp},      {"XSZAMLASZAM", HelpKind::kKeyHelp},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpKindOf(*run_, c.field), c.kind) << c.field;
  // The invoice editors belong to their years and to the work file.
  run_->MUEV = "2012";
  EXPECT_EQ(HelpKindOf(*run_, "XERTEK"), HelpKind::kKeyHelp);
  EXPECT_EQ(HelpKindOf(*run_, "XELOZMSZ"), HelpKind::kKeyHelp);
  run_->MUEV = "2026";
  run_->table.ALLOMANY = 1;
  EXPECT_EQ(HelpKindOf(*run_, "XELOZMSZ"), HelpKind::kKeyHelp);
}

// F1 on the journal: the journals with the current one highlighted;
// "6  Bejövő" types 6, which the journal's own check takes (its name shows).
TEST_F(HelpTest, JournalPickListTypesTheCode) {
  Open();
  Voucher({{"XNAPLO", Value("1")}});
  const Screen* list = VoucherFrom("XNAPLO", "F1");
  ASSERT_NE(list, nullptr);
  const int bank = RowOf(*list, "1  Bank");
  ASSERT_GT(bank, 0) << RenderScreen(*list);
  EXPECT_EQ(bank, 5);  // the box from row 3, below the field's row 2: "0  Nyitó" first
  EXPECT_EQ(ColOf(*list, bank, "1  Bank"), 3);
  EXPECT_TRUE(Current(*list, bank, 3));
  EXPECT_FALSE(Current(*list, bank + 5, 3));
  EXPECT_NE(Row(*list, bank + 5).find("6  Bejövő"), std::string::npos);

  BindHelpKeys(*run_);
  Voucher({{"XNAPLO", Value("1")}});
  const Screen* after = VoucherFrom("XNAPLO", "F1 6 Enter");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Image("XNAPLO"), "6");
  EXPECT_NE(Row(*after, 2).find(" Bejövő "), std::string::npos) << Row(*after, 2);
  EXPECT_EQ(RowOf(*after, "1  Bank"), -1);  // the list is gone
}

// Shift+F2 on an account: the suppliers by name when it holds "454", the
// customers when it is empty or holds "311"; the account of the entry is
// typed and the account check shows its name.
TEST_F(HelpTest, PartnersByNameOnTheAccount) {
  Open();
  struct Case {
    const char* value;
    const char* first;  // the first entry of the list
    const char* typed;
  } cases[] = {
      {"454", "B 45401    Béta Bt.", "45401"},
      {"", "A 31101    Alfa Kft.", "31101"},
      {"311", "A 31101    Alfa Kft.", "31101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    BindHelpKeys(*run_);
    Voucher({{"XFOKSZAM", Value(PadRight(c.value, 8))}});
    const Screen* list = VoucherFrom("XFOKSZAM", "Shift+F2");
    ASSERT_NE(list, nullptr);
    const int row = RowOf(*list, c.first);
    EXPECT_EQ(row, 4) << RenderScreen(*list);
    if (row > 0) {
      EXPECT_EQ(ColOf(*list, row, c.first), run_->screen.MXO - 60);
    }

    BindHelpKeys(*run_);
    Voucher({{"XFOKSZAM", Value(PadRight(c.value, 8))}});
    const Screen* after = VoucherFrom("XFOKSZAM", "Shift+F2 Enter Enter");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Image("XFOKSZAM"), PadRight(c.typed, 8));
    const std::string name = std::string(c.first).substr(11);
    EXPECT_NE(Row(*after, 8).find(name), std::string::npos) << Row(*after, 8);
  }
  // Not an account field: nothing.
  BindHelpKeys(*run_);
  Voucher({{"XSZOVEG", Value(PadRight("x", 30))}});
  const Screen* text = VoucherFrom("XSZOVEG", "Shift+F2");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(RowOf(*text, "Alfa Kft."), -1);
}

// F1 on the short invoice number of a bank line, answered "Könyvelt": the
// invoice's lines (not the bank line that paid it), F9 set to its partner
// account and said on the status row; Enter takes the voucher number and,
// the line's long number being empty, the invoice's.
TEST_F(HelpTest, BankLineFindsThePostedInvoice) {
  Open();
  const std::vector<std::pair<std::string, Value>> bank_line = {
      {"XNAPLO", Value("1")}, {"XSZAMSZ", Value("BE0001")}, {"XFOKSZAM", Value("45401   ")},
      {"XELLENSZLA", Value("384     ")}};
  Voucher(bank_line);
  const Screen* question = VoucherFrom("XSZAMSZ", "F1");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(RTrim(Row(*question, run_->screen.MXS)), "Állomány:   Könyvelt   Munka");

  BindHelpKeys(*run_);
  Voucher(bank_line);
  const Screen* shown = VoucherFrom("XSZAMSZ", "F1 Left Enter");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(run_->entry.F9, "45401");
  EXPECT_EQ(RTrim(Row(*shown, run_->screen.MXS)), "F9 - 45401");
  // Its two lines (10,000 and the VAT 2,700), not the bank line that paid
  // it (12,700) nor another invoice (3,000).
  EXPECT_GT(RowOf(*shown, "SZ-2026/17 "), 0) << RenderScreen(*shown);
  EXPECT_GT(RowOf(*shown, " 10.000 "), 0);
  EXPECT_GT(RowOf(*shown, " 2.700 "), 0);
  EXPECT_EQ(RowOf(*shown, "12.700"), -1);
  EXPECT_EQ(RowOf(*shown, "3.000"), -1);
  EXPECT_EQ(RowOf(*shown, "BK0001"), -1);  // the work file is not shown

  BindHelpKeys(*run_);
  run_->entry.F9.clear();
  Voucher(bank_line);
  const Screen* after = VoucherFrom("XSZAMSZ", "F1 Left Enter Enter");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Image("XSZAMSZ"), "BE0001");
  EXPECT_EQ(Image("XHOSSZUSZ"), PadRight("SZ-2026/17", 24));
  EXPECT_EQ(RTrim(Row(*after, run_->screen.MXS)), "F9 - 45401");

  // A long number not posted anywhere: "Nincs!", nothing taken.
  BindHelpKeys(*run_);
  Voucher({{"XNAPLO", Value("1")}, {"XSZAMSZ", Value("      ")}, {"XHOSSZUSZ", Value(PadRight("NINCS-1", 24))}});
  const Screen* none = VoucherFrom("XSZAMSZ", "F1 Left Enter");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(RTrim(Row(*none, run_->screen.MXS)), "Nincs!");
}

// The line names no invoice but a partner: that partner's lines outside
// the bank and cash journals.
TEST_F(HelpTest, LinesOfThePartnerWithoutANumber) {
  Open();
  Voucher({{"XNAPLO", Value("1")}, {"XSZAMSZ", Value("      ")}, {"XHOSSZUSZ", Value(std::string(24, ' '))},
           {"XFOKSZAM", Value("384     ")}, {"XELLENSZLA", Value("45402   ")}});
  const Screen* shown = VoucherFrom("XSZAMSZ", "F1 Left Enter");
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(RowOf(*shown, "BE0002  S   D-55 "), 0) << RenderScreen(*shown);
  EXPECT_EQ(RowOf(*shown, "BE0001"), -1);
  EXPECT_EQ(run_->entry.F9, "");  // no invoice was named
}

// The rate field with the voucher date on Easter Monday opens on the last
// rate before it (Thursday's: Good Friday has none); Enter only looks.
TEST_F(HelpTest, RateOnAHolidayIsTheLastBefore) {
  Open();
  const std::vector<std::pair<std::string, Value>> line = {
      {"XDATUM", Value(HelpDay(2026, 4, 6))}, {"XDVZ", Value("EUR")}, {"XDARF", Value(HelpDec("0"))}};
  Voucher(line);
  const Screen* shown = VoucherFrom("XDARF", "F1");
  ASSERT_NE(shown, nullptr);
  const int thursday = RowOf(*shown, "2026.04.02");
  ASSERT_GT(thursday, 0) << RenderScreen(*shown);
  EXPECT_TRUE(Current(*shown, thursday, ColOf(*shown, thursday, "2026.04.02")));
  // From its row on, in date order, though the table is not.
  EXPECT_EQ(thursday, 7);  // the box from row 4: headings, their line, the rows
  EXPECT_EQ(RowOf(*shown, "2026.04.07"), thursday + 1);
  EXPECT_EQ(RowOf(*shown, "2026.04.01"), -1);
  EXPECT_NE(Row(*shown, 5).find("EUR"), std::string::npos);
  EXPECT_NE(Row(*shown, 5).find("USD"), std::string::npos);

  BindHelpKeys(*run_);
  Voucher(line);
  ASSERT_NE(VoucherFrom("XDARF", "F1 Enter"), nullptr);
  EXPECT_TRUE(editor_->image().NumberOf("XDARF").IsZero());
}

// Golden screens: the account list, the voucher browse on both screens,
// the key help (F1 on the text: its constants are on F2).
TEST_F(HelpTest, GoldenScreens) {
  struct Case {
    const char* golden;
    bool large;
    const char* field;
    Value value;
    const char* keys;
  } cases[] = {
      {"help_account_list", false, "XFOKSZAM", Value("384     "), "F1"},
      {"help_bizszam_browse", false, "XBIZSZAM", Value("      "), "F1 Enter"},
      {"help_bizszam_browse_large", true, "XBIZSZAM", Value("      "), "F1 Enter"},
      {"help_keys", false, "XSZOVEG", Value(PadRight("Bank", 30)), "F1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Open(c.large);
    Voucher({{c.field, c.value}});
    const Screen* shown = VoucherFrom(c.field, c.keys);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(MatchesGolden(c.golden, *shown));
    run_->ws->CloseAll().IgnoreError();
  }
}

// BIZSZAM with a value: only the lines of the vouchers beginning with it,
// opened on their last lines; Enter takes the row's voucher number.
TEST_F(HelpTest, VoucherNumberBeginningWithTheValue) {
  Open();
  auto f = Lookups();
  f->texts["XBIZSZAM"] = PadRight("BK", 6);
  Keys("F1 Enter");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { f->form.Read({.start = At(f->form, "XBIZSZAM")}); });
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(RowOf(*shown, "Cirmos fizetett"), 0) << RenderScreen(*shown);
  EXPECT_EQ(RowOf(*shown, "Átvezetés"), -1);
  const int last = RowOf(*shown, "Cirmos fizetett");
  EXPECT_TRUE(Current(*shown, last, ColOf(*shown, last, "BK0002")));

  BindHelpKeys(*run_);
  f = Lookups();
  f->texts["XBIZSZAM"] = PadRight("BK", 6);
  RunLookups(*f, "XBIZSZAM", "F1 Enter Up Enter");
  EXPECT_EQ(f->texts["XBIZSZAM"], "BK0001");
}

// Enter on a look-up types the row's value into the field, and a postcode
// fills the town beside it; a partner name brings its tax number.
TEST_F(HelpTest, EnterTakesTheRow) {
  Open();
  struct Case {
    const char* field;
    const char* value;
    const char* keys;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"XIRSZAM", "1012", "F1 Enter", {{"XIRSZAM", "1012"}, {"XHELYSEG", "Budapest I. kerület"}}},
      {"XIRSZAM", "", "F1 Down Down Enter", {{"XIRSZAM", "2000"}, {"XHELYSEG", "Szentendre"}}},
      {"XLIRSZAM", "76", "F1 Enter", {{"XLIRSZAM", "7621"}, {"XLHELYSEG", "Pécs"}, {"XHELYSEG", "Gödöllő"}}},
      {"XKOZTERJ", "ut", "F1 Enter Enter", {{"XKOZTERJ", "utca"}}},
      {"XGYUK", "", "F1 Enter", {{"XGYUK", "A01"}}},
      {"XSABLONN", "", "F1 Down Enter Enter", {{"XSABLONN", "ENERGIA"}}},
      {"XSOR", "", "F1 Enter", {{"XSOR", "   001"}}},  // right-aligned as the row has it
      {"XVSZNEV", "Cirmos", "F1 Enter Enter", {{"XVSZNEV", "Cirmos Kereskedő Bt."}, {"XVADOSZAM", "11112222333"}}},
      {"XNAPLO", "3", "F1 Down Down Enter", {{"XNAPLO", "5"}}},
      {"XFOKSZAM", "45", "F1 Enter Enter", {{"XFOKSZAM", "454"}}},
      {"XTKIEGMF", "X:\\MELLEKLET\\kieg.pdf", "F1 Enter Enter", {{"XTKIEGMF", "X:\\MELLEKLET\\erfelh.pdf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.keys);
    BindHelpKeys(*run_);
    auto f = Lookups();
    f->texts[c.field] = PadRight(H(c.value), static_cast<int>(f->texts[c.field].size()));
    RunLookups(*f, c.field, c.keys);
    for (const auto& [var, text] : c.expected) EXPECT_EQ(RTrim(f->texts[var]), H(text)) << var;
    EXPECT_EQ(backend_->KeysLeft(), 0u);
  }
}

// Esc in every kind of look-up takes nothing: the field and its companions
// stay, the form goes on without its own Esc box, no table stays open and
// the work file keeps its record.
TEST_F(HelpTest, EscInEveryLookupChangesNothing) {
  Open();
  struct Case {
    const char* field;
    const char* keys;
  } cases[] = {
      {"XNAPLO", "F1 Esc"},                  // value list
      {"XFOKSZAM", "F1 Esc"},                // account list
      {"XFOKSZAM", "Shift+F2 Esc"},          // customers by name
      {"XVSZNEV", "F1 Esc"},                 // partner names
      {"XBIZSZAM", "F1 Esc"},                // "Állomány:" itself
      {"XBIZSZAM", "F1 Enter Esc"},          // the work file
      {"XSZAMSZ", "F1 Left Enter Esc"},      // the posted lines
      {"XBANKKISZ", "F1 Enter Esc"},
      {"XSABLONN", "F1 Esc"},                // templates
      {"XSOR", "F1 Esc"},                    // statement rows
      {"XGYUK", "F1 Esc"},                   // collector codes
      {"XDARF", "F1 Esc"},                   // exchange rates
      {"XIRSZAM", "F1 Esc"},                 // postcodes (and the town)
      {"XKOZTERJ", "F1 Esc"},                // street kinds
      {"XTKIEGMF", "F1 Esc"},                // files of the folder
      {"XSZOVEG", "F1 Esc"},                 // key help
      {"XMERALG", "F1 Esc"},                 // texts
      {"XMALGKIV", "F1 Esc"},
      {"XERTEK", "F1 Esc"},                  // the split's place: key help for now
  };
  xbase::WorkArea& work = *run_->ws->Find("fkforw");
  ASSERT_TRUE(work.GoTo(3).ok());
  const int areas_before = [&] {
    int n = 0;
    for (int a = 1; a < 64; ++a) n += run_->ws->Area(a) != nullptr && run_->ws->Area(a)->in_use();
    return n;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.keys);
    BindHelpKeys(*run_);
    auto f = Lookups();
    const std::map<std::string, std::string> before = f->texts;
    const Decimal darf = f->XDARF, ertek = f->XERTEK;
    const FormResult r = RunLookups(*f, c.field, c.keys);
    EXPECT_EQ(r.how, FormExit::kPageKey);
    EXPECT_EQ(f->form.field(static_cast<size_t>(r.field)).name(), c.field);
    EXPECT_EQ(f->escs, 0);
    EXPECT_EQ(f->texts, before);
    EXPECT_EQ(f->XDARF, darf);
    EXPECT_EQ(f->XERTEK, ertek);
    EXPECT_EQ(backend_->KeysLeft(), 0u);
    EXPECT_EQ(work.recno(), 3u);
    int areas = 0;
    for (int a = 1; a < 64; ++a) areas += run_->ws->Area(a) != nullptr && run_->ws->Area(a)->in_use();
    EXPECT_EQ(areas, areas_before);
    EXPECT_EQ(run_->ws->selected(), 2);
  }
  // The keys are bound as before: F1 and Shift+F2 to the help, Esc to
  // nothing.
  HotKeys& keys = Console::Get().hot_keys();
  EXPECT_EQ(keys.OperationOf(key::kF1), "HELP");
  EXPECT_EQ(keys.OperationOf(key::kShift | key::F(2)), "VSZNEVSOR");
  EXPECT_FALSE(keys.IsBound(key::kEsc));
}

// The postcode browse in the constants' place, opened on the postcode the
// field begins with.
TEST_F(HelpTest, PostcodeBrowseGolden) {
  Open();
  auto f = Lookups();
  f->texts["XIRSZAM"] = "20  ";
  Keys("F1");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { f->form.Read({.start = At(f->form, "XIRSZAM")}); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("help_postcode_browse", *shown));
}

// The posted lines held by another workstation: "Más matatja!  " and their
// name, then the look-up runs on the current table, the work file.
TEST_F(HelpTest, PostedLinesHeldElsewhere) {
  Open();
  auto held = xbase::Table::Open(dir_.path() / "fkforg26.dbf", {.exclusive = true});
  ASSERT_TRUE(held.ok()) << held.status().message();
  auto f = Lookups();
  Keys("F1 Left Enter");
  const Screen* said = ScreenWhenWaiting(backend_, [&] { f->form.Read({.start = At(f->form, "XBIZSZAM")}); });
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(RTrim(Row(*said, run_->screen.MXS)), "Más matatja!  X:\\fkforg26.dbf");

  BindHelpKeys(*run_);
  f = Lookups();
  f->texts["XBIZSZAM"] = "      ";
  Keys("F1 Left Enter Enter");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { f->form.Read({.start = At(f->form, "XBIZSZAM")}); });
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(RowOf(*shown, "Alfa fizetett"), 0) << RenderScreen(*shown);
}

// The texts of the statement algorithms: the balance sheet's and the
// profit and loss's first lines, each box closed by a key.
TEST_F(HelpTest, AlgorithmTexts) {
  Open();
  struct Case {
    int ALLOMANY;
    const char* field;
    int first_row;
    const char* first;
    int last_row;
  } cases[] = {
      {6, "XMERALG", 13, "A számlák, számlacsoportok illetve mérlegsorok összevonására van lehetöség.", 24},
      {7, "XMERALG", 13, "A fk. számlák illetve eredménykimutatás sorok összevonására van lehetöség.", 22},
      {6, "XMALGKIV", 13, "Az algoritmusba beírt csoportokból kimaradó  konkrét főkönyvi számok  fel-", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    run_->table.ALLOMANY = c.ALLOMANY;
    BindHelpKeys(*run_);
    auto f = Lookups();
    Keys("F1");
    const Screen* shown = ScreenWhenWaiting(backend_, [&] { f->form.Read({.start = At(f->form, c.field)}); });
    ASSERT_NE(shown, nullptr);
    const std::string first = H(c.first);
    EXPECT_EQ(shown->Text(c.first_row, 1, static_cast<int>(first.size())), first);
    EXPECT_EQ(Row(*shown, c.last_row).substr(0, std::string("└").size()), "└");
  }
}

// F1 in the one-cell input of a grid over the work file: the cell's field
// has its look-up over the same table, which is back on the grid's record
// afterwards.
TEST_F(HelpTest, CellInputOfAGrid) {
  Open();
  xbase::WorkArea& work = *run_->ws->Find("fkforw");
  app::AreaRows rows(work);
  rows.GoTop();
  ASSERT_EQ(rows.Skip(2), 2);  // the third line, BK0002
  app::TableColumns columns = app::ColumnsOf(work, {{"Biz.sz.", "", "BIZSZAM"}, {"Szöveg", "", "SZOVEG"}});
  BrowseGrid grid(rows, columns.columns, {4, 1, 20, 60});
  Keys("Ctrl+Y F1 Enter Enter Enter");  // emptied: the browse from the top
  Result<app::CellInput> typed = app::EditCell(work, "BIZSZAM", "", grid, 1, "n/w");
  ASSERT_TRUE(typed.ok()) << typed.status().message();
  EXPECT_TRUE(typed->kept);
  EXPECT_EQ(typed->value.str(), "BK0001");  // the first line of the browse, from the top
  EXPECT_EQ(work.recno(), 3u);
}

// F1 where no field waits (a menu, a choice bar): the line of help of the
// menus over the last three rows; a key closes it and the bar goes on.
TEST_F(HelpTest, MenuHelpLine) {
  Open();
  Keys("F1");
  int MFEL = 1;
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { ChoiceBar(run_->screen, 0, "", {"Egy", "Ketto"}, MFEL); });
  ASSERT_NE(shown, nullptr);
  const int mxs = run_->screen.MXS;
  // The arrows are the characters 24 and 25.
  const std::string line = H("Választás ") + "\x18 vagy \x19" + H(" majd ENTER , vagy a menüpont száma");
  EXPECT_NE(shown->RowText(mxs - 1).find(line), std::string::npos) << RenderScreen(*shown);
  EXPECT_EQ(Row(*shown, mxs - 2).substr(0, std::string("┌").size()), "┌");
  EXPECT_EQ(Row(*shown, mxs).substr(0, std::string("└").size()), "└");

  Keys("F1 Esc Down Enter");
  MFEL = 1;
  ChoiceBar(run_->screen, 0, "", {"Egy", "Ketto"}, MFEL);
  EXPECT_EQ(MFEL, 2);
}

}  // namespace
}  // namespace zv::entry
