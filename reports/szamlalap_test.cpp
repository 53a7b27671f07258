#include "reports/szamlalap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "print/printer_setup.h"
#include "store/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "util/cp852.h"
#include "xbase/dbf_test_support.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using testing::H;
using xbase::Value;

class RecordingSzamlaLap : public SzamlaLapQuestions {
 public:
  void Message(std::string_view text) override { said.emplace_back(text); }
  std::vector<std::string> said;
};

Decimal Dec(const char* text) { return *Decimal::Parse(text); }

// A posting: account, contra, month, day, voucher, debit, credit.
struct P {
  const char* FOKSZAM;
  const char* ELLENSZLA;
  const char* HONAP;
  int day;
  const char* BIZSZAM;
  const char* TARTOZIK;
  const char* KOVETEL;
  const char* NAPLO = "3";
  const char* EGYSEG = "";
  bool OV = false;
};

class SzamlaLapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Year());
    MakeTables();
    settings_.tables = &tables_;
    settings_.print_file = Year() / "szlala00.prn";
    settings_.company_dir = dir_.path();
    settings_.report.printer = *print::PrinterSetup("1", "");  // ESC/P, LAPSOR 60
    settings_.report.CN = H("Minta Kft.");
    settings_.report.KDATE = *Date::FromYmd(2024, 3, 15);
    settings_.report.directory = Year();
    settings_.stnames = &stnames_;
    settings_.MUEV = "2024";
    settings_.KNBA = {"", "384,", "381,", "", "", "311,", "454,", ""};
    settings_.EGYSES = true;
  }
  fs::path Year() const { return dir_ / "2024"; }
  // Empty tables (again).
  void MakeTables() {
    for (const char* table : {"fkszam", "fkszfo", "fkgyuk"}) {
      auto fields = store::Layout(table, {.year = 2024});
      ASSERT_TRUE(fields.ok());
      auto t = xbase::Table::Create(Year() / (std::string(table) + "24.dbf"), *fields);
      ASSERT_TRUE(t.ok()) << t.status().message();
      ASSERT_TRUE((*t)->Close().ok());
    }
  }
  void Account(const char* fokszam, const char* name, const char* nytart, const char* nykov,
               const char* halmtart = "0", const char* halmkov = "0") {
    testing::AppendRecord(Year() / "fkszam24.dbf", {{"FOKSZAM", Value(std::string(fokszam))},
                                                    {"FOKNEV", Value(H(name))},
                                                    {"NYTART", Value(Dec(nytart))},
                                                    {"NYKOV", Value(Dec(nykov))},
                                                    {"HALMTART", Value(Dec(halmtart))},
                                                    {"HALMKOV", Value(Dec(halmkov))}});
  }
  void Post(const std::vector<P>& lines) {
    for (const P& p : lines) {
      testing::AppendRecord(Year() / "fkszfo24.dbf",
                            {{"FOKSZAM", Value(std::string(p.FOKSZAM))},
                             {"ELLENSZLA", Value(std::string(p.ELLENSZLA))},
                             {"HONAP", Value(std::string(p.HONAP))},
                             {"DATUM", Value(*Date::FromYmd(2024, std::stoi(p.HONAP), p.day))},
                             {"BIZSZAM", Value(std::string(p.BIZSZAM))},
                             {"TARTOZIK", Value(Dec(p.TARTOZIK))},
                             {"KOVETEL", Value(Dec(p.KOVETEL))},
                             {"NAPLO", Value(std::string(p.NAPLO))},
                             {"EGYSEG", Value(std::string(p.EGYSEG))},
                             {"SZOVEG", Value(H("Tétel"))},
                             {"NAPLAP", Value(Decimal::FromInt(1))},
                             {"OV", Value(p.OV)}});
    }
  }
  Result<SzamlaLapOutcome> Run(const SzamlaLapQuery& q) { return DoSzamlaLap(settings_, q, questions_); }
  static std::vector<std::string> Balances(const SzamlaLapOutcome& r) {
    std::vector<std::string> out;
    for (const SheetLine& l : r.lines) out.push_back(l.FOKSZAM + " " + l.ELLENSZLA + " " + l.EGYENLEG.ToString(2));
    return out;
  }

  testing::TempDir dir_;
  SzamlaLapSettings settings_;
  print::SavedLists stnames_;
  store::YearTables tables_{dir_ / "2024", "24"};
  RecordingSzamlaLap questions_;
};

// From month 03: the running totals start from the opening and take in
// the lines of months 01 and 02 (not the opening journal's, which the
// opening holds), so the first March line shows the year-to-date balance.
// Three lines of one supplier invoice print as one, the contra account
// marked "_"; its bank payment stays a line of its own; a posting merged
// at posting time (OV) is marked too.
TEST_F(SzamlaLapTest, FromMarchTheRunningTotalsStartAtTheOpeningAndInvoiceLinesMerge) {
  settings_.KFOSSZ = "I";
  Account("384", "Bank", "1000", "0");
  Account("454", "Szállító", "0", "0");
  Post({
      {"384", "491", "01", 1, "NY1", "1000", "0", "0"},  // the opening itself
      {"384", "311", "01", 10, "B1", "200", "0", "1"},
      {"384", "454", "02", 5, "B2", "0", "50", "1"},
      {"384", "311", "03", 2, "B3", "30", "0", "1", "", true},
      {"454", "521", "03", 4, "S1", "0", "100", "6"},
      {"454", "522", "03", 4, "S1", "0", "20", "6"},
      {"454", "466", "03", 4, "S1", "0", "27", "6"},
      {"454", "384", "03", 4, "S1", "147", "0", "1"},
      {"454", "521", "03", 9, "S2", "0", "10", "6"},
  });
  Result<SzamlaLapOutcome> r = Run({.from_month = "03", .to_month = "03"});
  ASSERT_TRUE(r.ok()) << r.status().message();
  ASSERT_EQ(r->outcome, SzamlaLapOutcome::Outcome::kListed);
  EXPECT_EQ(Balances(*r), (std::vector<std::string>{"384 311_ 1180.00", "454 521_ -147.00", "454 384 0.00",
                                                    "454 521 -10.00"}));
  EXPECT_EQ(r->lines[1].KOVETEL, Dec("147"));
  const std::string printed = testing::ReadFileBytes(settings_.print_file);
  EXPECT_EQ(printed.find(H("Nyitó:")), std::string::npos) << "no opening row from March";
  EXPECT_NE(printed.back(), '\f');
  EXPECT_TRUE(r->exported.empty()) << "only a full-year run exports";
}

// A unit pattern with "?": only the units it matches, no opening row and
// running totals from 0.
TEST_F(SzamlaLapTest, AUnitPatternSelectsItsUnitsAndStartsFromZero) {
  Account("521", "Anyag", "500", "0");
  Post({
      {"521", "454", "01", 3, "S1", "10", "0", "6", "12"},
      {"521", "454", "01", 4, "S2", "20", "0", "6", "21"},
      {"521", "454", "02", 5, "S3", "40", "0", "6", "13"},
      {"521", "454", "02", 6, "S4", "80", "0", "6", "1"},
  });
  Result<SzamlaLapOutcome> r = Run({.unit = "1?"});
  ASSERT_TRUE(r.ok()) << r.status().message();
  // A unit of one character matches too: "?" takes the blank.
  EXPECT_EQ(Balances(*r), (std::vector<std::string>{"521 454 10.00", "521 454 50.00", "521 454 130.00"}));
  EXPECT_EQ(testing::ReadFileBytes(settings_.print_file).find(H("Nyitó:")), std::string::npos);
}

// No account in the range, or months out of order: refused, nothing written.
TEST_F(SzamlaLapTest, NoAccountInTheRangeIsRefused) {
  Account("384", "Bank", "0", "0");
  struct Case {
    SzamlaLapQuery q;
    std::string said;
  } cases[] = {
      {{.from_account = "5"}, H("Nincs! 5 - 99999999")},
      {{.from_account = "384", .to_account = "383"}, H("Nincs! 384 - 38399999")},
      {{.from_account = "38", .to_account = "383"}, H("Nincs! 38 - 38399999")},
  };
  for (const Case& c : cases) {
    questions_.said.clear();
    Result<SzamlaLapOutcome> r = Run(c.q);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->outcome, SzamlaLapOutcome::Outcome::kRefused);
    EXPECT_EQ(questions_.said, std::vector<std::string>{c.said});
  }
  Result<SzamlaLapOutcome> r = Run({.from_month = "05", .to_month = "03"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->outcome, SzamlaLapOutcome::Outcome::kRefused);
  EXPECT_FALSE(fs::exists(settings_.print_file));
}

// Compact mode: an account that ends (its closing rule) on a row below 52
// lets the next one follow after an empty row; from row 52 on it starts a
// new page.  One row per line: the first account's rule lands on row
// 12 + lines.
TEST_F(SzamlaLapTest, CompactModeStartsTheNextAccountOnTheSamePageOnlyBelowRow52) {
  settings_.XEKS = "E";
  struct Case {
    int lines;
    bool same_page;
  } cases[] = {{38, true}, {39, true}, {40, false}, {41, false}};  // the rule on rows 50, 51, 52, 53
  for (const Case& c : cases) {
    MakeTables();
    Account("311", "Vevő", "0", "0");
    Account("384", "Bank", "0", "0");
    std::vector<P> lines;
    for (int i = 0; i < c.lines; ++i) lines.push_back({"311", "911", "01", 1 + i % 28, "K1", "1", "0", "5"});
    lines.push_back({"384", "311", "02", 1, "B1", "5", "0", "1"});
    Post(lines);
    Result<SzamlaLapOutcome> r = Run({.to_month = "06"});
    ASSERT_TRUE(r.ok()) << r.status().message();
    const std::string printed = testing::ReadFileBytes(settings_.print_file);
    EXPECT_EQ(printed.find('\f'), printed.rfind('\f')) << "at most one form feed: no closing one";
    const size_t second = printed.find("384       Bank");
    ASSERT_NE(second, std::string::npos);
    const bool same_page = printed.find('\f') > second;
    EXPECT_EQ(same_page, c.same_page) << c.lines << " lines";
    // On the same page: the first account's closing rule, an empty row,
    // and the next account two rows down.
    const std::string rule(132, '\xc4');
    if (c.same_page) EXPECT_EQ(printed.substr(second - rule.size() - 6, rule.size() + 6), rule + "\r\n\r\n\r\n");
  }
}

// A full-year run exports every printed line into "fl" + yymmdd + ".xls"
// in the company directory: a dBASE table that another reader reads, the
// account's name on its first record only; nothing else is left there.
// An account whose stored totals differ from its lines gets the warning.
// The same whether the outcome keeps the lines (the batch command) or not
// (the screen).
TEST_F(SzamlaLapTest, AFullYearRunExportsADbaseTableAndChecksTheStoredTotals) {
  Account("311", "Vevő", "100", "0", "400", "0");  // stored debit off by 100
  Account("384", "Bank", "0", "0", "0", "0");
  Post({
      {"311", "911", "01", 5, "K1", "200", "0", "5"},
      {"311", "911", "02", 6, "K2", "0", "50", "5"},
      {"311", "911", "02", 7, "K3", "0", "10", "5"},
  });
  for (const bool keep_lines : {true, false}) {
    SCOPED_TRACE(keep_lines ? "lines kept" : "no lines kept");
    settings_.keep_lines = keep_lines;
    Result<SzamlaLapOutcome> r = Run({});
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->lines.size(), keep_lines ? 3u : 0u);
    EXPECT_EQ(r->differing, std::vector<std::string>{"311"});
    EXPECT_NE(testing::ReadFileBytes(settings_.print_file).find(H("A főkönyvi számon nem ennyi van!")),
              std::string::npos);
    const fs::path xls = dir_ / "fl240315.xls";
    EXPECT_EQ(r->exported, xls);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2024", "fl240315.xls"}));
    const std::vector<testing::Record> rows = testing::ReadRecords(xls);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("FOKNEV").str(), PadRight(H("Vevő"), 50));
    EXPECT_EQ(AllTrim(rows[1].at("FOKNEV").str()), "");
    EXPECT_EQ(AllTrim(rows[2].at("FOKNEV").str()), "");
    EXPECT_EQ(rows[0].at("NAPLO").str(), "O");
    EXPECT_EQ(rows[1].at("KOVETEL").num(), Dec("50"));
    EXPECT_EQ(rows[2].at("EGYENLEG").num(), Dec("240"));
    EXPECT_EQ(rows[1].at("DATUM").date(), *Date::FromYmd(2024, 2, 6));
  }
  ZV_REQUIRE_ORACLES(oracles);
  xbase::testing::ExpectOracleAgrees(oracles, dir_ / "fl240315.xls");
}

}  // namespace
}  // namespace zv::reports
