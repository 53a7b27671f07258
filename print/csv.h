// A report's rows as CSV, for spreadsheets and scripts (the batch commands'
// `--csv FILE`): UTF-8, comma-separated, one header row of column names,
// CRLF line ends (RFC 4180).  Texts are quoted when they hold a comma, a
// quote or a line break; figures are plain numbers ("-1234.50": "." as the
// decimal point, no thousands separators); dates are "yyyy-mm-dd", an
// empty date an empty cell.
//
// The file appears whole or not at all: the rows collect in memory and
// Save writes them beside the file, flushes and renames (WriteFileDurably).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/date.h"
#include "util/decimal.h"
#include "util/status.h"

namespace zv::print {

class CsvTable {
 public:
  // The column names (code page 852).
  explicit CsvTable(const std::vector<std::string>& columns);

  // The cells of the current row, left to right.
  CsvTable& Text(std::string_view cp852);
  CsvTable& Number(const Decimal& value);
  CsvTable& Number(int64_t value);
  // A figure of `units` * 10^-decimals, as Number(Decimal::FromUnits(units,
  // decimals)) writes it.
  CsvTable& Units(int64_t units, int decimals);
  CsvTable& Day(const Date& value);
  // Ends the row; kBadInput (naming the row) when it has a different number
  // of cells than there are columns.
  Status EndRow();

  // The whole text so far.
  const std::string& text() const { return text_; }
  // The text so far moved out, for writing it in pieces; the rows that
  // follow continue it in a text of `room` bytes reserved.
  std::string TakeText(size_t room = 0) {
    std::string out = std::move(text_);
    text_.clear();
    text_.reserve(room);
    return out;
  }
  Status Save(const std::filesystem::path& file) const;

 private:
  void Cell(std::string utf8, bool quote_always);
  std::string text_;
  size_t columns_ = 0;
  size_t cells_ = 0;
  size_t rows_ = 0;
};

}  // namespace zv::print
