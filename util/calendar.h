// Calendar helpers: month arithmetic, leap years, Hungarian month names, the
// first and last day of a month, holidays, and the month grid of the pop-up
// calendar.
//
// Month codes.  The working month `HO` is two digits.  In a business year that
// is the calendar year the months are "01"-"12", and "13" is the year-end
// closing period.  A business year that starts in another month writes the
// months of its second calendar year as 20 + month ("21" is January of
// `MUEV` + 1).  "00" and "14"-"20" name no calendar month.
#pragma once

#include <string>
#include <string_view>

#include "util/date.h"
#include "util/status.h"

namespace zv {

// The same day `months` months later (earlier when negative), the day clamped
// to the length of the target month.  The empty date counts as today.  A
// result outside the years 1..9999 is the empty date.
Date CADDMONTH(Date date, int months);

// Gregorian leap year: divisible by 4, and not by 100 unless by 400.  The
// empty date is not in a leap year.
bool CISLEAP(Date date);
bool CISLEAP(int year);

// The first day of the date's month; the empty date stays empty.
Date FOTM(Date date);

// The last day of the date's month; the empty date stays empty.
Date SEOM(Date date);
// As above, but the empty date gives the last day of the working month `ho`
// of the business year `muev` (see CalendarMonthOfCode).  A `muev` or `ho`
// that names no calendar month fails with kBadInput; they are not looked at
// when the date is not empty.
Result<Date> SEOM(Date date, std::string_view muev, std::string_view ho);

struct YearMonth {
  int year = 0;
  int month = 0;  // 1..12
  friend bool operator==(const YearMonth&, const YearMonth&) = default;
};

// The calendar month of the month code `ho` in the business year `muev`
// ("yyyy"): "01"-"12" are the months of `muev`, "13" (the closing period)
// is its December, "21"-"32" are January-December of `muev` + 1.  Anything
// else ("00", "14"-"20", "33" and up, blanks, a one-digit code) fails with
// kBadInput.
Result<YearMonth> CalendarMonthOfCode(std::string_view muev, std::string_view ho);

// The Hungarian name of the date's month ("Január" ... "December") in code
// page 852; empty for the empty date.
std::string HMONTH(Date date);
// The same by month number 1..12; empty for any other number.
std::string HMONTH(int month);

// Easter Sunday of a year by the Gregorian computus; the empty date outside
// the years 1..9999.
Date EasterSunday(int year);

// True on a holiday: 01.01, 03.15, 05.01, 08.20, 10.23, 12.25, 12.26, every
// Sunday, Easter Monday and Whit Monday (49 days after Easter Monday).
// False for the empty date.
bool UNNEP(Date date);

// The layout of one month on the pop-up calendar: weeks start on Sunday, one
// column per weekday, one row per week (at most six).
struct MonthGrid {
  int first_weekday = -1;  // weekday of day 1: 0 = Sunday ... 6 = Saturday
  int days = 0;            // days in the month

  // Row 0..5 and column 0..6 of a day of the month.
  int Row(int day) const { return (first_weekday + day - 1) / 7; }
  int Column(int day) const { return (first_weekday + day - 1) % 7; }
  // Week rows the month occupies (4..6).
  int Rows() const { return days == 0 ? 0 : Row(days) + 1; }
};

// The grid of a month; {-1, 0} for a month that does not exist.
MonthGrid MonthGridOf(int year, int month);
// The grid of the date's month; {-1, 0} for the empty date.
MonthGrid MonthGridOf(Date date);

}  // namespace zv
