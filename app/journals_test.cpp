#include "app/journals.h"

#include <gtest/gtest.h>

#include "app/run.h"
#include "app/value_lists.h"
#include "tests/support/testing.h"

namespace zv::app {
namespace {

JournalRecord J(std::string naplo, std::array<std::string, 5> gyf) { return {std::move(naplo), std::move(gyf)}; }

std::vector<JournalRecord> Journals() {
  return {
      J("0", {"", "", "", "", ""}),
      J("1", {"384", "381", "   ", "", ""}),
      J("2", {"381", "", "", "", ""}),
      J("5", {"311", "", "", "", ""}),
      J("6", {"454", "", "", "", ""}),
      J("6", {"458", "455", "", "", ""}),  // a second record of the same journal adds to it
      J("8", {"581", "", "", "", ""}),     // cost centres: only with ELKTGN
      J(" ", {"999", "", "", "", ""}),     // no journal
  };
}

app::Run RunWith(bool elktgn, const std::vector<JournalRecord>& journals) {
  app::Run run;
  run.MUEV = "2026";
  run.company.ELKTGN = elktgn;
  TOMBOK(run);
  NGYBE(run, journals);
  return run;
}

TEST(Ngybe, CollectsTheSortedGroupsOfEachJournal) {
  const app::Run run = RunWith(false, Journals());
  ASSERT_EQ(run.KNBA.size(), 8u);
  EXPECT_EQ(run.KNBA, (std::vector<std::string>{"", "381,384,", "381,", "", "", "311,", "454,455,458,", ""}));
  EXPECT_EQ(KnbaOf(run, '6'), "454,455,458,");
  EXPECT_EQ(KnbaOf(run, '8'), "");

  const app::Run costing = RunWith(true, Journals());
  ASSERT_EQ(costing.KNBA.size(), 10u);
  EXPECT_EQ(KnbaOf(costing, '8'), "581,");

  // Rebuilt from scratch after the journals are edited.
  app::Run again = RunWith(false, Journals());
  NGYBE(again, {J("1", {"385", "", "", "", ""})});
  EXPECT_EQ(KnbaOf(again, '1'), "385,");
  EXPECT_EQ(KnbaOf(again, '6'), "");
}

TEST(Ngybe, CustomerAndSupplierAccountsByTheirFirstThreeCharacters) {
  const app::Run run = RunWith(false, Journals());
  const struct {
    const char* account;
    bool customer;
    bool supplier;
  } cases[] = {
      {"31100001", true, false}, {"311", true, false},   {"45500012", false, true},
      {"4540", false, true},     {"31", false, false},   {"", false, false},
      {"38100000", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCustomerAccount(run, c.account), c.customer) << c.account;
    EXPECT_EQ(IsSupplierAccount(run, c.account), c.supplier) << c.account;
  }
  // Only whole groups count, never the text across a comma.
  EXPECT_FALSE(InKnba("381,384,", "1,3"));
  EXPECT_FALSE(InKnba("381,384,", "84,"));
  EXPECT_TRUE(InKnba("381,384,", "3849"));
}

TEST(Ngybe, ReadsTheJournalTableOfTheSelectedArea) {
  using xbase::Type;
  using xbase::Value;
  zv::testing::TempDir dir;
  const auto path = dir / "fknagy26.dbf";
  {
    auto t = xbase::Table::Create(path, {{"NAPLO", Type::kChar, 1}, {"NAPLONEV", Type::kChar, 11},
                                         {"GYF1", Type::kChar, 3}, {"GYF2", Type::kChar, 3},
                                         {"GYF3", Type::kChar, 3}, {"GYF4", Type::kChar, 3},
                                         {"GYF5", Type::kChar, 3}});
    ASSERT_TRUE(t.ok()) << t.status().ToString();
    const struct {
      const char* naplo;
      const char* gyf1;
      const char* gyf3;
      bool deleted;
    } rows[] = {{"1", "384", "381", false}, {"5", "311", "", false}, {"6", "454", "", true}, {"6", "455", "", false}};
    for (const auto& r : rows) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->Put("NAPLO", Value(r.naplo)).ok());
      ASSERT_TRUE((*t)->Put("GYF1", Value(r.gyf1)).ok());
      ASSERT_TRUE((*t)->Put("GYF3", Value(r.gyf3)).ok());
      if (r.deleted) {
        ASSERT_TRUE((*t)->Delete().ok());
      }
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  xbase::Workspace ws;
  ASSERT_TRUE(ws.Select(5).ok());
  ASSERT_TRUE(ws.Use(path, "fknagy", {}).ok());
  ASSERT_TRUE(ws.Current().GoTo(2).ok());

  app::Run run;
  run.MUEV = "2026";
  TOMBOK(run);
  Status s = NGYBE(run, ws);
  ASSERT_TRUE(s.ok()) << s.ToString();
  EXPECT_EQ(KnbaOf(run, '1'), "381,384,");
  EXPECT_EQ(KnbaOf(run, '5'), "311,");
  // The deleted record's group belongs to no journal.
  EXPECT_EQ(KnbaOf(run, '6'), "455,");
  EXPECT_EQ(ws.Current().recno(), 2u);

  xbase::Workspace empty;
  EXPECT_EQ(NGYBE(run, empty).code(), Code::kNotFound);
}

}  // namespace
}  // namespace zv::app
