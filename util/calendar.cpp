#include "util/calendar.h"

#include <algorithm>
#include <cstdint>

namespace zv {
namespace {

// Month names in code page 852 (0xA0 á, 0xA2 ó, 0xA3 ú, 0xB5 Á).
constexpr const char* kMonthNames[12] = {
    "Janu\xA0r",   "Febru\xA0r", "M\xA0rcius",  "\xB5prilis",
    "M\xA0jus",    "J\xA3nius",  "J\xA3lius",   "Augusztus",
    "Szeptember",  "Okt\xA2" "ber", "November", "December",
};

// Fixed holidays as month * 100 + day.
constexpr int kFixedHolidays[] = {101, 315, 501, 820, 1023, 1225, 1226};

// Whit Monday is seven weeks after Easter Monday.
constexpr int kWhitMondayAfterEasterMonday = 49;

bool ParseTwoDigits(std::string_view text, int* value) {
  if (text.size() != 2) return false;
  if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  *value = (text[0] - '0') * 10 + (text[1] - '0');
  return true;
}

}  // namespace

Date CADDMONTH(Date date, int months) {
  if (date.empty()) date = Clock::Today();
  const int64_t index = int64_t{date.year()} * 12 + (date.month() - 1) + months;
  if (index < 12 || index >= int64_t{10000} * 12) return Date();
  const int year = static_cast<int>(index / 12);
  const int month = static_cast<int>(index % 12) + 1;
  const int day = std::min(date.day(), Date::DaysInMonth(year, month));
  return Date::FromYmd(year, month, day).value_or(Date());
}

bool CISLEAP(Date date) { return !date.empty() && Date::IsLeapYear(date.year()); }

bool CISLEAP(int year) { return Date::IsLeapYear(year); }

Date FOTM(Date date) {
  if (date.empty()) return Date();
  return date.AddDays(1 - date.day());
}

Date SEOM(Date date) {
  if (date.empty()) return Date();
  return date.AddDays(Date::DaysInMonth(date.year(), date.month()) - date.day());
}

Result<Date> SEOM(Date date, std::string_view muev, std::string_view ho) {
  if (!date.empty()) return SEOM(date);
  ZV_ASSIGN_OR_RETURN(YearMonth ym, CalendarMonthOfCode(muev, ho));
  return Date::FromYmd(ym.year, ym.month, Date::DaysInMonth(ym.year, ym.month));
}

Result<YearMonth> CalendarMonthOfCode(std::string_view muev, std::string_view ho) {
  int year = 0;
  bool year_ok = muev.size() == 4;
  for (char c : muev) {
    if (c < '0' || c > '9') {
      year_ok = false;
      break;
    }
    year = year * 10 + (c - '0');
  }
  if (!year_ok || year < 1) {
    return BadInput("not a business year: \"" + std::string(muev) + "\"");
  }
  int code = 0;
  if (ParseTwoDigits(ho, &code)) {
    if (code >= 1 && code <= 12) return YearMonth{year, code};
    if (code == 13) return YearMonth{year, 12};
    if (code >= 21 && code <= 32 && year < 9999) return YearMonth{year + 1, code - 20};
  }
  return BadInput("not a month of the business year " + std::string(muev) + ": \"" +
                  std::string(ho) + "\"");
}

std::string HMONTH(Date date) { return date.empty() ? std::string() : HMONTH(date.month()); }

std::string HMONTH(int month) {
  if (month < 1 || month > 12) return std::string();
  return kMonthNames[month - 1];
}

Date EasterSunday(int year) {
  if (year < 1 || year > 9999) return Date();
  // The anonymous Gregorian algorithm (Meeus/Jones/Butcher).
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return Date::FromYmd(year, month, day).value_or(Date());
}

bool UNNEP(Date date) {
  if (date.empty()) return false;
  if (date.Weekday() == 0) return true;
  const int month_day = date.month() * 100 + date.day();
  for (int holiday : kFixedHolidays) {
    if (month_day == holiday) return true;
  }
  const Date easter_monday = EasterSunday(date.year()).AddDays(1);
  return date == easter_monday ||
         date == easter_monday.AddDays(kWhitMondayAfterEasterMonday);
}

MonthGrid MonthGridOf(int year, int month) {
  auto first = Date::FromYmd(year, month, 1);
  if (!first.ok()) return MonthGrid();
  return MonthGrid{first->Weekday(), Date::DaysInMonth(year, month)};
}

MonthGrid MonthGridOf(Date date) {
  if (date.empty()) return MonthGrid();
  return MonthGridOf(date.year(), date.month());
}

}  // namespace zv
