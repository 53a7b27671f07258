#include "app/list_browsers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/kepar.h"
#include "app/run.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;
using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;
using xbase::Type;
using xbase::Value;

class ListBrowserTest : public ::testing::Test {
 public:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    run_.vars.Set("XDVZ1", Value(std::string("EUR")));
    run_.vars.Set("XDVZ2", Value(std::string("USD")));
    run_.vars.Set("XDVZ3", Value(std::string("CHF")));
    run_.vars.Set("XDVZ4", Value(std::string("   ")));
  }
  void TearDown() override { run_.ws->CloseAll().IgnoreError(); }

 public:

  fs::path Make(const std::string& name, const std::vector<xbase::FieldDef>& fields,
                const std::vector<std::vector<Value>>& rows) {
    const fs::path path = dir_ / name;
    auto t = xbase::Table::Create(path, fields);
    EXPECT_TRUE(t.ok());
    for (const auto& row : rows) {
      EXPECT_TRUE((*t)->Append().ok());
      for (size_t i = 0; i < row.size(); ++i) EXPECT_TRUE((*t)->Put(static_cast<int>(i), row[i]).ok());
    }
    EXPECT_TRUE((*t)->Close().ok());
    return path;
  }
  xbase::WorkArea& Use(const fs::path& path, const std::string& alias, const std::string& index_key = "") {
    EXPECT_TRUE(run_.ws->Select(12).ok());
    EXPECT_TRUE(run_.ws->Use(path, alias, {}).ok());
    xbase::WorkArea& area = run_.ws->Current();
    if (!index_key.empty()) {
      auto order = area.CreateIndex(dir_ / (alias + ".cdx"), {.key = index_key});
      EXPECT_TRUE(order.ok());
      EXPECT_TRUE(area.SetOrder(*order).ok());
      EXPECT_TRUE(area.GoTop().ok());
    }
    return area;
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  // The screen when the keys ran out inside `browse`.
  const Screen* After(const std::string& script, const std::function<void()>& browse) {
    Keys(script);
    const Screen* shown = ScreenWhenWaiting(backend_, browse);
    Console::Get().ClearKeys();
    return shown;
  }
  // Runs `browse` through the whole script (it ends the browse).
  void Through(const std::string& script, const std::function<void()>& browse) {
    Keys(script);
    browse();
    Console::Get().ClearKeys();
  }
  std::vector<testing::Record> Rows(const fs::path& path) { return testing::ReadRecords(path); }

  testing::TempDir dir_;
  app::Run run_;
  testing::NoWait no_wait_;
  HeadlessBackend* backend_ = nullptr;
};

const std::vector<xbase::FieldDef> kSzoveg = {{"SZR", Type::kChar, 3}, {"SZOVEG", Type::kChar, 30}};
const std::vector<xbase::FieldDef> kMnb = {{"ADATUM", Type::kDate, 8},
                                           {"DARF1", Type::kNumeric, 8, 4},
                                           {"DARF2", Type::kNumeric, 8, 4},
                                           {"DARF3", Type::kNumeric, 8, 4},
                                           {"DARF4", Type::kNumeric, 8, 4}};

Value DateValue(int y, int m, int d) { return Value(*Date::FromYmd(y, m, d)); }
Value N(const char* n) { return Value(*Decimal::Parse(n)); }

fs::path TextConstants(ListBrowserTest& t) {
  return t.Make("szoveg.dbf", kSzoveg,
                {{Value("1  "), Value(H("Bankköltség"))},
                 {Value("2  "), Value(H("Bérleti díj"))},
                 {Value("5  "), Value(H("Postaköltség"))}});
}

// The text constants: the box at the right, the hint on the last row; a
// typed digit seeks the code; Ctrl+T deletes nothing; below the last row a
// new record comes with SZR "Z  " and its first cell in the input at once.
TEST_F(ListBrowserTest, TextConstants) {
  const fs::path path = TextConstants(*this);
  xbase::WorkArea& area = Use(path, "szoveg", "szr");
  const Screen* shown = After("", [&] { SZBONGESZ(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("szbongesz_text_constants", *shown));

  Through("\"5\" Esc", [&] { SZBONGESZ(run_, &no_wait_); });
  EXPECT_EQ(area.Text("SZR"), "5  ") << "the typed digit sought the code";
  area.GoTop().IgnoreError();
  Through("\"9\" Esc", [&] { SZBONGESZ(run_, &no_wait_); });
  EXPECT_EQ(area.Text("SZR"), "1  ") << "no code 9: the position stays";

  shown = After("Ctrl+T", [&] { SZBONGESZ(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)).find(H("törölni")), std::string::npos);
  Through("Ctrl+T Esc", [&] { SZBONGESZ(run_, &no_wait_); });
  EXPECT_EQ(Rows(path).size(), 3u) << "Ctrl+T does nothing on the text constants";

  shown = After("Down Down Down", [&] { SZBONGESZ(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)).substr(0, 9), "Uj rekord");
  Through("Down Down Down Left Enter \"7\" Enter \"Telefon\" Enter Esc", [&] { SZBONGESZ(run_, &no_wait_); });
  auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3]["SZR"].str().substr(0, 1), "7") << "the queued Enter edited the new record's first cell";
  EXPECT_EQ(RTrim(rows[3]["SZOVEG"].str()), "Telefon");

  Through("Down Down Down Down Enter Esc", [&] { SZBONGESZ(run_, &no_wait_); });
  EXPECT_EQ(Rows(path).size(), 4u) << "\"Nem\" appends nothing";
}

// The exchange rates: the currency codes as titles; below the last row in
// the first column "Uj rekord", and the new row takes its date and rates;
// Ctrl+T deletes after "Igen".
TEST_F(ListBrowserTest, ExchangeRates) {
  const fs::path path = Make("mnb2026.dbf", kMnb,
                             {{DateValue(2026, 1, 2), N("400.1234"), N("370.5"), N("420"), N("0")},
                              {DateValue(2026, 1, 5), N("401"), N("371.25"), N("421.5"), N("0")}});
  Use(path, "mnb");
  const Screen* shown = After("", [&] { DBONGESZ(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("dbongesz", *shown));

  shown = After("Down Down", [&] { DBONGESZ(run_, &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(RTrim(shown->RowText(24)).substr(0, 9), "Uj rekord");
  Through("Down Down Left Enter \"20260106\" Enter \"402.5\" Enter Esc", [&] { DBONGESZ(run_, &no_wait_); });
  auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["ADATUM"].date().ToDisplay(), "2026.01.06") << "the new rate row takes a date";
  EXPECT_EQ(rows[2]["DARF1"].num().ToString(), "402.5000");

  Through("Ctrl+T Left Enter Esc", [&] { DBONGESZ(run_, &no_wait_); });
  rows = Rows(path);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["ADATUM"].date().ToDisplay(), "2026.01.05");
}

// A record another workstation holds: "Más matat itt!", and it stays as it
// was, for a change and for a deletion alike.
TEST_F(ListBrowserTest, LockedRecordStaysAsItWas) {
  const fs::path path = Make("mnb2026.dbf", kMnb, {{DateValue(2026, 1, 2), N("400"), N("0"), N("0"), N("0")}});
  Use(path, "mnb");
  testing::OtherWorkstation other(path, testing::OtherWorkstation::Hold::kRecordLock, 1);
  ASSERT_TRUE(other.holding());
  for (const char* script : {"Right \"399\" Enter", "Ctrl+T Left Enter"}) {
    const Screen* shown = After(script, [&] { DBONGESZ(run_, &no_wait_); });
    ASSERT_NE(shown, nullptr) << script;
    EXPECT_EQ(RTrim(shown->RowText(24)), H("Más matat itt!")) << script;
  }
  auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["DARF1"].num().ToString(), "400.0000");
}

// The online invoice list: only NAPLO is edited, and only to " ", "2",
// "5" or "6"; the B65A data only deletes.
TEST_F(ListBrowserTest, PoliciesOfTheImportLists) {
  const fs::path path = Make("oszamlak.dbf", {{"SZAMLASZ", Type::kChar, 10}, {"NEV", Type::kChar, 10}, {"NAPLO", Type::kChar, 1}},
                             {{Value("A1"), Value("Elso"), Value("5")}});
  Use(path, "oszamlak");
  Through("Right \"X\" Enter Right \"3\" Enter Esc Esc", [&] { IBONGESZ(run_, "", &no_wait_); });
  EXPECT_EQ(RTrim(Rows(path)[0]["NEV"].str()), "Elso") << "NEV is not OSZAMLAK's edited column";
  EXPECT_EQ(Rows(path)[0]["NAPLO"].str(), "5") << "3 is refused";
  Through("Right Right \"6\" Esc", [&] { IBONGESZ(run_, "", &no_wait_); });
  EXPECT_EQ(Rows(path)[0]["NAPLO"].str(), "6");

  const GridPolicy* b65a = GridPolicyOf("b65a");
  ASSERT_NE(b65a, nullptr);
  EXPECT_TRUE(b65a->deletes);
  EXPECT_FALSE(b65a->edits || b65a->appends);
  EXPECT_EQ(GridPolicyOf("fkforw"), nullptr);
}

// The policies with their own append and edit rules, in the import grid:
// OSAFORE's new line copies the current one (amount 0, account, VAT code
// and ALAD empty) and shows its counter on the box; M65E2's new row takes
// the voucher being entered; a table whose first field is SZVKEZD edits
// its first column too and moves up after an edit.
TEST_F(ListBrowserTest, AppendAndEditRulesOfThePolicies) {
  run_.vars.Set("XBIZSZAM", Value(std::string("B00042")));
  using Records = std::vector<testing::Record>;
  const struct Case {
    const char* alias;
    std::vector<xbase::FieldDef> fields;
    std::vector<std::vector<Value>> rows;
    const char* script;   // ends the grid, unless a counter is looked for
    const char* counter;  // on the box's top row once the script ran out
    std::function<void(Records)> check;
  } kCases[] = {
      {"osafore",
       {{"SZAMLASZ", Type::kChar, 10}, {"FOKSZAM", Type::kChar, 8}, {"AFAKULCS", Type::kChar, 2},
        {"ALAD", Type::kChar, 2}, {"ERTEK", Type::kNumeric, 12, 2}, {"MEGJ", Type::kChar, 10}},
       {{Value("A1"), Value("5291"), Value("27"), Value("X"), N("1000"), Value("egy")},
        {Value("A1"), Value("5292"), Value("18"), Value("Y"), N("2000"), Value("ket")}},
       "Down Down Left Enter Enter",
       " 3/ 3",
       [](Records rows) {
         ASSERT_EQ(rows.size(), 3u);
         EXPECT_EQ(RTrim(rows[2]["SZAMLASZ"].str()), "A1");
         EXPECT_EQ(RTrim(rows[2]["MEGJ"].str()), "ket") << "the copy is of the current record";
         EXPECT_EQ(rows[2]["ERTEK"].num().ToString(), "0.00");
         for (const char* f : {"FOKSZAM", "AFAKULCS", "ALAD"}) EXPECT_EQ(RTrim(rows[2][f].str()), "") << f;
         EXPECT_EQ(rows[1]["ERTEK"].num().ToString(), "2000.00") << "the copied record stays";
       }},
      {"m65e2",
       {{"SZAMLASZ", Type::kChar, 10}, {"BIZSZAM", Type::kChar, 10}, {"ERTEK", Type::kNumeric, 12, 2}},
       {{Value("E-1"), Value("B00041"), N("10")}},
       "Down Left Enter \"E-77\" Enter Esc",
       nullptr,
       [](Records rows) {
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_EQ(RTrim(rows[1]["SZAMLASZ"].str()), "E-77") << "the new row takes its number";
         EXPECT_EQ(RTrim(rows[1]["BIZSZAM"].str()), "B00042");
         EXPECT_EQ(rows[1]["ERTEK"].num().ToString(), "0.00");
       }},
      {"fksablon",
       {{"SZVKEZD", Type::kChar, 4}, {"SZOVEG", Type::kChar, 20}},
       {{Value("A"), Value("egy")}, {Value("B"), Value("ket")}},
       "Down \"X\" Enter \"Y\" Enter Esc",
       nullptr,
       [](Records rows) {
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_EQ(rows[1]["SZVKEZD"].str().substr(0, 1), "X") << "the first column is edited";
         EXPECT_EQ(rows[0]["SZVKEZD"].str().substr(0, 1), "Y") << "after the edit the cursor went up";
         EXPECT_EQ(RTrim(rows[0]["SZOVEG"].str()), "egy");
       }},
      {"fksablon",
       {{"KOD", Type::kChar, 4}, {"SZOVEG", Type::kChar, 20}},
       {{Value("A"), Value("egy")}, {Value("B"), Value("ket")}},
       "Down \"X\" Enter Esc",
       nullptr,
       [](Records rows) {
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_EQ(RTrim(rows[1]["KOD"].str()), "B") << "without SZVKEZD the first column only seeks";
         EXPECT_EQ(RTrim(rows[1]["SZOVEG"].str()), "ket");
       }},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.alias) + " " + c.script);
    const fs::path path = Make(std::string(c.alias) + std::to_string(++n) + ".dbf", c.fields, c.rows);
    Use(path, c.alias);
    if (c.counter != nullptr) {
      const Screen* shown = After(c.script, [&] { IBONGESZ(run_, "", &no_wait_); });
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->RowText(5).substr(static_cast<size_t>(run_.screen.MXO - 8), 5), c.counter);
    } else {
      Through(c.script, [&] { IBONGESZ(run_, "", &no_wait_); });
    }
    c.check(Rows(path));
    run_.ws->CloseAll().IgnoreError();
  }
}

// The bank import lines: the bank's name from the caller on row 4.
TEST_F(ListBrowserTest, BankImportLinesShowTheBank) {
  const fs::path path = Make("kontb.dbf", {{"FORGTIPUS", Type::kChar, 30}, {"FOKSZAM", Type::kChar, 8}},
                             {{Value("Jutalék"), Value("5291")}});
  Use(path, "kontb");
  const Screen* shown = After("", [&] { IBONGESZ(run_, "OTP Bank", &no_wait_); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(AllTrim(shown->RowText(4)), "OTP Bank");
  EXPECT_EQ(AllTrim(shown->RowText(23)), H("Ctrl T - törlés      Esc - kilépés"));
  Through("Down Left Enter Enter Esc", [&] { IBONGESZ(run_, "OTP Bank", &no_wait_); });
  auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["FORGTIPUS"].str().substr(0, 2), "Z ") << "KONTB's preset";
}

}  // namespace
}  // namespace zv::app
