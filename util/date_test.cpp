#include "util/date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zv {
namespace {

Date Ymd(int y, int m, int d) {
  auto r = Date::FromYmd(y, m, d);
  EXPECT_TRUE(r.ok()) << r.status().ToString();
  return r.value_or(Date());
}

TEST(Date, JulianDayNumbersMatchTheIndexKeys) {
  struct Case {
    int y, m, d;
    int64_t jdn;
    int weekday;
  };
  const Case cases[] = {
      {2000, 1, 1, 2451545, 6},  {1, 1, 1, 1721426, 1},     {9999, 12, 31, 5373484, 5},
      {1970, 1, 1, 2440588, 4},  {2024, 2, 29, 2460370, 4}, {1900, 3, 1, 2415080, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jdn);
    Date d = Ymd(c.y, c.m, c.d);
    EXPECT_EQ(d.Julian(), c.jdn);
    EXPECT_EQ(d.Weekday(), c.weekday);
    EXPECT_EQ(Date::FromJulian(c.jdn), d);
  }
}

// Every day from 0001.01.01 to 9999.12.31: the parts survive a round trip
// and each day follows the previous one on the calendar.
TEST(Date, EveryDayOfTheRangeRoundTrips) {
  Date first = Date::FromJulian(1721426);
  ASSERT_FALSE(first.empty());
  int y = 1, m = 1, d = 1;
  int64_t count = 0;
  for (Date cur = first; !cur.empty(); cur = cur.AddDays(1), ++count) {
    ASSERT_EQ(cur.year(), y);
    ASSERT_EQ(cur.month(), m);
    ASSERT_EQ(cur.day(), d);
    ASSERT_EQ(cur.Weekday(), (1 + count) % 7);  // 0001.01.01 was a Monday
    if (++d > Date::DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  EXPECT_EQ(y, 10000);
  EXPECT_EQ(count, 5373484 - 1721426 + 1);
  EXPECT_TRUE(Date::FromJulian(1721425).empty());
  EXPECT_TRUE(Date::FromJulian(5373485).empty());
  EXPECT_TRUE(Date::FromJulian(0).empty());
  EXPECT_TRUE(Date::FromJulian(-7).empty());
}

TEST(Date, ImpossibleDatesAreBadInput) {
  struct Case {
    int y, m, d;
  };
  const Case bad[] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 1, 0},   {2024, 0, 1},
                      {1900, 2, 29}, {2023, 4, 31}, {0, 1, 1},      {10000, 1, 1},
                      {-5, 1, 1},    {2024, 1, 32}, {2024, -1, 10}, {2024, 2, 30}};
  for (const Case& c : bad) {
    auto r = Date::FromYmd(c.y, c.m, c.d);
    EXPECT_FALSE(r.ok()) << c.y << "." << c.m << "." << c.d;
    EXPECT_EQ(r.status().code(), Code::kBadInput);
  }
  EXPECT_EQ(Date::FromYmd(2023, 2, 29).status().message(), "impossible date: 2023.02.29");
  EXPECT_TRUE(Date::FromYmd(2000, 2, 29).ok());
  EXPECT_TRUE(Date::FromYmd(2024, 2, 29).ok());
}

TEST(Date, EmptyDate) {
  Date e;
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(e.Julian(), 0);
  EXPECT_EQ(e.Weekday(), -1);
  EXPECT_EQ(e.year(), 0);
  EXPECT_EQ(e.ToDisplay(), "    .  .  ");
  EXPECT_EQ(e.Dtos(), "        ");
  EXPECT_TRUE(e.AddDays(5).empty());
  EXPECT_LT(e, Ymd(1, 1, 1));
  EXPECT_EQ(Ymd(2024, 1, 5) - e, 0);
  EXPECT_EQ(e - Ymd(2024, 1, 5), 0);
}

TEST(Date, ParseDisplay) {
  struct Good {
    const char* text;
    int y, m, d;  // 0 for the empty date
  };
  const Good good[] = {
      {"2024.01.05", 2024, 1, 5}, {"0001.01.01", 1, 1, 1},     {"9999.12.31", 9999, 12, 31},
      {"2024.02.29", 2024, 2, 29}, {" 2024.01.05  ", 2024, 1, 5}, {"    .  .  ", 0, 0, 0},
      {"          ", 0, 0, 0},     {"", 0, 0, 0},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.text);
    auto r = Date::ParseDisplay(g.text);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    if (g.y == 0) {
      EXPECT_TRUE(r->empty());
    } else {
      EXPECT_EQ(*r, Ymd(g.y, g.m, g.d));
    }
  }
  const char* bad[] = {"2024.1.5x",   "2024.1.5",   "2023.02.29", "2024.13.01", "2024.01.00",
                       "0000.01.01",  "2024-01-05", "+024.01.05", "2024.-1.05", "2024.01. 5",
                       "2024.  .05",  "20240105",   "2024.01.05x", "24.01.05",  "2024.01.05.",
                       "    .01.  "};
  for (const char* text : bad) {
    auto r = Date::ParseDisplay(text);
    EXPECT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.status().code(), Code::kBadInput) << text;
  }
  EXPECT_EQ(Date::ParseDisplay("2023.02.29").status().message(),
            "impossible date: \"2023.02.29\"");
}

TEST(Date, ParseDtos) {
  EXPECT_EQ(Date::ParseDtos("20240105").value_or(Date()), Ymd(2024, 1, 5));
  EXPECT_TRUE(Date::ParseDtos("        ").value_or(Ymd(1, 1, 1)).empty());
  EXPECT_TRUE(Date::ParseDtos("").value_or(Ymd(1, 1, 1)).empty());
  const char* bad[] = {"2024010",  "202401055", "2024-1-5", "20230229",
                       "00000000", "2024010a",  "2024 105", "+2024010"};
  for (const char* text : bad) {
    auto r = Date::ParseDtos(text);
    EXPECT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.status().code(), Code::kBadInput) << text;
  }
}

TEST(Date, TextFormsRoundTrip) {
  for (Date d : {Ymd(1, 1, 1), Ymd(999, 9, 9), Ymd(2024, 12, 31), Ymd(9999, 12, 31)}) {
    EXPECT_EQ(Date::ParseDisplay(d.ToDisplay()).value_or(Date()), d) << d.ToDisplay();
    EXPECT_EQ(Date::ParseDtos(d.Dtos()).value_or(Date()), d) << d.Dtos();
  }
  EXPECT_EQ(Ymd(999, 9, 9).ToDisplay(), "0999.09.09");
  EXPECT_EQ(Ymd(2024, 1, 5).Dtos(), "20240105");
}

TEST(Date, DayArithmetic) {
  EXPECT_EQ(Ymd(2024, 2, 28).AddDays(1), Ymd(2024, 2, 29));
  EXPECT_EQ(Ymd(2024, 2, 28).AddDays(2), Ymd(2024, 3, 1));
  EXPECT_EQ(Ymd(2023, 12, 31).AddDays(1), Ymd(2024, 1, 1));
  EXPECT_EQ(Ymd(2024, 1, 1).AddDays(-1), Ymd(2023, 12, 31));
  EXPECT_EQ(Ymd(2025, 1, 1) - Ymd(2024, 1, 1), 366);
  EXPECT_EQ(Ymd(2024, 1, 1) - Ymd(2025, 1, 1), -366);
  // Leaving the range gives the empty date, also for sums that would overflow.
  EXPECT_TRUE(Ymd(9999, 12, 31).AddDays(1).empty());
  EXPECT_TRUE(Ymd(1, 1, 1).AddDays(-1).empty());
  EXPECT_TRUE(Ymd(2024, 1, 1).AddDays(std::numeric_limits<int64_t>::max()).empty());
  EXPECT_TRUE(Ymd(2024, 1, 1).AddDays(std::numeric_limits<int64_t>::min()).empty());
}

TEST(Clock, FixedDateAndTimeForTests) {
  Clock::SetFixed(Ymd(2024, 3, 15), "08:30:05");
  EXPECT_EQ(Clock::Today(), Ymd(2024, 3, 15));
  EXPECT_EQ(Clock::TimeOfDay(), "08:30:05");
  Clock::SetFixed(Ymd(2023, 1, 2));
  EXPECT_EQ(Clock::TimeOfDay(), "12:00:00");

  Clock::SetFixed(Date());  // back to the real clock
  Date today = Clock::Today();
  EXPECT_FALSE(today.empty());
  EXPECT_GE(today.year(), 2024);
  const std::string time = Clock::TimeOfDay();
  ASSERT_EQ(time.size(), 8u) << time;
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_LE(time.substr(0, 2), "23");
  EXPECT_LE(time.substr(3, 2), "59");
  EXPECT_LE(time.substr(6, 2), "59");
}

}  // namespace
}  // namespace zv
