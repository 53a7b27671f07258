// Index keys: the bytes a value becomes inside a CDX tag.
//
// Keys compare byte by byte (machine collation), so every key type is
// encoded so that byte order is value order:
//
//   character  the code page 852 bytes, blank padded or cut to the key length
//   numeric    8 bytes: the IEEE double, big-endian, with the sign bit set for
//              values >= 0 and every bit inverted for negative values
//   date       the Julian day number as a double, encoded like a numeric;
//              the empty date is day 0 and sorts before every real date
//   logical    one byte, "T" or "F"
//
// A DESCENDING tag stores the same keys in the same ascending order; only
// the direction of its walk differs (see cdx.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/decimal.h"
#include "util/status.h"
#include "xbase/value.h"

namespace zv::xbase {

// Longest key a compact index can hold.
inline constexpr int kMaxKeyLength = 240;
// Length of every numeric and date key.
inline constexpr int kNumericKeyLength = 8;

// The byte that pads a key of this type and that the leaf compression
// drops from its end: a blank for character and logical keys, NUL for
// numeric and date keys.
inline char KeyFill(Type type) {
  return (type == Type::kNumeric || type == Type::kDate) ? '\0' : ' ';
}

// The key length a value of this type needs: 8 for numbers and dates, 1 for
// logicals, the text's length for characters (at most kMaxKeyLength).
int KeyLengthOf(const Value& value);

// The nearest double to an exact decimal, as reading the field's text would
// give (correctly rounded; -0 never appears).
double DecimalToDouble(Decimal value);

// 8-byte key of a double, and back.
std::string EncodeDoubleKey(double value);
double DecodeDoubleKey(std::string_view key);

// Key of `value` for a tag of `key_type` and `key_length`.  A character value
// is padded with blanks or cut; the other types must match the tag's type
// (numeric and date keys are 8 bytes, logical keys 1).  A type that does not
// fit the tag fails with kBadInput.
Result<std::string> EncodeKey(const Value& value, Type key_type, int key_length);

// The key as readable text, for listings and tests: characters as they are,
// numbers with `decimals` decimals ("-1234.50"), dates as yyyymmdd (eight
// blanks for the empty date), logicals as "T"/"F".
std::string KeyToText(std::string_view key, Type key_type, int decimals = 2);

}  // namespace zv::xbase
