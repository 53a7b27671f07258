#include "app/business_months.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace zv::app {
namespace {

using testing::H;

TEST(BusinessMonths, WhichMonthsAYearHas) {
  struct Case {
    const char* month;
    bool calendar;  // a year from January
    bool from_july;
  } cases[] = {
      {"00", false, false}, {"01", true, false},  {"06", true, false},  {"07", true, true},
      {"12", true, true},   {"13", true, false},  {"14", false, false}, {"20", false, false},
      {"21", false, true},  {"26", false, true},  {"27", false, false}, {"29", false, false},
      {" 1", false, false}, {"1 ", false, false}, {"  ", false, false}, {"1", false, false},
      {"7a", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonthOfBusinessYear(c.month, "01", false), c.calendar) << "'" << c.month << "' calendar";
    EXPECT_EQ(MonthOfBusinessYear(c.month, "07", true), c.from_july) << "'" << c.month << "' from July";
  }
  // The other first months: the year runs to m + 19.
  EXPECT_TRUE(MonthOfBusinessYear("24", "05", true));
  EXPECT_FALSE(MonthOfBusinessYear("25", "05", true));
  EXPECT_FALSE(MonthOfBusinessYear("04", "05", true));
  // A first month that is no later month leaves a calendar year.
  EXPECT_TRUE(MonthOfBusinessYear("13", "01", true));
  EXPECT_TRUE(MonthOfBusinessYear("13", "xx", true));
}

TEST(BusinessMonths, TheMessageNamesTheMonths) {
  EXPECT_EQ(MonthRefusedMessage("01", false), H("Rossz hónap! Az üzleti év hónapjai: 01-13"));
  EXPECT_EQ(MonthRefusedMessage("07", true), H("Rossz hónap! Az üzleti év hónapjai: 07-12 és 21-26"));
  EXPECT_EQ(BusinessYearMonths("05", true), H("05-12 és 21-24"));
}

}  // namespace
}  // namespace zv::app
