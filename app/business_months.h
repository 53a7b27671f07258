// The months of a business year: one rule for every place that takes a
// month (the start screen's working month, the month of a voucher line, the
// posting run's month range).
//
// A calendar business year (first month "01") has the months "01" to "12"
// and the year-end closing month "13", which the posting run books.  A
// business year starting in month m ("05", "06" or "07") has m to "12" and
// then the months of its second calendar year written as 20 + month, "21"
// to m + 19; the numbers 13 to 20 are no months there.
//
// Months are two digits; anything else (" 1", "1 ", "  ") is no month.
#pragma once

#include <string>
#include <string_view>

namespace zv::app {

// Whether `month` is a month of the business year whose first month is
// `VKHO` ("01" or the company's first month); `EUEV` is set for a business
// year that does not start in January.  A shifted year whose first month
// is not a month after January counts as a calendar year.
bool MonthOfBusinessYear(std::string_view month, std::string_view VKHO, bool EUEV);

// The months as the messages name them: "01-13", or "07-12 és 21-26"
// (code page 852).
std::string BusinessYearMonths(std::string_view VKHO, bool EUEV);

// The message when a month outside the business year is refused
// (code page 852): "Rossz hónap! Az üzleti év hónapjai: 01-13".
std::string MonthRefusedMessage(std::string_view VKHO, bool EUEV);

}  // namespace zv::app
