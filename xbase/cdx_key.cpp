#include "xbase/cdx_key.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/date.h"

namespace zv::xbase {

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
constexpr int64_t kExactLimit = int64_t{1} << 53;

}  // namespace

int KeyLengthOf(const Value& value) {
  switch (value.type()) {
    case Type::kChar:
      return static_cast<int>(std::min<size_t>(value.str().size(), kMaxKeyLength));
    case Type::kNumeric:
    case Type::kDate:
      return kNumericKeyLength;
    case Type::kLogical:
      return 1;
  }
  return 0;
}

double DecimalToDouble(Decimal value) {
  const int64_t units = value.units();
  const int scale = value.scale();
  if (units == 0) return 0.0;
  // Both operands are exact doubles, so the quotient is the correctly
  // rounded value of units / 10^scale, the same double strtod gives.
  if (units > -kExactLimit && units < kExactLimit && scale >= 0 &&
      scale < static_cast<int>(std::size(kPow10))) {
    return static_cast<double>(units) / kPow10[scale];
  }
  // Beyond 2^53 units: let strtod round the decimal text.
  const uint64_t magnitude = units < 0 ? uint64_t{0} - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
  std::string text(digits);
  if (scale > 0) {
    if (static_cast<int>(text.size()) <= scale) text.insert(0, scale - text.size() + 1, '0');
    text.insert(text.size() - scale, ".");
  }
  if (units < 0) text.insert(0, "-");
  return std::strtod(text.c_str(), nullptr);
}

std::string EncodeDoubleKey(double value) {
  if (value == 0.0) value = 0.0;  // -0 sorts with +0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  if (bits & (uint64_t{1} << 63)) {
    bits = ~bits;
  } else {
    bits |= uint64_t{1} << 63;
  }
  std::string key(8, '\0');
  for (int i = 7; i >= 0; --i) {
    key[i] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
  return key;
}

double DecodeDoubleKey(std::string_view key) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) {
    bits = (bits << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  if (bits & (uint64_t{1} << 63)) {
    bits &= ~(uint64_t{1} << 63);
  } else {
    bits = ~bits;
  }
  return std::bit_cast<double>(bits);
}

Result<std::string> EncodeKey(const Value& value, Type key_type, int key_length) {
  if (key_length < 1 || key_length > kMaxKeyLength) {
    return BadInput("key length " + std::to_string(key_length) + " out of range");
  }
  auto mismatch = [&]() {
    return BadInput(std::string("a ") + static_cast<char>(value.type()) + " value cannot be a key of a " +
                    static_cast<char>(key_type) + " tag");
  };
  switch (key_type) {
    case Type::kChar: {
      if (!value.is_char()) return mismatch();
      std::string key = value.str().substr(0, key_length);
      key.resize(key_length, ' ');
      return key;
    }
    case Type::kNumeric:
    case Type::kDate: {
      if (key_length != kNumericKeyLength) return BadInput("numeric and date keys are 8 bytes long");
      if (value.is_numeric()) return EncodeDoubleKey(DecimalToDouble(value.num()));
      if (value.is_date()) return EncodeDoubleKey(static_cast<double>(value.date().Julian()));
      return mismatch();
    }
    case Type::kLogical: {
      if (!value.is_logical()) return mismatch();
      std::string key(1, value.logical() ? 'T' : 'F');
      key.resize(key_length, ' ');
      return key;
    }
  }
  return mismatch();
}

std::string KeyToText(std::string_view key, Type key_type, int decimals) {
  switch (key_type) {
    case Type::kNumeric: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", decimals, DecodeDoubleKey(key));
      return buf;
    }
    case Type::kDate: {
      double jd = DecodeDoubleKey(key);
      if (!(jd >= 1.0 && jd < 1e8)) return std::string(8, ' ');
      return Date::FromJulian(static_cast<int64_t>(jd)).Dtos();
    }
    case Type::kChar:
    case Type::kLogical:
      break;
  }
  return std::string(key);
}

}  // namespace zv::xbase
