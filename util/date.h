// Calendar dates, with an explicit empty date.
//
// Dates are shown and typed as "yyyy.mm.dd", stored in tables as "yyyymmdd"
// (blanks for the empty date), and indexed by their Julian day number.  The
// empty date sorts before every real date.  "Today" comes from a Clock that
// tests can set.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv {

class Date {
 public:
  constexpr Date() = default;  // the empty date

  // A real date in years 1..9999; fails with kBadInput for an impossible one
  // (2023.02.29, month 13, day 0).
  static Result<Date> FromYmd(int year, int month, int day);
  // The date of a Julian day number (1721426 is 0001.01.01); an out-of-range
  // number gives the empty date.
  static Date FromJulian(int64_t jdn);

  // "yyyy.mm.dd" as shown on screens.  A blank text (or "    .  .  ") is the
  // empty date.  A malformed or impossible date fails with kBadInput.
  static Result<Date> ParseDisplay(std::string_view text);
  // "yyyymmdd" as stored in a DBF date field; blanks give the empty date.
  static Result<Date> ParseDtos(std::string_view text);

  bool empty() const { return jdn_ == 0; }
  int year() const;
  int month() const;
  int day() const;
  // 0 = Sunday ... 6 = Saturday; -1 for the empty date.
  int Weekday() const;
  // Julian day number; 0 for the empty date.
  int64_t Julian() const { return jdn_; }

  // "yyyy.mm.dd"; the empty date is "    .  .  ".
  std::string ToDisplay() const;
  // "yyyymmdd"; the empty date is eight blanks.
  std::string Dtos() const;

  // n days later (earlier when negative); the empty date stays empty.
  Date AddDays(int64_t n) const;
  // Days from b to a; 0 when either is empty.
  friend int64_t operator-(Date a, Date b);

  friend bool operator==(Date a, Date b) = default;
  friend std::strong_ordering operator<=>(Date a, Date b) { return a.jdn_ <=> b.jdn_; }

  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);

 private:
  explicit constexpr Date(int64_t jdn) : jdn_(jdn) {}
  int64_t jdn_ = 0;
};

// The program's clock: today's date and the time of day.  Tests fix it.
class Clock {
 public:
  static Date Today();
  // "hh:mm:ss"
  static std::string TimeOfDay();
  // Fixes today and the time for tests; an empty date returns to the real clock.
  static void SetFixed(Date today, std::string time = "12:00:00");
};

}  // namespace zv
