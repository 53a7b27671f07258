#include "print/csv.h"

#include <algorithm>
#include <cstdio>

#include "util/cp852.h"
#include "util/durable_file.h"

namespace zv::print {

CsvTable::CsvTable(const std::vector<std::string>& columns) : columns_(columns.size()) {
  for (const std::string& c : columns) Text(c);
  EndRow().IgnoreError();
  rows_ = 0;
}

void CsvTable::Cell(std::string utf8, bool quote_always) {
  if (cells_++ > 0) text_ += ',';
  const bool quote = quote_always || utf8.find_first_of(",\"\r\n") != std::string::npos;
  if (!quote) {
    text_ += utf8;
    return;
  }
  text_ += '"';
  for (char c : utf8) {
    if (c == '"') text_ += '"';
    text_ += c;
  }
  text_ += '"';
}

CsvTable& CsvTable::Text(std::string_view cp852) {
  // The code page's bytes above 0x7F become UTF-8 bytes above 0x7F, so the
  // characters that need quotes are found in the code page 852 text.
  bool ascii = true;
  for (char c : cp852) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      Cell(Cp852ToUtf8(cp852), true);
      return *this;
    }
    ascii &= static_cast<unsigned char>(c) < 0x80;
  }
  if (cells_++ > 0) text_ += ',';
  if (ascii) {
    text_ += cp852;
  } else {
    AppendCp852AsUtf8(text_, cp852);
  }
  return *this;
}

CsvTable& CsvTable::Number(const Decimal& value) {
  Cell(value.ToString(), false);
  return *this;
}

CsvTable& CsvTable::Number(int64_t value) {
  Cell(std::to_string(value), false);
  return *this;
}

CsvTable& CsvTable::Units(int64_t units, int decimals) {
  decimals = std::clamp(decimals, 0, Decimal::kMaxScale);
  char buf[48];
  char* const end = buf + sizeof buf;
  char* p = end;
  const bool negative = units < 0;
  uint64_t v = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // At least one digit before the point.
  int digits = 0;
  do {
    if (decimals > 0 && digits == decimals) *--p = '.';
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
    ++digits;
  } while (v != 0 || digits <= decimals);
  if (negative) *--p = '-';
  if (cells_++ > 0) text_ += ',';
  text_.append(p, static_cast<size_t>(end - p));
  return *this;
}

CsvTable& CsvTable::Day(const Date& value) {
  if (value.empty()) {
    Cell("", false);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", value.year(), value.month(), value.day());
    Cell(buf, false);
  }
  return *this;
}

Status CsvTable::EndRow() {
  const size_t had = cells_;
  text_ += "\r\n";
  cells_ = 0;
  ++rows_;
  if (had != columns_) {
    return BadInput("CSV row " + std::to_string(rows_) + ": " + std::to_string(had) + " cells for " +
                    std::to_string(columns_) + " columns");
  }
  return Status::Ok();
}

Status CsvTable::Save(const std::filesystem::path& file) const {
  // Whatever stops the file (a missing folder included) is an I/O error of
  // the output the user named.
  Status s = WriteFileDurably(file, text_);
  return s.ok() || s.code() == Code::kIo ? s : IoError(s.message());
}

}  // namespace zv::print
