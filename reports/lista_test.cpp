#include "reports/lista.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "print/printer_setup.h"
#include "store/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "util/cp852.h"
#include "util/hungarian.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using testing::H;
using xbase::Value;

class NoQuestions : public ListaQuestions {
 public:
  void Message(std::string_view text) override { said.emplace_back(text); }
  std::vector<std::string> said;
};

// The printed rows of a print file, CR LF split, trailing blanks kept.
std::vector<std::string> Rows(const std::string& bytes) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (size_t nl; (nl = bytes.find("\r\n", at)) != std::string::npos; at = nl + 2) rows.push_back(bytes.substr(at, nl - at));
  rows.push_back(bytes.substr(at));
  return rows;
}

TEST(ListaPartnerOrder, AskedForAnEmptyPrefixOrOneWithinThePartnerGroups) {
  const std::vector<std::string> KNBA = {"", "384,", "381,", "", "", "311,312,", "454,", "", ""};
  struct Case {
    const char* prefix;
    bool asked;
  } cases[] = {{"", true}, {"3", true}, {"31", true}, {"312", true}, {"45", true}, {"38", false}, {"313", false}};
  for (const Case& c : cases) EXPECT_EQ(AsksPartnerOrder(c.prefix, KNBA), c.asked) << c.prefix;

  // A sub-account of a partner group sorts by its group and name, anything
  // else by its number.
  EXPECT_EQ(VSZIND("3121    ", H("Árvíz Kft."), KNBA), "312" + HUNGORD(H("Árvíz")));
  EXPECT_EQ(VSZIND("4541    ", "Zeta Bt.", KNBA), "454" + HUNGORD("Zeta "));
  EXPECT_EQ(VSZIND("312     ", "Vevők", KNBA), "312     ") << "the group itself";
  EXPECT_EQ(VSZIND("3841    ", "Bank", KNBA), "3841    ");
  EXPECT_LT(VSZIND("3122", H("Ábel"), KNBA), VSZIND("3121", "Bodri", KNBA));
  EXPECT_LT(VSZIND("3121", "Bodri", KNBA), VSZIND("313", "Egyéb", KNBA));
}

class ListaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.tables = &tables_;
    settings_.report.printer = *print::PrinterSetup("1", "");
    settings_.report.CN = "Minta Kft.";
    settings_.report.KDATE = *Date::FromYmd(2026, 3, 15);
    settings_.report.directory = dir_.path();
    settings_.stnames = &stnames_;
    settings_.MUEV = "2026";
    settings_.print_file = dir_ / "out.prn";
  }
  fs::path Make(const char* layout, const char* file) {
    auto fields = store::Layout(layout, {.year = 2026});
    EXPECT_TRUE(fields.ok());
    auto t = xbase::Table::Create(dir_ / file, *fields);
    EXPECT_TRUE(t.ok());
    EXPECT_TRUE((*t)->Close().ok());
    return dir_ / file;
  }
  std::vector<std::string> Printed() const { return Rows(testing::ReadFileBytes(settings_.print_file)); }

  testing::TempDir dir_;
  ListaSettings settings_;
  print::SavedLists stnames_;
  store::YearTables tables_{dir_.path(), "26"};
  NoQuestions questions_;
};

// With amounts: a new page when the row passes LAPSOR and at each new
// class, the column heading on every page, the prior cumulative amounts as
// zero when the company keeps none.
TEST_F(ListaTest, ChartWithAmountsBreaksPagesByRowAndClass) {
  const fs::path chart = Make("fkszam", "fkszam26.dbf");
  for (const char* n : {"4541", "311", "3111", "3112", "3113"}) {
    testing::AppendRecord(chart, {{"FOKSZAM", Value(std::string(n))},
                                  {"FOKNEV", Value(std::string("Szamla ") + n)},
                                  {"NYTART", Value(*Decimal::Parse("1.5"))},
                                  {"HETART", Value(*Decimal::Parse("7"))}});
  }
  settings_.report.printer.LAPSOR = 10;  // the heading ends on row 7: two accounts a page
  settings_.table = ListaTable::kChart;
  Result<ListaOutcome> r = DoLista(settings_, {.amounts = true}, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  ASSERT_EQ(r->rows.size(), 5u);
  EXPECT_EQ(r->rows[0].texts[0], "311");
  EXPECT_EQ(r->rows[4].texts[0], "4541");
  EXPECT_TRUE(r->rows[0].amounts[2].IsZero()) << "HETART without HEVES";
  EXPECT_EQ(r->pages, 3) << "311 3111 | 3112 3113 | 4541";
  const std::vector<std::string> rows = Printed();
  EXPECT_EQ(rows[0], "\x0f");
  int headings = 0;
  for (const std::string& row : rows) headings += row == H("Főkönyvi szám");
  EXPECT_EQ(headings, 3);
  EXPECT_EQ(rows[8].substr(0, 12), "311       Sz");
  EXPECT_EQ(rows[9], std::string(10, ' ') + "             1,50" + std::string(5 * 18, ' '));
}

// The balance sheet in its row order (RN), the rule two rows above "D",
// a long name with the algorithm's rest beside its second part, a short
// name with an algorithm of 150 characters on three rows.
TEST_F(ListaTest, BalanceSheetAlgorithmRowsAsStored) {
  const fs::path merl = Make("merl", "merlA26.dbf");
  const std::string alg150 = std::string(64, 'a') + std::string(64, 'b') + std::string(22, 'c');
  const std::string long_name(41, 'N');  // 41 + 1 + 12 is over 53
  testing::AppendRecord(merl, {{"SOR", Value(std::string("D"))}, {"RN", Value(std::string("002"))},
                               {"MERNEV", Value(std::string("FORRASOK"))}});
  testing::AppendRecord(merl, {{"SOR", Value(std::string("A"))}, {"RN", Value(std::string("001"))},
                               {"MERNEV", Value(long_name)}, {"MERNEVOS", Value(std::string("MASODIK RESZ"))},
                               {"EF", Value(std::string("+"))}, {"MERALG", Value(std::string(70, 'x'))}});
  testing::AppendRecord(merl, {{"SOR", Value(std::string("E"))}, {"RN", Value(std::string("003"))},
                               {"MERNEV", Value(std::string("Rovid"))}, {"MERALG", Value(alg150)}});
  settings_.table = ListaTable::kBalanceSheet;
  settings_.AKTNEV = H("Mérleg A");
  Result<ListaOutcome> r = DoLista(settings_, {}, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  const std::vector<std::string> rows = Printed();
  // Row 0 controls, 1-3 FEJ0, 4-6 the heading.
  ASSERT_GE(rows.size(), 15u);
  EXPECT_EQ(rows[7], "A      " + long_name + std::string(13, ' ') + "+  " + std::string(64, 'x'));
  EXPECT_EQ(rows[8], std::string(7, ' ') + PadRight("MASODIK RESZ", 26) + std::string(31, ' ') + "xxxxxx");
  EXPECT_EQ(rows[9], "");
  EXPECT_EQ(rows[10], std::string(130, '\xc4'));
  EXPECT_EQ(rows[11].substr(0, 15), "D      FORRASOK");
  EXPECT_EQ(rows[12], "E      Rovid " + std::string(51, ' ') + std::string(64, 'a'));
  EXPECT_EQ(rows[13], std::string(64, ' ') + std::string(64, 'b'));
  EXPECT_EQ(rows[14], std::string(64, ' ') + std::string(22, 'c'));
}

// The collector codes in code order under FEJ0 alone, nothing but the
// duplex marker before them and no closing strings.
TEST_F(ListaTest, CollectorCodesInCodeOrder) {
  const fs::path codes = Make("fkgyuk", "fkgyuk26.dbf");
  for (const char* c : {"B2", "A1"}) {
    testing::AppendRecord(codes, {{"GYUK", Value(std::string(c))}, {"GYUKNEV", Value(std::string("Kod ") + c)}});
  }
  settings_.report.printer = *print::PrinterSetup("L", "");
  settings_.table = ListaTable::kCodes;
  settings_.AKTNEV = H("Gyűjtökódok");
  Result<ListaOutcome> r = DoLista(settings_, {}, questions_);
  ASSERT_TRUE(r.ok()) << r.status().message();
  const std::vector<std::string> rows = Printed();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "\x1boV");
  EXPECT_EQ(rows[3], std::string(30, ' ') + H("Gyűjtökódok  2026.")) << "centred in 78";
  EXPECT_EQ(rows[4], "  A1     " + PadRight("Kod A1", 30));
  EXPECT_EQ(rows[5], "  B2     " + PadRight("Kod B2", 30) + "\f\r");
}

}  // namespace
}  // namespace zv::reports
