#include "util/decimal.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zv {
namespace {

__extension__ typedef __int128 Int128;

constexpr int64_t kMaxUnits = INT64_MAX;  // the range is symmetric: ±kMaxUnits

// 10^n for n in 0..38 (the range an Int128 holds).
Int128 Pow10(int n) {
  Int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool Fits(Int128 v) { return v <= kMaxUnits && v >= -static_cast<Int128>(kMaxUnits); }

int64_t Checked(Int128 v, const char* what) {
  if (!Fits(v)) throw std::overflow_error(std::string("decimal overflow in ") + what);
  return static_cast<int64_t>(v);
}

// num / den rounded half away from zero; den != 0.
Int128 DivRound(Int128 num, Int128 den) {
  bool negative = (num < 0) != (den < 0);
  Int128 n = num < 0 ? -num : num;
  Int128 d = den < 0 ? -den : den;
  Int128 q = n / d;
  Int128 r = n % d;
  if (r * 2 >= d) ++q;
  return negative ? -q : q;
}

// num / den cut towards zero.
Int128 DivTrunc(Int128 num, Int128 den) { return num / den; }

// `units` with `from` decimals re-expressed with `to` decimals (0 or more),
// rounded half away from zero or cut when `to` is lower.
Int128 Rescale(int64_t units, int from, int to, bool round) {
  if (to >= from) return static_cast<Int128>(units) * Pow10(to - from);
  Int128 den = Pow10(from - to);
  return round ? DivRound(units, den) : DivTrunc(units, den);
}

// Rounding to 10^20 or coarser gives zero for every value, so decimals are
// kept in -20..kMaxScale (which also keeps the powers of ten inside Int128).
int ClampScale(int decimals) {
  if (decimals > Decimal::kMaxScale) return Decimal::kMaxScale;
  return decimals < -20 ? -20 : decimals;
}

// The units of `exact` (which has `exact_scale` decimals) with at most
// `max_scale` decimals.  When those do not fit 64 bits the result gives up
// decimals (rounding): an intermediate keeps the precision a 64-bit count can
// hold.  Only a whole part beyond the 64-bit range is an overflow.
int64_t FitScale(Int128 exact, int exact_scale, int max_scale, const char* op, int* scale) {
  int s = exact_scale < max_scale ? exact_scale : max_scale;
  for (; s >= 0; --s) {
    Int128 v = DivRound(exact, Pow10(exact_scale - s));
    if (Fits(v)) {
      *scale = s;
      return static_cast<int64_t>(v);
    }
  }
  throw std::overflow_error(std::string("decimal overflow in ") + op);
}

// The core of Parse and ParseDbf.  Accepts: blanks, optional sign, digits,
// optional point and digits, blanks; at least one digit unless the text is
// all blank.  Decimals beyond `max_decimals` are rounded (in one step, so
// that "0.0049999999996" with 2 decimals is 0.00, not 0.01).
enum class ParseError { kNone, kSyntax, kRange };

ParseError ParseText(std::string_view text, int max_decimals, int64_t* units, int* scale) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i == n) {
    *units = 0;
    *scale = 0;
    return ParseError::kNone;
  }
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') {
    negative = text[i] == '-';
    ++i;
  }
  Int128 value = 0;
  int decimals = 0;
  int digits = 0;
  bool point = false;
  bool round_up = false;  // the first digit past kMaxScale decimals was >= 5
  bool past_precision = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (!point) {
        value = value * 10 + (c - '0');
        if (value > kMaxUnits) return ParseError::kRange;
      } else if (decimals < max_decimals) {
        value = value * 10 + (c - '0');
        ++decimals;
      } else if (!past_precision) {
        past_precision = true;
        round_up = c >= '5';
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n || digits == 0) return ParseError::kSyntax;
  if (round_up) ++value;
  if (value > kMaxUnits) return ParseError::kRange;
  *units = static_cast<int64_t>(negative ? -value : value);
  *scale = decimals;
  return ParseError::kNone;
}

std::string InQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Digits of |units| with `scale` decimals: "0.05", "1234.50".
std::string FormatUnits(int64_t units, int scale) {
  Int128 v = units;
  bool negative = v < 0;
  if (negative) v = -v;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  if (scale > 0) {
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, ".");
  }
  if (negative) digits.insert(0, "-");
  return digits;
}

}  // namespace

Decimal Decimal::FromUnits(int64_t units, int scale) {
  if (scale < 0 || scale > kMaxScale) throw std::invalid_argument("decimal scale out of range");
  if (units == INT64_MIN) throw std::overflow_error("decimal overflow in FromUnits");
  Decimal d;
  d.units_ = units;
  d.scale_ = scale;
  return d;
}

Result<Decimal> Decimal::Parse(std::string_view text) {
  int64_t units;
  int scale;
  switch (ParseText(text, kMaxScale, &units, &scale)) {
    case ParseError::kNone:
      return FromUnits(units, scale);
    case ParseError::kRange:
      return BadInput("number too large: " + InQuotes(text));
    case ParseError::kSyntax:
      break;
  }
  return BadInput("not a number: " + InQuotes(text));
}

Result<Decimal> Decimal::ParseDbf(std::string_view field, int decimals) {
  if (decimals < 0 || decimals > kMaxScale) {
    return Unsupported("numeric field with " + std::to_string(decimals) + " decimals");
  }
  int64_t units;
  int scale;
  if (ParseText(field, decimals, &units, &scale) != ParseError::kNone) {
    return Corrupt("bad numeric field: " + InQuotes(field));
  }
  Int128 v = Rescale(units, scale, decimals, true);
  if (!Fits(v)) return Corrupt("bad numeric field: " + InQuotes(field));
  return FromUnits(static_cast<int64_t>(v), decimals);
}

bool Decimal::PutDbf(char* out, int width, int decimals) const {
  if (decimals != scale_ || width <= 0) return false;
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const bool negative = units_ < 0;
  uint64_t v = negative ? 0 - static_cast<uint64_t>(units_) : static_cast<uint64_t>(units_);
  // The digits, two at a time from the right; at least one before the point.
  char digits[32];
  char* const end = digits + sizeof digits;
  char* p = end;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  while (end - p <= decimals) *--p = '0';
  const int n = static_cast<int>(end - p);
  const int length = n + (decimals > 0 ? 1 : 0) + (negative ? 1 : 0);
  if (length > width) return false;
  std::memset(out, ' ', static_cast<size_t>(width - length));
  char* at = out + (width - length);
  if (negative) *at++ = '-';
  std::memcpy(at, p, static_cast<size_t>(n - decimals));
  if (decimals > 0) {
    at += n - decimals;
    *at++ = '.';
    std::memcpy(at, end - decimals, static_cast<size_t>(decimals));
  }
  return true;
}

Result<std::string> Decimal::ToDbf(int width, int decimals) const {
  if (width <= 0 || decimals < 0 || decimals > kMaxScale) {
    return BadInput("numeric field " + std::to_string(width) + "," + std::to_string(decimals));
  }
  std::string text = ToString(decimals);
  if (static_cast<int>(text.size()) > width) {
    return BadInput(text + " does not fit a numeric field of width " + std::to_string(width));
  }
  return std::string(width - text.size(), ' ') + text;
}

std::string Decimal::ToString() const { return FormatUnits(units_, scale_); }

std::string Decimal::ToString(int decimals) const {
  Decimal r = Round(decimals);
  return FormatUnits(r.units_, r.scale_);
}

Decimal Decimal::Round(int decimals) const {
  decimals = ClampScale(decimals);
  if (decimals >= 0) return FromUnits(Checked(Rescale(units_, scale_, decimals, true), "Round"), decimals);
  // Round the exact value to a multiple of 10^-decimals in one step.
  Int128 step = Pow10(-decimals);
  Int128 coarse = DivRound(units_, Pow10(scale_) * step);
  return FromUnits(Checked(coarse * step, "Round"), 0);
}

Decimal Decimal::Truncate(int decimals) const {
  decimals = ClampScale(decimals);
  if (decimals >= 0) return FromUnits(Checked(Rescale(units_, scale_, decimals, false), "Truncate"), decimals);
  Int128 step = Pow10(-decimals);
  Int128 coarse = DivTrunc(units_, Pow10(scale_) * step);
  return FromUnits(Checked(coarse * step, "Truncate"), 0);
}

int64_t Decimal::ToInt() const { return Round(0).units_; }

double Decimal::ToDouble() const {
  return static_cast<double>(units_) / static_cast<double>(static_cast<int64_t>(Pow10(scale_)));
}

Decimal Decimal::Add(Decimal a, Decimal b) {
  int s = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  Int128 v = Rescale(a.units_, a.scale_, s, true) + Rescale(b.units_, b.scale_, s, true);
  int64_t units = FitScale(v, s, s, "+", &s);
  return Decimal::FromUnits(units, s);
}

Decimal Decimal::Subtract(Decimal a, Decimal b) {
  int s = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  Int128 v = Rescale(a.units_, a.scale_, s, true) - Rescale(b.units_, b.scale_, s, true);
  int64_t units = FitScale(v, s, s, "-", &s);
  return Decimal::FromUnits(units, s);
}

Decimal operator*(Decimal a, Decimal b) {
  int s;
  int64_t units = FitScale(static_cast<Int128>(a.units_) * b.units_, a.scale_ + b.scale_,
                           Decimal::kMaxScale, "*", &s);
  return Decimal::FromUnits(units, s);
}

Decimal operator/(Decimal a, Decimal b) {
  if (b.units_ == 0) return Decimal();
  int s = a.scale_;
  if (b.scale_ > s) s = b.scale_;
  if (Decimal::kDivScale > s) s = Decimal::kDivScale;
  s = ClampScale(s);
  // a/b with s decimals = a.units * 10^(s + b.scale - a.scale) / b.units.
  for (; s >= 0; --s) {
    int k = s + b.scale_ - a.scale_;
    Int128 num = a.units_, den = b.units_;
    if (k >= 0) num *= Pow10(k); else den *= Pow10(-k);
    Int128 v = DivRound(num, den);
    if (Fits(v)) return Decimal::FromUnits(static_cast<int64_t>(v), s);
  }
  throw std::overflow_error("decimal overflow in /");
}

Decimal Decimal::Divide(Decimal a, Decimal b, int decimals) {
  if (b.units_ == 0) return Decimal();
  decimals = ClampScale(decimals);
  int s = decimals < 0 ? 0 : decimals;
  int k = decimals + b.scale_ - a.scale_;
  Int128 num = a.units_, den = b.units_;
  if (k >= 0) num *= Pow10(k); else den *= Pow10(-k);
  Int128 v = DivRound(num, den);
  if (decimals < 0) v *= Pow10(-decimals);
  return FromUnits(Checked(v, "Divide"), s);
}

std::strong_ordering operator<=>(Decimal a, Decimal b) {
  int s = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  Int128 x = Rescale(a.units_, a.scale_, s, true);
  Int128 y = Rescale(b.units_, b.scale_, s, true);
  return x < y ? std::strong_ordering::less
               : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
}

bool operator==(Decimal a, Decimal b) { return (a <=> b) == std::strong_ordering::equal; }

}  // namespace zv
