// Field positions of a table looked up by name, the first missing one
// remembered, so that a reader asks for all its fields and checks once.
#pragma once

#include <string>

#include "util/decimal.h"
#include "util/status.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::xbase {

class FieldFinder {
 public:
  explicit FieldFinder(const Table& t) : t_(t) {}
  // The field's position, or -1; a missing `required` field makes status()
  // an error naming the first one.
  int operator()(const char* name, bool required = true) {
    const int at = t_.FieldIndex(name);
    if (at < 0 && required && missing_.empty()) missing_ = t_.name() + ": no field " + name;
    return at;
  }
  Status status() const { return missing_.empty() ? Status::Ok() : BadInput(missing_); }

 private:
  const Table& t_;
  std::string missing_;
};

// The number in `field` of the scanned record; zero (two decimals) for a
// field the table lacks (-1).
inline Result<Decimal> NumberOrZero(const RecordScanner& scan, int field) {
  if (field < 0) return Decimal::FromUnits(0, 2);
  return scan.Number(field);
}

}  // namespace zv::xbase
