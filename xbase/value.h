// A value of the table engine: the content of a field, a variable or the
// result of an expression.
//
// Field types: 'C' character (code page 852 bytes, padded to the field's
// width), 'N' numeric (exact Decimal), 'D' date (Date, possibly empty),
// 'L' logical.
#pragma once

#include <string>
#include <variant>

#include "util/date.h"
#include "util/decimal.h"

namespace zv::xbase {

enum class Type : char { kChar = 'C', kNumeric = 'N', kDate = 'D', kLogical = 'L' };

class Value {
 public:
  Value() : v_(std::string()) {}
  Value(std::string s) : v_(std::move(s)) {}  // NOLINT: implicit by design
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(Decimal d) : v_(d) {}                   // NOLINT
  Value(Date d) : v_(d) {}                      // NOLINT
  Value(bool b) : v_(b) {}                      // NOLINT
  static Value Int(int64_t i) { return Value(Decimal::FromInt(i)); }

  Type type() const {
    switch (v_.index()) {
      case 0: return Type::kChar;
      case 1: return Type::kNumeric;
      case 2: return Type::kDate;
      default: return Type::kLogical;
    }
  }
  bool is_char() const { return v_.index() == 0; }
  bool is_numeric() const { return v_.index() == 1; }
  bool is_date() const { return v_.index() == 2; }
  bool is_logical() const { return v_.index() == 3; }

  const std::string& str() const { return std::get<0>(v_); }
  Decimal num() const { return std::get<1>(v_); }
  Date date() const { return std::get<2>(v_); }
  bool logical() const { return std::get<3>(v_); }

  // The text, after making the value a (possibly empty) text; keeps the
  // string's capacity when it already was one, so a value reused for every
  // record does not allocate.
  std::string& mutable_str() {
    if (v_.index() != 0) v_ = std::string();
    return std::get<0>(v_);
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::string, Decimal, Date, bool> v_;
};

}  // namespace zv::xbase
