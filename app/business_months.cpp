#include "app/business_months.h"

#include "util/cp852.h"

namespace zv::app {
namespace {

int TwoDigitValue(std::string_view text) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// The first month of a shifted business year (2 ... 12), or 0 for a
// calendar year.
int ShiftedStart(std::string_view VKHO, bool EUEV) {
  const int first = TwoDigitValue(VKHO);
  return EUEV && first >= 2 && first <= 12 ? first : 0;
}

std::string Two(int month) { return std::string{static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10)}; }

}  // namespace

bool MonthOfBusinessYear(std::string_view month, std::string_view VKHO, bool EUEV) {
  const int m = TwoDigitValue(month);
  const int start = ShiftedStart(VKHO, EUEV);
  if (start == 0) return m >= 1 && m <= 13;
  return (m >= start && m <= 12) || (m >= 21 && m <= start + 19);
}

std::string BusinessYearMonths(std::string_view VKHO, bool EUEV) {
  const int start = ShiftedStart(VKHO, EUEV);
  if (start == 0) return "01-13";
  return Two(start) + "-12 " + Cp852Literal("és") + " 21-" + Two(start + 19);
}

std::string MonthRefusedMessage(std::string_view VKHO, bool EUEV) {
  return Cp852Literal("Rossz hónap! Az üzleti év hónapjai: ") + BusinessYearMonths(VKHO, EUEV);
}

}  // namespace zv::app
