#include "reports/kivonat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print/printer_setup.h"
#include "store/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using testing::H;
using xbase::Value;

class KivonatRecordingQuestions : public KivonatQuestions {
 public:
  void Message(std::string_view text) override { said.emplace_back(text); }
  std::vector<std::string> said;
};

struct KivonatChartRow {
  const char* FOKSZAM;
  const char* FKTIP;
  const char* FOKNEV;  // UTF-8
  const char* HALMTART;
  const char* HALMKOV;
};

// A drive with a company directory and its year, the chart of the year
// given, the trial balance of the year as posted.
class KivonatExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::create_directories(Year()));
    auto fields = store::Layout("fkszam", {.year = 2026});
    ASSERT_TRUE(fields.ok());
    auto t = xbase::Table::Create(Year() / "fkszam26.dbf", *fields);
    ASSERT_TRUE(t.ok()) << t.status().message();
    ASSERT_TRUE((*t)->Close().ok());
    settings_.tables = &tables_;
    settings_.company_dir = Company();
    settings_.report.printer = *print::PrinterSetup("1", "");
    settings_.report.CN = "Minta Kft.";
    settings_.report.directory = Year();
    settings_.stnames = &stnames_;
    settings_.MUEV = "2026";
    settings_.HO = "03";
  }
  fs::path Company() const { return drive_ / "KORVANT" / "REZUZUR" / "MINTA"; }
  fs::path Year() const { return Company() / "2026"; }
  void Chart(const std::vector<KivonatChartRow>& rows) {
    for (const KivonatChartRow& r : rows) {
      testing::AppendRecord(Year() / "fkszam26.dbf", {{"FOKSZAM", Value(std::string(r.FOKSZAM))},
                                                      {"FKTIP", Value(std::string(r.FKTIP))},
                                                      {"FOKNEV", Value(H(r.FOKNEV))},
                                                      {"NYTART", Value(*Decimal::Parse("1.00"))},
                                                      {"HALMTART", Value(*Decimal::Parse(r.HALMTART))},
                                                      {"HALMKOV", Value(*Decimal::Parse(r.HALMKOV))}});
    }
  }
  // The trial balance of the whole year on working date `day` of March.
  KivonatOutcome Run(int day) {
    settings_.report.KDATE = *Date::FromYmd(2026, 3, day);
    settings_.print_file = Year() / "kivona00.prn";
    AdottOutcome basis;
    basis.KHO = basis.VHO = "  ";
    KivonatRecordingQuestions questions;
    Result<KivonatOutcome> r = DoKivonat(settings_, KivonatQuery{}, basis, questions);
    EXPECT_TRUE(r.ok()) << r.status().message();
    return r.ok() ? *r : KivonatOutcome{};
  }

  testing::TempDir drive_;
  store::YearTables tables_{Year(), "26"};
  KivonatSettings settings_;
  print::SavedLists stnames_;
};

// Summary account 38 carries the sums of its detail accounts 381 and 3811
// (and the opening of 384, which itself is left out for lack of
// cumulative figures); the table is in the order that puts a summary account after
// its detail accounts; the text has the detail accounts in account order,
// whole forints.
TEST_F(KivonatExportTest, SummaryAccountsCarryTheirDetailAccountsSums) {
  Chart({{"311", " ", "Vevők", "1234.50", "0.49"},
         {"38", "O", "Pénzeszközök", "0", "0"},
         {"381", " ", "Pénztár", "100.00", "40.00"},
         {"3811", " ", "Házipénztár", "5.50", "0.00"},
         {"384", " ", "Bank", "0.00", "0.00"},
         {"454", " ", "Szállítók", "10.00", "2010.60"}});
  const KivonatOutcome r = Run(15);
  EXPECT_EQ(r.text_export, Company() / "fk260315.txt");
  EXPECT_EQ(r.table_export, Company() / "fk260315.xls");
  EXPECT_EQ(testing::ReadFileBytes(r.text_export), H("311\tVevők\t1235\t0\r\n"
                                                     "381\tPénztár\t100\t40\r\n"
                                                     "3811\tHázipénztár\t6\t0\r\n"
                                                     "454\tSzállítók\t10\t2011\r\n"));
  const std::vector<testing::Record> table = testing::ReadRecords(r.table_export);
  std::vector<std::string> rows;
  for (const testing::Record& rec : table) {
    std::string row = AllTrim(rec.at("FOKSZAM").str()) + " " + AllTrim(rec.at("FKTIP").str());
    for (const char* f : {"NYTART", "HALMTART", "HALMKOV", "BAZITART", "BAZIKOV"}) row += " " + rec.at(f).num().ToString(2);
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "311  1.00 1234.50 0.49 1234.01 0.00",
                      "3811  1.00 5.50 0.00 5.50 0.00",
                      "381  1.00 100.00 40.00 60.00 0.00",
                      "38 O 3.00 105.50 40.00 65.50 0.00",
                      "454  1.00 10.00 2010.60 0.00 2000.60",
                  }));
  for (const auto& e : fs::directory_iterator(Company())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "2026" || name == "fk260315.txt" || name == "fk260315.xls" || name == "fkexport.lst")
        << "left in the company directory: " << name;
  }
}

// A later day's trial balance removes the exports an earlier one wrote,
// unless the user changed them; files of the user's with similar names, in
// the company directory or the drive's root, stay.
TEST_F(KivonatExportTest, OnlyTheProgramsOwnUnchangedExportsAreRemoved) {
  Chart({{"311", " ", "Vevők", "100.00", "0.00"}});
  auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
  const fs::path users[] = {Company() / "fk0notes.txt", drive_ / "fk000101.dbf", Company() / "fk260101.txt",
                            Company() / "fk1.txt", Year() / "fk260301.xls"};
  for (const fs::path& p : users) write(p, "the user's own");
  const KivonatOutcome first = Run(1);
  ASSERT_TRUE(fs::exists(Company() / "fk260301.txt"));
  ASSERT_TRUE(fs::exists(Company() / "fk260301.xls"));
  const KivonatOutcome second = Run(2);
  EXPECT_EQ(second.removed, (std::vector<fs::path>{Company() / "fk260301.txt", Company() / "fk260301.xls"}));
  EXPECT_FALSE(fs::exists(Company() / "fk260301.txt"));
  EXPECT_FALSE(fs::exists(Company() / "fk260301.xls"));
  // The user opens the day's text export and saves it with a column of
  // their own: it is theirs from then on.
  write(Company() / "fk260302.txt", "311\tVevők\t100\t0\tmegjegyzés\r\n");
  const KivonatOutcome third = Run(3);
  EXPECT_EQ(third.removed, std::vector<fs::path>{Company() / "fk260302.xls"});
  EXPECT_TRUE(fs::exists(Company() / "fk260302.txt"));
  for (const fs::path& p : users) EXPECT_EQ(testing::ReadFileBytes(p), "the user's own") << p;
  // The same day again replaces that day's exports.
  const KivonatOutcome again = Run(3);
  EXPECT_TRUE(again.removed.empty());
  EXPECT_TRUE(fs::exists(Company() / "fk260303.txt"));
  EXPECT_TRUE(fs::exists(Company() / "fk260303.xls"));
}

// With the company code "un" the sub-groups of 814, 815, 914 and 915 are
// five characters and get their subtotal in any class; a short page breaks
// after the row before its last and repeats the heading.
TEST_F(KivonatExportTest, SubGroupsOfTheUnCompanyAndPageBreaks) {
  std::vector<KivonatChartRow> rows = {{"814111", " ", "Áru A", "10.00", "0.00"},
                                       {"814112", " ", "Áru B", "20.00", "0.00"},
                                       {"81121", " ", "Anyag A", "1.00", "0.00"},
                                       {"81122", " ", "Anyag B", "2.00", "0.00"}};
  for (int i = 0; i < 30; ++i) rows.push_back({nullptr, " ", "Vevő", "1.00", "0.00"});
  std::vector<std::string> numbers;
  for (int i = 0; i < 30; ++i) numbers.push_back("3119" + std::to_string(100 + i));
  for (int i = 0; i < 30; ++i) rows[4 + static_cast<size_t>(i)].FOKSZAM = numbers[static_cast<size_t>(i)].c_str();
  Chart(rows);
  settings_.CW = "un";
  settings_.exports = false;
  settings_.report.printer.LAPSOR = 20;
  const KivonatOutcome r = Run(15);
  std::vector<std::string> subgroups;
  for (const KivonatRow& row : r.rows) {
    if (row.level == "al") subgroups.push_back(row.key + " " + row.sums.debit.ToString(2));
  }
  EXPECT_EQ(subgroups, std::vector<std::string>{"81411 30.00"});
  EXPECT_TRUE(r.text_export.empty());
  // Class 3's 30 accounts fill three pages (a page ends after the account
  // on row LAPSOR - 1), class 8 is on a page of its own; every page has
  // the heading, no account is below row LAPSOR - 1.
  const std::string printed = testing::ReadFileBytes(Year() / "kivona00.prn");
  int pages = 0, accounts = 0;
  for (size_t from = 0;;) {
    const size_t end = printed.find('\f', from);
    const std::string page = printed.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (page.find(H("Főkönyvi szám")) != std::string::npos) ++pages;
    int row = 0;
    for (size_t at = 0; at < page.size(); ++row) {
      const size_t next = page.find("\r\n", at);
      const std::string line = page.substr(at, next == std::string::npos ? std::string::npos : next - at);
      // An account's line: its number in 8 characters, a blank, its name.
      if (line.size() > 9 && line[0] >= '0' && line[0] <= '9' && line[8] == ' ' && line[9] != ' ') {
        ++accounts;
        EXPECT_LE(row, 19) << line;
      }
      if (next == std::string::npos) break;
      at = next + 2;
    }
    if (end == std::string::npos) break;
    from = end + 1;
  }
  EXPECT_EQ(accounts, 34);
  EXPECT_EQ(pages, r.pages);
  EXPECT_EQ(r.pages, 5) << "three pages of class 3 accounts, its subtotals on a fourth, class 8";
}

}  // namespace
}  // namespace zv::reports
