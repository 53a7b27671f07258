#include "util/date.h"

#include <ctime>
#include <mutex>
#include <optional>

namespace zv {
namespace {

// The range of real dates: 0001.01.01 .. 9999.12.31 as Julian day numbers.
constexpr int64_t kFirstJulian = 1721426;
constexpr int64_t kLastJulian = 5373484;

// Julian day number of a proleptic Gregorian date (the caller has checked it).
constexpr int64_t JulianOf(int year, int month, int day) {
  const int64_t a = (14 - month) / 12;
  const int64_t y = int64_t{year} + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

static_assert(JulianOf(1, 1, 1) == kFirstJulian);
static_assert(JulianOf(9999, 12, 31) == kLastJulian);
static_assert(JulianOf(2000, 1, 1) == 2451545);

struct Ymd {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The inverse of JulianOf for a day number in the real range.
Ymd YmdOf(int64_t jdn) {
  const int64_t f = jdn + 1401 + (((4 * jdn + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  Ymd r;
  r.day = static_cast<int>((h % 153) / 5 + 1);
  r.month = static_cast<int>((h / 153 + 2) % 12 + 1);
  r.year = static_cast<int>(e / 1461 - 4716 + (12 + 2 - r.month) / 12);
  return r;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of text[pos, pos+len) when every character there is a digit.
std::optional<int> Digits(std::string_view text, size_t pos, size_t len) {
  int v = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::string TwoDigits(int v) {
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string FourDigits(int v) {
  return TwoDigits(v / 100) + TwoDigits(v % 100);
}

// A month or day number for a message: two digits when it has fewer.
std::string Padded(int v) {
  return v >= 0 && v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Process-wide fixed clock for tests.
struct FixedClock {
  std::mutex mu;
  Date today;
  std::string time;
};

FixedClock& Fixed() {
  static FixedClock clock;
  return clock;
}

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

bool Date::IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int Date::DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

Result<Date> Date::FromYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return BadInput("impossible date: " + std::to_string(year) + "." + Padded(month) + "." +
                    Padded(day));
  }
  return Date(JulianOf(year, month, day));
}

Date Date::FromJulian(int64_t jdn) {
  if (jdn < kFirstJulian || jdn > kLastJulian) return Date();
  return Date(jdn);
}

Result<Date> Date::ParseDisplay(std::string_view text) {
  // Blanks around the text do not count (a wider field, a trimmed value).
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text == ".  .") return Date();
  if (text.size() != 10 || text[4] != '.' || text[7] != '.') {
    return BadInput("not a date in the form yyyy.mm.dd: " + Quoted(text));
  }
  auto year = Digits(text, 0, 4);
  auto month = Digits(text, 5, 2);
  auto day = Digits(text, 8, 2);
  if (!year || !month || !day) {
    return BadInput("not a date in the form yyyy.mm.dd: " + Quoted(text));
  }
  auto date = FromYmd(*year, *month, *day);
  if (!date.ok()) return BadInput("impossible date: " + Quoted(text));
  return date;
}

Result<Date> Date::ParseDtos(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return Date();
  std::optional<int> year, month, day;
  if (text.size() == 8) {
    year = Digits(text, 0, 4);
    month = Digits(text, 4, 2);
    day = Digits(text, 6, 2);
  }
  if (!year || !month || !day) {
    return BadInput("not a date in the form yyyymmdd: " + Quoted(text));
  }
  auto date = FromYmd(*year, *month, *day);
  if (!date.ok()) return BadInput("impossible date: " + Quoted(text));
  return date;
}

// The parts of the empty date are 0.
int Date::year() const { return empty() ? 0 : YmdOf(jdn_).year; }
int Date::month() const { return empty() ? 0 : YmdOf(jdn_).month; }
int Date::day() const { return empty() ? 0 : YmdOf(jdn_).day; }

int Date::Weekday() const {
  if (empty()) return -1;
  return static_cast<int>((jdn_ + 1) % 7);
}

std::string Date::ToDisplay() const {
  if (empty()) return "    .  .  ";
  const Ymd d = YmdOf(jdn_);
  return FourDigits(d.year) + "." + TwoDigits(d.month) + "." + TwoDigits(d.day);
}

std::string Date::Dtos() const {
  if (empty()) return std::string(8, ' ');
  const Ymd d = YmdOf(jdn_);
  return FourDigits(d.year) + TwoDigits(d.month) + TwoDigits(d.day);
}

Date Date::AddDays(int64_t n) const {
  if (empty()) return Date();
  // Anything that leaves the range of real dates is the empty date; the
  // bound keeps the sum from overflowing.
  constexpr int64_t kSpan = kLastJulian - kFirstJulian;
  if (n > kSpan || n < -kSpan) return Date();
  return FromJulian(jdn_ + n);
}

int64_t operator-(Date a, Date b) {
  if (a.empty() || b.empty()) return 0;
  return a.jdn_ - b.jdn_;
}

Date Clock::Today() {
  {
    FixedClock& fixed = Fixed();
    std::lock_guard<std::mutex> lock(fixed.mu);
    if (!fixed.today.empty()) return fixed.today;
  }
  const std::tm tm = LocalNow();
  return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value_or(Date());
}

std::string Clock::TimeOfDay() {
  {
    FixedClock& fixed = Fixed();
    std::lock_guard<std::mutex> lock(fixed.mu);
    if (!fixed.today.empty()) return fixed.time;
  }
  const std::tm tm = LocalNow();
  return TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":" +
         TwoDigits(tm.tm_sec % 60);
}

void Clock::SetFixed(Date today, std::string time) {
  FixedClock& fixed = Fixed();
  std::lock_guard<std::mutex> lock(fixed.mu);
  fixed.today = today;
  fixed.time = std::move(time);
}

}  // namespace zv
