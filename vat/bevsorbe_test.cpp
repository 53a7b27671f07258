#include "vat/bevsorbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/catalog.h"
#include "store/karban.h"
#include "tests/support/company_year.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::vat {
namespace {

namespace fs = std::filesystem;
using store::Layout;
using store::LayoutContext;
using testing::AppendRecord;
using testing::H;
using testing::ReadRecords;
using testing::Record;
using xbase::FieldDef;
using xbase::Table;
using xbase::Value;

std::string Text(const Record& r, const char* field) { return RTrim(r.at(field).str()); }

using VatReturnTest = testing::CompanyYearTest;

// The maintenance of a new company year, with the step main/ adds, makes
// the return's tables and the row lists of the voucher line.
TEST_F(VatReturnTest, MaintenanceOfANewYearPreparesTheReturn) {
  Install(2026);
  run_.maintenance_steps = {BEVSORBE};
  Status s = store::KARBAN(run_, false, false, true, &no_wait_);
  ASSERT_TRUE(s.ok()) << s.message();
  for (std::string name : {"B" + Suffix() + "65a.dbf", std::string("bev65a.dbf"), std::string("m65.dbf"),
                           std::string("m65k2.dbf"), std::string("A60.dbf"), std::string("A657.dbf"),
                           std::string("A658.dbf")}) {
    EXPECT_TRUE(fs::exists(Year(name))) << name;
  }
  const auto* kbse = run_.vars.FindList("KBSE");
  ASSERT_NE(kbse, nullptr);
  ASSERT_FALSE(kbse->empty());
  EXPECT_EQ(kbse->front().substr(0, 6), "001   ");
  ASSERT_NE(run_.vars.FindList("KBSM"), nullptr);
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  const auto bev = ReadRecords(Year("bev65a.dbf"));
  ASSERT_FALSE(bev.empty());
  EXPECT_EQ(Text(bev.back(), "SZ1"), H("Bevallási időszak"));
}

TEST_F(VatReturnTest, OutdatedPeriodTableIsRebuiltKeepingItsPeriods) {
  Install(2026, /*demo=*/false);
  {
    std::vector<FieldDef> old = {{"BKEZD", xbase::Type::kChar, 8, 0},
                                 {"BVEGD", xbase::Type::kChar, 8, 0},
                                 {"JZ", xbase::Type::kChar, 1, 0},
                                 {"C0005C", xbase::Type::kNumeric, 11, 0}};
    auto t = Table::Create(Year("B2665a.dbf"), old);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  AppendRecord(Year("B2665a.dbf"), {{"BKEZD", Value("20260101")}, {"BVEGD", Value("20260131")}, {"JZ", Value("1")},
                                    {"C0005C", Value::Int(812)}});
  AppendRecord(Year("B2665a.dbf"), {{"BKEZD", Value("20260201")}, {"BVEGD", Value("20260228")}, {"JZ", Value("2")}});
  // And an annex template of an old layout with a per-period copy, beside
  // a previous-invoice list that must stay.
  for (const char* name : {"m65.dbf", "m6520103.dbf"}) {
    auto t = Table::Create(Year(name), {{"SZAMLASZ", xbase::Type::kChar, 24, 0}});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Close().ok());
  }
  auto e2 = Table::Create(Year("m65e2.dbf"), *Layout("m65e2", LayoutContext{2026}));
  ASSERT_TRUE(e2.ok());
  ASSERT_TRUE((*e2)->Close().ok());
  AppendRecord(Year("m65e2.dbf"), {{"SZAMLASZ", Value("E-1")}});

  ASSERT_TRUE(BEVSORBE(run_, &no_wait_).ok());
  auto t = Table::Open(Year("B2665a.dbf"), {.read_only = true});
  ASSERT_TRUE(t.ok());
  EXPECT_GE((*t)->FieldIndex("C0110D"), 0);
  ASSERT_TRUE((*t)->Close().ok());
  const auto periods = ReadRecords(Year("B2665a.dbf"));
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(Text(periods[0], "BKEZD"), "20260101");
  EXPECT_EQ(periods[0].at("C0005C"), Value::Int(812));
  EXPECT_EQ(Text(periods[1], "JZ"), "2");
  auto m65 = Table::Open(Year("m65.dbf"), {.read_only = true});
  ASSERT_TRUE(m65.ok());
  EXPECT_GE((*m65)->FieldIndex("VEGSZ"), 0);
  EXPECT_FALSE(fs::exists(Year("m6520103.dbf")));
  EXPECT_EQ(ReadRecords(Year("m65e2.dbf")).size(), 1u);
}

}  // namespace
}  // namespace zv::vat
