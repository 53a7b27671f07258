// Exact decimal numbers for amounts, rates and quantities.
//
// A Decimal is a 64-bit integer count of units of 10^-scale.  Values of
// numeric table fields have the field's decimals (0-4); intermediate results
// may carry up to kMaxScale decimals.  Nothing in the program computes money
// in floating point.
//
// Rounding is half away from zero everywhere (2.5 -> 3, -2.5 -> -3).
// Division by zero gives 0, as the program's arithmetic always has.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv {

class Decimal {
 public:
  static constexpr int kMaxScale = 8;
  // Decimals used by operator/ when the operands have fewer.
  static constexpr int kDivScale = 8;

  constexpr Decimal() = default;  // zero with no decimals

  // units * 10^-scale; scale 0..kMaxScale.
  static Decimal FromUnits(int64_t units, int scale);
  static Decimal FromInt(int64_t value) { return FromUnits(value, 0); }

  // Plain decimal text: optional blanks, optional sign, digits, optional "."
  // and digits, optional blanks.  An all-blank text is zero.  More than
  // kMaxScale decimals are rounded; a value beyond the 64-bit range, a second
  // sign or point, or any other character fails with kBadInput.
  static Result<Decimal> Parse(std::string_view text);

  // The bytes of a numeric DBF field of the given decimals: right-aligned
  // text, blanks (or an empty field) for zero.  Garbage (including the
  // asterisks of an overflowed field) fails with kCorrupt.
  static Result<Decimal> ParseDbf(std::string_view field, int decimals);

  // Field bytes for a numeric DBF field: rounded to `decimals`, right-aligned
  // in `width`.  A value that does not fit fails with kBadInput.
  Result<std::string> ToDbf(int width, int decimals) const;
  // The same text written over the `width` bytes at `out`, without
  // allocating, for a value that has exactly `decimals` decimals; false
  // (nothing written) for any other value or one that does not fit.
  bool PutDbf(char* out, int width, int decimals) const;

  // Minimal text with the value's own decimals: "-1234.50".
  std::string ToString() const;
  // Text with exactly `decimals` decimals after rounding: "1234.5" with 2
  // gives "1234.50".
  std::string ToString(int decimals) const;

  int64_t units() const { return units_; }
  int scale() const { return scale_; }

  // The same value with `decimals` decimals, rounded half away from zero.
  // A negative count rounds to tens, hundreds... (ROUND(x, -2)).
  Decimal Round(int decimals) const;
  // Cut (towards zero) to `decimals` decimals.
  Decimal Truncate(int decimals) const;
  // Whole part rounded half away from zero, as a plain integer.
  int64_t ToInt() const;
  // For display helpers that need an approximation (never for money).
  double ToDouble() const;

  bool IsZero() const { return units_ == 0; }
  int Sign() const { return units_ > 0 ? 1 : (units_ < 0 ? -1 : 0); }
  Decimal Abs() const { return units_ < 0 ? -*this : *this; }

  Decimal operator-() const { return FromUnits(-units_, scale_); }
  // Sums of the same decimals that fit are added in place (the totals of a
  // posting run add millions of amounts); the rest goes the general way.
  friend Decimal operator+(Decimal a, Decimal b) {
    int64_t sum;
    if (a.scale_ == b.scale_ && !__builtin_add_overflow(a.units_, b.units_, &sum) && sum != INT64_MIN) {
      a.units_ = sum;
      return a;
    }
    return Add(a, b);
  }
  friend Decimal operator-(Decimal a, Decimal b) {
    int64_t difference;
    if (a.scale_ == b.scale_ && !__builtin_sub_overflow(a.units_, b.units_, &difference) &&
        difference != INT64_MIN) {
      a.units_ = difference;
      return a;
    }
    return Subtract(a, b);
  }
  friend Decimal operator*(Decimal a, Decimal b);
  // Quotient with max(a.scale, b.scale, kDivScale) decimals (fewer when the
  // value would not fit), rounded; zero when b is zero.
  friend Decimal operator/(Decimal a, Decimal b);
  // Quotient with exactly `decimals` decimals, rounded; zero when b is zero.
  static Decimal Divide(Decimal a, Decimal b, int decimals);

  Decimal& operator+=(Decimal b) { return *this = *this + b; }
  Decimal& operator-=(Decimal b) { return *this = *this - b; }
  Decimal& operator*=(Decimal b) { return *this = *this * b; }

  // Numeric comparison: 1.50 == 1.5.
  friend bool operator==(Decimal a, Decimal b);
  friend std::strong_ordering operator<=>(Decimal a, Decimal b);

 private:
  static Decimal Add(Decimal a, Decimal b);
  static Decimal Subtract(Decimal a, Decimal b);

  int64_t units_ = 0;
  int scale_ = 0;
};

}  // namespace zv
