#include "print/csv.h"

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
  Cell(Cp852ToUtf8(cp852), false);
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
