#include "print/csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/testing.h"

namespace zv::print {
namespace {

using testing::H;

TEST(CsvTable, TextsQuotedWhereNeededFiguresPlainDatesIso) {
  CsvTable t({H("Főkönyvi szám"), H("Megnevezés"), "Tartozik", "Nap"});
  t.Text("384").Text(H("Bank, \"K&H\"")).Number(*Decimal::Parse("-1234567.50")).Day(*Date::FromYmd(2026, 3, 1));
  ASSERT_TRUE(t.EndRow().ok());
  t.Text("").Text(H("két\nsor")).Number(int64_t{0}).Day(Date());
  ASSERT_TRUE(t.EndRow().ok());
  EXPECT_EQ(t.text(),
            "Főkönyvi szám,Megnevezés,Tartozik,Nap\r\n"
            "384,\"Bank, \"\"K&H\"\"\",-1234567.50,2026-03-01\r\n"
            ",\"két\nsor\",0,\r\n");
}

TEST(CsvTable, FiguresInUnitsReadAsTheirDecimals) {
  const struct {
    int64_t units;
    int decimals;
  } kCases[] = {{0, 0}, {0, 2}, {0, 4}, {5, 2}, {-5, 2}, {100, 2}, {-123456789, 2}, {7, 0}, {-7, 0},
                {12345, 4}, {INT64_MAX, 2}, {-INT64_MAX, 8}, {1, 8}};
  for (const auto& c : kCases) {
    CsvTable t({"A"});
    t.Units(c.units, c.decimals);
    ASSERT_TRUE(t.EndRow().ok());
    EXPECT_EQ(t.text(), "A\r\n" + Decimal::FromUnits(c.units, c.decimals).ToString() + "\r\n") << c.units;
  }
}

TEST(CsvTable, ARowWithTheWrongNumberOfCellsIsRefusedAndTheFileAppearsWhole) {
  CsvTable t({"A", "B"});
  t.Text("1");
  Status s = t.EndRow();
  EXPECT_EQ(s.code(), Code::kBadInput);
  EXPECT_NE(s.message().find("row 1"), std::string::npos) << s.message();

  testing::TempDir dir;
  CsvTable ok({"A"});
  ok.Number(int64_t{7});
  ASSERT_TRUE(ok.EndRow().ok());
  ASSERT_TRUE(ok.Save(dir / "out.csv").ok());
  std::ifstream in(dir / "out.csv", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "A\r\n7\r\n");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(ok.Save(dir / "nincs" / "out.csv").code(), Code::kIo);
}

}  // namespace
}  // namespace zv::print
