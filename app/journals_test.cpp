#include "app/journals.h"

#include <gtest/gtest.h>

#include "app/run.h"
#include "app/value_lists.h"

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

}  // namespace
}  // namespace zv::app
