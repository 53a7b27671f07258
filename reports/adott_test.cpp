#include "reports/adott.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

class AdottRecordingQuestions : public AdottQuestions {
 public:
  void Message(std::string_view text) override { said.emplace_back(text); }
  void Progress(uint64_t done, uint64_t total) override {
    last_done = done;
    last_total = total;
  }
  std::vector<std::string> said;
  uint64_t last_done = 0, last_total = 0;
};

Decimal AdottAmount(const char* text) { return *Decimal::Parse(text); }

// A posting of the fixture.
struct AdottPosting {
  const char* FOKSZAM;
  const char* HONAP;
  const char* NAPLO;
  const char* EGYSEG;
  const char* TARTOZIK;
  const char* KOVETEL;
  const char* DARF;
};

// The chart: 311 with an opening, prior cumulative figures and a currency
// opening; 454 with an opening credit; 911 without.  The postings: the
// opening journal's lines, lines of units "12", "1" and "21" (the last two
// of month 03 at a zero rate), months 04-06, a closing line, and one of
// an account the chart does not have.
class AdottTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* table : {"fkszam", "fkszfo"}) {
      auto fields = store::Layout(table, {.year = 2026});
      ASSERT_TRUE(fields.ok());
      auto t = xbase::Table::Create(dir_ / (std::string(table) + "26.dbf"), *fields);
      ASSERT_TRUE(t.ok()) << t.status().message();
      ASSERT_TRUE((*t)->Close().ok());
    }
    struct ChartRow {
      const char *FOKSZAM, *NYTART, *NYKOV, *HETART, *HALMTART, *HALMKOV, *DNYTART;
    };
    for (const ChartRow& a : {ChartRow{"311", "1000", "0", "50", "1400", "50", "10"},
                              ChartRow{"454", "0", "300", "0", "50", "400", "0"},
                              ChartRow{"911", "0", "0", "0", "300", "300", "0"}}) {
      testing::AppendRecord(dir_ / "fkszam26.dbf", {{"FOKSZAM", Value(std::string(a.FOKSZAM))},
                                                    {"FOKNEV", Value(std::string("Szamla ") + a.FOKSZAM)},
                                                    {"NYTART", Value(AdottAmount(a.NYTART))},
                                                    {"NYKOV", Value(AdottAmount(a.NYKOV))},
                                                    {"HETART", Value(AdottAmount(a.HETART))},
                                                    {"HALMTART", Value(AdottAmount(a.HALMTART))},
                                                    {"HALMKOV", Value(AdottAmount(a.HALMKOV))},
                                                    {"DNYTART", Value(AdottAmount(a.DNYTART))}});
    }
    const AdottPosting postings[] = {
        {"311", "01", "0", "", "1000", "0", "0"},     {"454", "01", "0", "", "0", "300", "0"},
        {"311", "02", "5", "12", "200", "0", "400"},  {"911", "02", "5", "12", "0", "200", "400"},
        {"311", "03", "5", "1", "100", "0", "0"},     {"911", "03", "5", "1", "0", "100", "0"},
        {"999", "03", "5", "", "10", "0", "0"},       {"454", "04", "1", "21", "50", "0", "380"},
        {"311", "04", "1", "21", "0", "50", "380"},   {"311", "05", "6", "", "30", "0", "0"},
        {"454", "05", "6", "", "0", "30", "0"},       {"311", "06", "1", "", "70", "0", "0"},
        {"454", "06", "1", "", "0", "70", "0"},       {"911", "12", "7", "", "300", "0", "0"},
    };
    for (const AdottPosting& p : postings) {
      testing::AppendRecord(dir_ / "fkszfo26.dbf", {{"FOKSZAM", Value(std::string(p.FOKSZAM))},
                                                    {"HONAP", Value(std::string(p.HONAP))},
                                                    {"NAPLO", Value(std::string(p.NAPLO))},
                                                    {"EGYSEG", Value(std::string(p.EGYSEG))},
                                                    {"TARTOZIK", Value(AdottAmount(p.TARTOZIK))},
                                                    {"KOVETEL", Value(AdottAmount(p.KOVETEL))},
                                                    {"DARF", Value(AdottAmount(p.DARF))}});
    }
    ASSERT_TRUE(fs::create_directory(dir_ / "scratch"));
    settings_.tables = &tables_;
    settings_.scratch = dir_ / "scratch";
  }

  testing::TempDir dir_;
  store::YearTables tables_{dir_.path(), "26"};
  AdottSettings settings_;
};

// The copy's figures by account: field -> value as text with 2 decimals.
std::map<std::string, std::map<std::string, std::string>> CopyFigures(const fs::path& copy) {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const testing::Record& r : testing::ReadRecords(copy)) {
    auto& a = out[AllTrim(r.at("FOKSZAM").str())];
    for (const char* f : {"NYTART", "NYKOV", "HALMTART", "HALMKOV", "DNYTART", "DNYKOV", "DHALMTART", "DHALMKOV"}) {
      a[f] = r.at(f).num().ToString(2);
    }
  }
  return out;
}

TEST_F(AdottTest, PeriodFiguresOfEachBasis) {
  struct Case {
    const char* what;
    AdottBasis basis;
    const char *KHO, *VHO;
    bool NYBE, HEVES, NYIS, DEVBEN, EGYSES;
    const char* unit;
    // Account -> {field, value} expected in the copy.
    std::map<std::string, std::map<std::string, std::string>> figures;
  };
  const Case cases[] = {
      {"03-05 without opening balances on the accounts: the opening zeroed, every journal of the months",
       AdottBasis::kAdott, "03", "05", false, false, true, false, false, "",
       {{"311", {{"NYTART", "0.00"}, {"HALMTART", "130.00"}, {"HALMKOV", "50.00"}}},
        {"454", {{"NYKOV", "0.00"}, {"HALMTART", "50.00"}, {"HALMKOV", "30.00"}}},
        {"911", {{"HALMTART", "0.00"}, {"HALMKOV", "100.00"}}}}},
      {"01-03 with the opening typed and prior figures: from the opening, journal 0 not counted again",
       AdottBasis::kAdott, "01", "03", true, true, true, false, false, "",
       {{"311", {{"NYTART", "1000.00"}, {"HALMTART", "1350.00"}, {"HALMKOV", "0.00"}}},
        {"454", {{"NYKOV", "300.00"}, {"HALMTART", "0.00"}, {"HALMKOV", "300.00"}}},
        {"911", {{"HALMKOV", "300.00"}}}}},
      {"01-03 with the opening typed, Nyitó is: Nem: from zero, the opening fields stay",
       AdottBasis::kAdott, "01", "03", true, false, false, false, false, "",
       {{"311", {{"NYTART", "1000.00"}, {"HALMTART", "1300.00"}, {"HALMKOV", "0.00"}}},
        {"454", {{"NYKOV", "300.00"}, {"HALMTART", "0.00"}, {"HALMKOV", "300.00"}}}}},
      {"without closing: the opening from the accounts, journals 0 and 7 left out",
       AdottBasis::kZarasNelkul, "", "", false, false, true, false, false, "",
       {{"311", {{"HALMTART", "1400.00"}, {"HALMKOV", "50.00"}}},
        {"454", {{"HALMTART", "50.00"}, {"HALMKOV", "400.00"}}},
        {"911", {{"HALMTART", "0.00"}, {"HALMKOV", "300.00"}}}}},
      {"unit 1?: units 12 and 1, not 21", AdottBasis::kAdott, "01", "12", false, false, true, false, true, "1?",
       {{"311", {{"HALMTART", "300.00"}, {"HALMKOV", "0.00"}}},
        {"454", {{"HALMTART", "0.00"}, {"HALMKOV", "0.00"}}},
        {"911", {{"HALMKOV", "300.00"}}}}},
      {"unit 1 without a wildcard: the units beginning with 1", AdottBasis::kAdott, "01", "12", false, false, true,
       false, true, "1", {{"311", {{"HALMTART", "300.00"}}}}},
      {"currency 02-04: divided by each line's rate, a zero rate giving 0, no currency opening",
       AdottBasis::kAdott, "02", "04", false, false, true, true, false, "",
       {{"311", {{"DNYTART", "0.00"}, {"DHALMTART", "0.50"}, {"DHALMKOV", "0.13"}, {"HALMTART", "1400.00"}}},
        {"454", {{"DHALMTART", "0.13"}, {"DHALMKOV", "0.00"}}},
        {"911", {{"DHALMKOV", "0.50"}}}}},
      {"currency without closing: from the currency opening", AdottBasis::kZarasNelkul, "", "", false, false, true,
       true, false, "", {{"311", {{"DNYTART", "10.00"}, {"DHALMTART", "10.50"}}}}},
  };
  const std::string chart_before = testing::ReadFileBytes(dir_ / "fkszam26.dbf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.NYBE = c.NYBE;
    settings_.HEVES = c.HEVES;
    settings_.DEVBEN = c.DEVBEN;
    settings_.EGYSES = c.EGYSES;
    AdottQuery q;
    q.basis = c.basis;
    q.KHO = c.KHO;
    q.VHO = c.VHO;
    q.NYIS = c.NYIS;
    q.QEGYSEG = c.unit;
    AdottRecordingQuestions questions;
    Result<AdottOutcome> r = ADOTT(settings_, q, questions);
    ASSERT_TRUE(r.ok()) << r.status().message();
    ASSERT_FALSE(r->refused) << r->message;
    EXPECT_EQ(r->copy, dir_ / "scratch" / "tempfksz.dbf");
    const auto figures = CopyFigures(r->copy);
    for (const auto& [account, fields] : c.figures) {
      ASSERT_TRUE(figures.count(account)) << account;
      for (const auto& [field, value] : fields) EXPECT_EQ(figures.at(account).at(field), value) << account << " " << field;
    }
    // The account the chart lacks is said and its sums dropped.
    EXPECT_EQ(r->missing, std::vector<std::string>{"999"});
    EXPECT_EQ(questions.said, std::vector<std::string>{H("999 hiányzik a törzsböl!")});
    EXPECT_EQ(questions.last_done, 14u);
    DropPeriodCopy(*r);
    EXPECT_FALSE(fs::exists(r->copy));
  }
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "fkszam26.dbf"), chart_before) << "the real chart is only read";
}

// "Teljes" reads nothing and leaves the chart as posted to the report;
// the months are checked against the business year.
TEST_F(AdottTest, TheYearAsPostedAndRefusedMonths) {
  AdottRecordingQuestions questions;
  AdottQuery full;
  full.KHO = full.VHO = "  ";
  Result<AdottOutcome> r = ADOTT(settings_, full, questions);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->copy.empty());
  EXPECT_TRUE(r->whole_year());
  Result<std::vector<BasisAccount>> chart = ReadBasisChart(tables_, *r);
  ASSERT_TRUE(chart.ok());
  ASSERT_EQ(chart->size(), 3u);
  EXPECT_EQ((*chart)[0].HALMTART, AdottAmount("1400"));
  EXPECT_EQ(PeriodTitle(*r, "2026", "04", "", true, ""), H("2026.04. hó"));

  struct Refused {
    const char *KHO, *VHO;
  };
  for (const Refused& m : {Refused{"05", "03"}, Refused{"00", "03"}, Refused{"01", "13"}, Refused{"1 ", "03"},
                           Refused{"  ", "  "}}) {
    AdottQuery q;
    q.basis = AdottBasis::kAdott;
    q.KHO = m.KHO;
    q.VHO = m.VHO;
    AdottRecordingQuestions said;
    Result<AdottOutcome> refused = ADOTT(settings_, q, said);
    ASSERT_TRUE(refused.ok());
    EXPECT_TRUE(refused->refused) << m.KHO << "-" << m.VHO;
    EXPECT_TRUE(refused->copy.empty());
    EXPECT_EQ(said.said, std::vector<std::string>{H("Rossz hónap! Az üzleti év hónapjai: 01-13")});
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "scratch"));

  // A period's title: the months, the unit, the opening left out, the currency.
  AdottQuery q;
  q.basis = AdottBasis::kAdott;
  q.KHO = "03";
  q.VHO = "05";
  q.NYIS = false;
  q.QEGYSEG = "12";
  settings_.NYBE = settings_.EGYSES = true;
  Result<AdottOutcome> period = ADOTT(settings_, q, questions);
  ASSERT_TRUE(period.ok());
  EXPECT_EQ(PeriodTitle(*period, "2026", "04", H("Bolt"), true, "EUR"),
            H("2026.03-05. hó   12 Bolt   nyitó nélkül  EUR"));
  DropPeriodCopy(*period);
}

}  // namespace
}  // namespace zv::reports
