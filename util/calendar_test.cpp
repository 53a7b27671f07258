#include "util/calendar.h"

#include <gtest/gtest.h>

#include "tests/support/testing.h"

namespace zv {
namespace {

using ::zv::testing::H;

Date Dt(const char* text) {
  auto r = Date::ParseDisplay(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.status().ToString();
  return r.value_or(Date());
}

class FixedToday : public ::testing::Test {
 protected:
  void TearDown() override { Clock::SetFixed(Date()); }
};

TEST(CADDMONTH, MovesMonthsAndClampsTheDay) {
  struct Case {
    const char* from;
    int months;
    const char* to;  // "" for the empty date
  };
  const Case cases[] = {
      {"2024.01.31", 1, "2024.02.29"},   {"2023.01.31", 1, "2023.02.28"},
      {"2023.03.31", -1, "2023.02.28"},  {"2023.05.31", 1, "2023.06.30"},
      {"2023.08.31", 1, "2023.09.30"},   {"2023.10.31", 1, "2023.11.30"},
      {"2023.12.15", 1, "2024.01.15"},   {"2024.01.15", -1, "2023.12.15"},
      {"2024.02.29", 12, "2025.02.28"},  {"2024.02.29", 48, "2028.02.29"},
      {"2024.03.31", -25, "2022.02.28"}, {"2024.03.30", 0, "2024.03.30"},
      {"1900.01.30", 1, "1900.02.28"},   {"2000.01.30", 1, "2000.02.29"},
      {"9999.12.01", 1, ""},             {"0001.01.31", -1, ""},
      {"9999.11.30", 1, "9999.12.30"},   {"0001.02.28", -1, "0001.01.28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " + " + std::to_string(c.months));
    Date got = CADDMONTH(Dt(c.from), c.months);
    if (*c.to == '\0') {
      EXPECT_TRUE(got.empty()) << got.ToDisplay();
    } else {
      EXPECT_EQ(got.ToDisplay(), c.to);
    }
  }
}

TEST_F(FixedToday, CADDMONTHOfTheEmptyDateStartsFromToday) {
  Clock::SetFixed(Dt("2024.01.31"));
  EXPECT_EQ(CADDMONTH(Date(), 1), Dt("2024.02.29"));
  EXPECT_EQ(CADDMONTH(Date(), -13), Dt("2022.12.31"));
}

TEST(CISLEAP, GregorianRule) {
  const std::pair<int, bool> years[] = {{1900, false}, {2000, true}, {2024, true},
                                        {2023, false}, {2100, false}, {2400, true}};
  for (auto [year, leap] : years) {
    EXPECT_EQ(CISLEAP(year), leap) << year;
    EXPECT_EQ(CISLEAP(Date::FromYmd(year, 7, 1).value_or(Date())), leap) << year;
  }
  EXPECT_FALSE(CISLEAP(Date()));
}

TEST(FOTMAndSEOM, FirstAndLastDayOfTheMonth) {
  for (int day = 1; day <= 29; ++day) {
    Date d = Date::FromYmd(2024, 2, day).value_or(Date());
    EXPECT_EQ(SEOM(d), Dt("2024.02.29")) << day;
    EXPECT_EQ(FOTM(d), Dt("2024.02.01")) << day;
  }
  EXPECT_EQ(SEOM(Dt("2023.02.01")), Dt("2023.02.28"));
  EXPECT_EQ(SEOM(Dt("2024.04.01")), Dt("2024.04.30"));
  EXPECT_EQ(SEOM(Dt("9999.12.31")), Dt("9999.12.31"));
  EXPECT_EQ(FOTM(Dt("2024.12.31")), Dt("2024.12.01"));
  EXPECT_TRUE(SEOM(Date()).empty());
  EXPECT_TRUE(FOTM(Date()).empty());
}

TEST(SEOM, EmptyDateTakesTheWorkingMonthOfTheBusinessYear) {
  struct Case {
    const char* muev;
    const char* ho;
    const char* last;  // "" when the code names no month
  };
  const Case cases[] = {
      {"2024", "12", "2024.12.31"}, {"2024", "02", "2024.02.29"}, {"2023", "02", "2023.02.28"},
      {"2023", "01", "2023.01.31"}, {"2023", "13", "2023.12.31"}, {"2023", "21", "2024.01.31"},
      {"2023", "22", "2024.02.29"}, {"2023", "26", "2024.06.30"}, {"2023", "32", "2024.12.31"},
      {"9999", "12", "9999.12.31"}, {"2023", "00", ""},           {"2023", "14", ""},
      {"2023", "20", ""},           {"2023", "33", ""},           {"2023", " 1", ""},
      {"2023", "1 ", ""},           {"2023", "1", ""},            {"2023", "", ""},
      {"2023", "ab", ""},           {"2023", "-1", ""},           {"23", "01", ""},
      {"", "01", ""},               {"20x3", "01", ""},           {"0000", "01", ""},
      {"9999", "21", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.muev) + "/" + c.ho);
    auto r = SEOM(Date(), c.muev, c.ho);
    if (*c.last == '\0') {
      EXPECT_EQ(r.status().code(), Code::kBadInput);
    } else {
      ASSERT_TRUE(r.ok()) << r.status().ToString();
      EXPECT_EQ(r->ToDisplay(), c.last);
    }
  }
  // A real date does not look at the business year.
  EXPECT_EQ(SEOM(Dt("2024.02.10"), "", "xx").value_or(Date()), Dt("2024.02.29"));
}

TEST(HMONTH, HungarianNamesInTheCodePage) {
  const char* names[] = {"Január",    "Február", "Március",  "Április",
                         "Május",     "Június",  "Július",   "Augusztus",
                         "Szeptember", "Október", "November", "December"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(HMONTH(m), H(names[m - 1])) << m;
    EXPECT_EQ(HMONTH(Date::FromYmd(2024, m, 28).value_or(Date())), H(names[m - 1])) << m;
  }
  EXPECT_EQ(HMONTH(Date()), "");
  EXPECT_EQ(HMONTH(0), "");
  EXPECT_EQ(HMONTH(13), "");
}

// The Easter Mondays the program has always known, one per year from 1991.
TEST(EasterSunday, ComputusGivesTheKnownEasterMondays) {
  const char* known[] = {
      "1991.04.01", "1992.04.20", "1993.04.12", "1994.04.04", "1995.04.17", "1996.04.08",
      "1997.03.31", "1998.04.13", "1999.04.05", "2000.04.24", "2001.04.16", "2002.04.01",
      "2003.04.21", "2004.04.12", "2005.03.28", "2006.04.17", "2007.04.09", "2008.03.24",
      "2009.04.13", "2010.04.05", "2011.04.25", "2012.04.09", "2013.04.01", "2014.04.21",
      "2015.04.06", "2016.03.28", "2017.04.17", "2018.04.02", "2019.04.22", "2020.04.13",
      "2021.04.05", "2022.04.18", "2023.04.10"};
  ASSERT_EQ(std::size(known), 33u);
  for (int i = 0; i < 33; ++i) {
    SCOPED_TRACE(known[i]);
    Date easter_monday = Dt(known[i]);
    EXPECT_EQ(EasterSunday(1991 + i).AddDays(1), easter_monday);
    EXPECT_TRUE(UNNEP(easter_monday));
    EXPECT_TRUE(UNNEP(easter_monday.AddDays(49)));
  }
  // The extremes of the Gregorian Easter and years outside that table.
  EXPECT_EQ(EasterSunday(1818), Dt("1818.03.22"));
  EXPECT_EQ(EasterSunday(2285), Dt("2285.03.22"));
  EXPECT_EQ(EasterSunday(1943), Dt("1943.04.25"));
  EXPECT_EQ(EasterSunday(2038), Dt("2038.04.25"));
  EXPECT_EQ(EasterSunday(2024), Dt("2024.03.31"));
  EXPECT_EQ(EasterSunday(2025), Dt("2025.04.20"));
  EXPECT_TRUE(EasterSunday(0).empty());
  EXPECT_TRUE(EasterSunday(10000).empty());
}

TEST(UNNEP, Holidays) {
  const std::pair<const char*, bool> cases[] = {
      {"2014.04.21", true},  {"2014.06.09", true},  {"2014.11.01", false},
      {"2014.11.02", true},  {"2024.01.01", true},  {"2024.03.15", true},
      {"2024.05.01", true},  {"2024.08.20", true},  {"2024.10.23", true},
      {"2024.12.25", true},  {"2024.12.26", true},  {"2024.12.24", false},
      {"2024.03.14", false}, {"2024.03.29", false}, {"2024.03.02", false},
      {"2024.03.03", true},  {"2024.04.01", true},  {"2024.05.20", true},
      {"2030.04.22", true},  {"2030.06.10", true},  {"2030.04.23", false},
  };
  for (auto [text, holiday] : cases) EXPECT_EQ(UNNEP(Dt(text)), holiday) << text;
  EXPECT_FALSE(UNNEP(Date()));

  // 2024: 52 Sundays, the seven fixed days (none on a Sunday), Easter and
  // Whit Monday; nothing else.
  int count = 0;
  for (Date d = Dt("2024.01.01"); d <= Dt("2024.12.31"); d = d.AddDays(1)) count += UNNEP(d);
  EXPECT_EQ(count, 61);
}

TEST(MonthGrid, WeeksStartOnSunday) {
  struct Case {
    int y, m, first_weekday, days, rows;
  };
  const Case cases[] = {
      {2015, 2, 0, 28, 4},  // starts on a Sunday, fills four rows exactly
      {2024, 3, 5, 31, 6},  // a Friday start needs six rows
      {2024, 9, 0, 30, 5},
      {2024, 2, 4, 29, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "." + std::to_string(c.m));
    MonthGrid g = MonthGridOf(c.y, c.m);
    EXPECT_EQ(g.first_weekday, c.first_weekday);
    EXPECT_EQ(g.days, c.days);
    EXPECT_EQ(g.Rows(), c.rows);
    for (int day = 1; day <= g.days; ++day) {
      Date d = Date::FromYmd(c.y, c.m, day).value_or(Date());
      EXPECT_EQ(g.Column(day), d.Weekday()) << day;
    }
  }
  EXPECT_EQ(MonthGridOf(2024, 3).Row(31), 5);
  EXPECT_EQ(MonthGridOf(Dt("2024.03.17")).first_weekday, 5);
  EXPECT_EQ(MonthGridOf(2024, 13).days, 0);
  EXPECT_EQ(MonthGridOf(Date()).first_weekday, -1);
}

}  // namespace
}  // namespace zv
