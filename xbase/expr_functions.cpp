// The built-in functions of the expression language.
//
// Each writes its result into call.out, the calling node's own value, so a
// text result reuses that value's capacity from record to record.  Argument
// types are checked by the evaluator from the table's type letters before a
// function runs; functions that take several types check themselves.
#include <algorithm>
#include <cstdint>
#include <string>

#include "util/hungarian.h"
#include "util/picture.h"
#include "xbase/expr_impl.h"

namespace zv::xbase::expr {
namespace {

constexpr int64_t kCountLimit = int64_t{1} << 40;

// A count or position argument: the whole part, kept in a range where the
// arithmetic below cannot overflow.
int64_t Count(const Value& v) {
  int64_t n = v.num().Truncate(0).ToInt();
  return std::clamp(n, -kCountLimit, kCountLimit);
}

std::string& Text(Call& c) { return c.out->mutable_str(); }

Status TooLong(const Call& c) {
  return c.Error("text longer than " + std::to_string(Expr::kMaxTextLength));
}

void SetText(Call& c, std::string_view s) { Text(c).assign(s.data(), s.size()); }

// ---------------------------------------------------------------- texts --

Status Trim(Call& c) {
  SetText(c, RTrimmed(c.arg(0).str()));
  return Status::Ok();
}

Status LTrim(Call& c) {
  std::string_view s = c.arg(0).str();
  size_t start = s.find_first_not_of(' ');
  SetText(c, start == std::string_view::npos ? std::string_view() : s.substr(start));
  return Status::Ok();
}

Status AllTrim(Call& c) {
  std::string_view s = RTrimmed(c.arg(0).str());
  size_t start = s.find_first_not_of(' ');
  SetText(c, start == std::string_view::npos ? std::string_view() : s.substr(start));
  return Status::Ok();
}

Status Upper(Call& c) {
  SetText(c, c.arg(0).str());
  UpperInPlace(Text(c));
  return Status::Ok();
}

Status Lower(Call& c) {
  SetText(c, c.arg(0).str());
  LowerInPlace(Text(c));
  return Status::Ok();
}

Status Hungord(Call& c) {
  SetText(c, HUNGORD(c.arg(0).str()));
  return Status::Ok();
}

// SUBSTR(text, start [, length]): 1-based; a start before 1 or after the end,
// or a length of 0 or less, gives "".
Status Substr(Call& c) {
  std::string_view s = c.arg(0).str();
  int64_t start = Count(c.arg(1));
  int64_t size = static_cast<int64_t>(s.size());
  int64_t len = c.has(2) ? Count(c.arg(2)) : size;
  if (start < 1 || start > size || len <= 0) {
    SetText(c, "");
  } else {
    SetText(c, s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
  }
  return Status::Ok();
}

Status Left(Call& c) {
  std::string_view s = c.arg(0).str();
  int64_t n = Count(c.arg(1));
  SetText(c, n <= 0 ? std::string_view() : s.substr(0, static_cast<size_t>(n)));
  return Status::Ok();
}

Status Right(Call& c) {
  std::string_view s = c.arg(0).str();
  int64_t n = Count(c.arg(1));
  if (n <= 0) {
    SetText(c, "");
  } else if (static_cast<size_t>(n) >= s.size()) {
    SetText(c, s);
  } else {
    SetText(c, s.substr(s.size() - static_cast<size_t>(n)));
  }
  return Status::Ok();
}

Status Len(Call& c) {
  *c.out = Value::Int(static_cast<int64_t>(c.arg(0).str().size()));
  return Status::Ok();
}

Status Space(Call& c) {
  int64_t n = std::max<int64_t>(0, Count(c.arg(0)));
  if (n > static_cast<int64_t>(Expr::kMaxTextLength)) return TooLong(c);
  Text(c).assign(static_cast<size_t>(n), ' ');
  return Status::Ok();
}

Status Replicate(Call& c) {
  const std::string& s = c.arg(0).str();
  int64_t n = std::max<int64_t>(0, Count(c.arg(1)));
  if (!s.empty() && n > static_cast<int64_t>(Expr::kMaxTextLength / s.size())) return TooLong(c);
  std::string& out = Text(c);
  out.clear();
  for (int64_t i = 0; i < n; ++i) out.append(s);
  return Status::Ok();
}

// The text of a value for PADR/PADL/PADC: texts as they are, numbers in their
// shortest form, dates as shown on screens.
Status PadSource(const Call& c, std::string* out) {
  const Value& v = c.arg(0);
  switch (v.type()) {
    case Type::kChar: *out = v.str(); return Status::Ok();
    case Type::kNumeric: *out = v.num().ToString(); return Status::Ok();
    case Type::kDate: *out = v.date().ToDisplay(); return Status::Ok();
    case Type::kLogical: break;
  }
  return c.Error("argument 1 must be text, numeric or date, not logical");
}

// 'R' pads on the right, 'L' on the left, 'C' on both sides.  A longer text
// is cut to its first `width` characters.
Status Pad(Call& c, char side) {
  std::string src;
  if (c.arg(0).is_char()) {
    src = c.arg(0).str();
  } else {
    ZV_RETURN_IF_ERROR(PadSource(c, &src));
  }
  int64_t width = std::max<int64_t>(0, Count(c.arg(1)));
  if (width > static_cast<int64_t>(Expr::kMaxTextLength)) return TooLong(c);
  char fill = c.has(2) && !c.arg(2).str().empty() ? c.arg(2).str()[0] : ' ';
  size_t w = static_cast<size_t>(width);
  std::string& out = Text(c);
  if (src.size() >= w) {
    out.assign(src, 0, w);
    return Status::Ok();
  }
  size_t gap = w - src.size();
  size_t left = side == 'R' ? 0 : (side == 'L' ? gap : gap / 2);
  out.assign(left, fill);
  out.append(src);
  out.append(gap - left, fill);
  return Status::Ok();
}
Status PadR(Call& c) { return Pad(c, 'R'); }
Status PadL(Call& c) { return Pad(c, 'L'); }
Status PadC(Call& c) { return Pad(c, 'C'); }

// AT(needle, haystack [, occurrence]): 1-based position, 0 when not there.
Status At(Call& c) {
  const std::string& needle = c.arg(0).str();
  const std::string& hay = c.arg(1).str();
  int64_t occurrence = c.has(2) ? Count(c.arg(2)) : 1;
  int64_t found = 0;
  if (!needle.empty() && occurrence >= 1) {
    size_t from = 0;
    for (int64_t k = 1;; ++k) {
      size_t p = hay.find(needle, from);
      if (p == std::string::npos) break;
      if (k == occurrence) {
        found = static_cast<int64_t>(p) + 1;
        break;
      }
      from = p + 1;
    }
  }
  *c.out = Value::Int(found);
  return Status::Ok();
}

// STRTRAN(text, find [, replacement [, first [, count]]]): replaces the
// occurrences numbered first, first+1 ... (count of them; all by default).
Status StrTran(Call& c) {
  const std::string& s = c.arg(0).str();
  const std::string& find = c.arg(1).str();
  const std::string empty;
  const std::string& repl = c.has(2) ? c.arg(2).str() : empty;
  int64_t first = c.has(3) ? Count(c.arg(3)) : 1;
  int64_t count = c.has(4) ? Count(c.arg(4)) : kCountLimit;
  if (first < 1) first = 1;
  std::string result;
  if (find.empty() || count < 1) {
    result = s;
  } else {
    size_t from = 0;
    int64_t k = 0;
    while (true) {
      size_t p = s.find(find, from);
      if (p == std::string::npos) break;
      ++k;
      result.append(s, from, p - from);
      if (k >= first && k - first < count) {
        result.append(repl);
      } else {
        result.append(find);
      }
      from = p + find.size();
      if (result.size() > Expr::kMaxTextLength) return TooLong(c);
    }
    result.append(s, from, std::string::npos);
  }
  if (result.size() > Expr::kMaxTextLength) return TooLong(c);
  Text(c).assign(result);
  return Status::Ok();
}

Status Chr(Call& c) {
  int64_t n = Count(c.arg(0));
  if (n < 0 || n > 255) return c.Error("code out of range 0-255");
  Text(c).assign(1, static_cast<char>(static_cast<unsigned char>(n)));
  return Status::Ok();
}

Status Asc(Call& c) {
  const std::string& s = c.arg(0).str();
  *c.out = Value::Int(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
  return Status::Ok();
}

// -------------------------------------------------------------- numbers --

// STR(number [, width [, decimals]]): right-aligned in `width` (10) with
// `decimals` (0) after rounding.  When the decimals do not fit they are
// reduced (a leading "0" before the point goes first); when the whole part
// does not fit the result is `width` asterisks.
Status Str(Call& c) {
  Decimal v = c.arg(0).num();
  int64_t width = c.has(1) ? Count(c.arg(1)) : 10;
  int64_t decimals = c.has(2) ? std::max<int64_t>(0, Count(c.arg(2))) : 0;
  if (width < 1 || width > 255) return c.Error("width must be 1 to 255");
  decimals = std::min(decimals, width);
  std::string& out = Text(c);
  for (int64_t d = decimals; d >= 0; --d) {
    int own = static_cast<int>(std::min<int64_t>(d, Decimal::kMaxScale));
    Decimal r = v.Round(own);
    std::string s = r.IsZero() ? Decimal().ToString(own) : r.ToString(own);
    if (d > own) s.append(static_cast<size_t>(d - own), '0');
    if (static_cast<int64_t>(s.size()) > width && d > 0) {
      // ".25" for 0.25 in a width of 3.
      if (s.starts_with("0.")) {
        s.erase(0, 1);
      } else if (s.starts_with("-0.")) {
        s.erase(1, 1);
      }
    }
    if (static_cast<int64_t>(s.size()) <= width) {
      out.assign(static_cast<size_t>(width) - s.size(), ' ');
      out.append(s);
      return Status::Ok();
    }
  }
  out.assign(static_cast<size_t>(width), '*');
  return Status::Ok();
}

// VAL(text): the number at the beginning of the text after blanks: a sign,
// digits, a point and digits; what follows is ignored; no number is 0.
Status Val(Call& c) {
  std::string_view s = c.arg(0).str();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string text;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') text.push_back('-');
    ++i;
  }
  auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  size_t int_start = i;
  while (digit(i)) ++i;
  std::string_view whole = s.substr(int_start, i - int_start);
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  std::string_view frac;
  if (i < s.size() && s[i] == '.' && digit(i + 1)) {
    size_t f = ++i;
    while (digit(i)) ++i;
    frac = s.substr(f, i - f);
  }
  if (whole.empty() && frac.empty()) {
    *c.out = Value(Decimal());
    return Status::Ok();
  }
  text.append(whole.empty() ? std::string_view("0") : whole);
  if (!frac.empty()) {
    text.push_back('.');
    text.append(frac.substr(0, Decimal::kMaxScale + 1));
  }
  Result<Decimal> d = Decimal::Parse(text);
  if (!d.ok()) return c.Error("number out of range");
  *c.out = Value(*d);
  return Status::Ok();
}

Status Round(Call& c) {
  int64_t d = std::clamp<int64_t>(Count(c.arg(1)), -18, Decimal::kMaxScale);
  *c.out = Value(c.arg(0).num().Round(static_cast<int>(d)));
  return Status::Ok();
}

Status Int(Call& c) {
  *c.out = Value(c.arg(0).num().Truncate(0));
  return Status::Ok();
}

Status Abs(Call& c) {
  Decimal v = c.arg(0).num();
  if (v.units() == INT64_MIN) return c.Error("numeric overflow");
  *c.out = Value(v.Abs());
  return Status::Ok();
}

// ---------------------------------------------------------------- dates --

Status Dtos(Call& c) {
  SetText(c, c.arg(0).date().Dtos());
  return Status::Ok();
}

Status Dtoc(Call& c) {
  SetText(c, c.arg(0).date().ToDisplay());
  return Status::Ok();
}

// CTOD("yyyy.mm.dd"); anything else is the empty date, as xBase has it.
Status Ctod(Call& c) {
  Result<Date> d = Date::ParseDisplay(c.arg(0).str());
  *c.out = Value(d.ok() ? *d : Date());
  return Status::Ok();
}

Status Year(Call& c) {
  Date d = c.arg(0).date();
  *c.out = Value::Int(d.empty() ? 0 : d.year());
  return Status::Ok();
}

Status Month(Call& c) {
  Date d = c.arg(0).date();
  *c.out = Value::Int(d.empty() ? 0 : d.month());
  return Status::Ok();
}

Status Day(Call& c) {
  Date d = c.arg(0).date();
  *c.out = Value::Int(d.empty() ? 0 : d.day());
  return Status::Ok();
}

Status Today(Call& c) {
  *c.out = Value(Clock::Today());
  return Status::Ok();
}

// TRANSFORM(value [, picture]): the value as a screen shows it through the
// picture; a logical value is .T. or .F.
Status Transform(Call& c) {
  std::string_view picture = c.has(1) ? std::string_view(c.arg(1).str()) : std::string_view();
  const Value& v = c.arg(0);
  switch (v.type()) {
    case Type::kChar: SetText(c, zv::Transform(std::string_view(v.str()), picture)); break;
    case Type::kNumeric: SetText(c, zv::Transform(v.num(), picture)); break;
    case Type::kDate: SetText(c, zv::Transform(v.date(), picture)); break;
    case Type::kLogical: SetText(c, v.logical() ? ".T." : ".F."); break;
  }
  if (c.out->str().size() > Expr::kMaxTextLength) return TooLong(c);
  return Status::Ok();
}

// ---------------------------------------------------------------- other --

Status Empty(Call& c) {
  const Value& v = c.arg(0);
  bool empty = false;
  switch (v.type()) {
    case Type::kChar:
      empty = v.str().find_first_not_of(" \t\r\n") == std::string::npos;
      break;
    case Type::kNumeric: empty = v.num().IsZero(); break;
    case Type::kDate: empty = v.date().empty(); break;
    case Type::kLogical: empty = !v.logical(); break;
  }
  *c.out = Value(empty);
  return Status::Ok();
}

// -1, 0, 1 as "<", "=", ">" do with the context's exact setting; the caller
// has checked that the types agree.
int Compare(const Call& c, const Value& a, const Value& b, bool exact) {
  switch (a.type()) {
    case Type::kChar: return CompareText(a.str(), b.str(), exact);
    case Type::kNumeric: {
      auto o = a.num() <=> b.num();
      return o < 0 ? -1 : (o > 0 ? 1 : 0);
    }
    case Type::kDate: {
      auto o = a.date() <=> b.date();
      return o < 0 ? -1 : (o > 0 ? 1 : 0);
    }
    case Type::kLogical: return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
  }
  (void)c;
  return 0;
}

Status SameTypes(const Call& c) {
  for (int k = 1; k < c.argc; ++k) {
    if (c.arg(k).type() != c.arg(0).type()) {
      return c.Error(std::string("argument ") + std::to_string(k + 1) + " must be " +
                     TypeName(c.arg(0).type()) + ", not " + TypeName(c.arg(k).type()));
    }
  }
  return Status::Ok();
}

void CopyResult(Call& c, const Value& v) {
  if (v.is_char()) {
    SetText(c, v.str());
  } else {
    *c.out = v;
  }
}

// MIN/MAX: texts compare padded with blanks.
Status MinMax(Call& c, bool max) {
  ZV_RETURN_IF_ERROR(SameTypes(c));
  const Value* best = &c.arg(0);
  for (int k = 1; k < c.argc; ++k) {
    int cmp = Compare(c, c.arg(k), *best, true);
    if (max ? cmp > 0 : cmp < 0) best = &c.arg(k);
  }
  CopyResult(c, *best);
  return Status::Ok();
}
Status Min(Call& c) { return MinMax(c, false); }
Status Max(Call& c) { return MinMax(c, true); }

// BETWEEN(x, low, high): low <= x <= high as the operators compare.
Status Between(Call& c) {
  ZV_RETURN_IF_ERROR(SameTypes(c));
  bool exact = c.ctx->Exact();
  *c.out = Value(Compare(c, c.arg(0), c.arg(1), exact) >= 0 &&
                 Compare(c, c.arg(0), c.arg(2), exact) <= 0);
  return Status::Ok();
}

// INLIST(x, a, b ...): x = a or x = b ... as "=" compares.
Status InList(Call& c) {
  ZV_RETURN_IF_ERROR(SameTypes(c));
  bool exact = c.ctx->Exact();
  bool found = false;
  for (int k = 1; k < c.argc && !found; ++k) found = Compare(c, c.arg(0), c.arg(k), exact) == 0;
  *c.out = Value(found);
  return Status::Ok();
}

Status RecNo(Call& c) {
  *c.out = Value::Int(c.ctx->RecNo());
  return Status::Ok();
}

Status Deleted(Call& c) {
  *c.out = Value(c.ctx->Deleted());
  return Status::Ok();
}

}  // namespace

const std::vector<Builtin>& Builtins() {
  static const std::vector<Builtin> kBuiltins = {
      {"ABS", 1, 1, "N", 'N', Abs},
      {"ALLTRIM", 1, 1, "C", 'C', AllTrim},
      {"ASC", 1, 1, "C", 'N', Asc},
      {"AT", 2, 3, "CCN", 'N', At},
      {"BETWEEN", 3, 3, "?", 'L', Between},
      {"CHR", 1, 1, "N", 'C', Chr},
      {"CTOD", 1, 1, "C", 'D', Ctod},
      {"DATE", 0, 0, "?", 'D', Today},
      {"DAY", 1, 1, "D", 'N', Day},
      {"DELETED", 0, 0, "?", 'L', Deleted},
      {"DTOC", 1, 1, "D", 'C', Dtoc},
      {"DTOS", 1, 1, "D", 'C', Dtos},
      {"EMPTY", 1, 1, "?", 'L', Empty},
      {"HUNGORD", 1, 1, "C", 'C', Hungord},
      {"INLIST", 2, 32, "?", 'L', InList},
      {"INT", 1, 1, "N", 'N', Int},
      {"LEFT", 2, 2, "CN", 'C', Left},
      {"LEN", 1, 1, "C", 'N', Len},
      {"LOWER", 1, 1, "C", 'C', Lower},
      {"LTRIM", 1, 1, "C", 'C', LTrim},
      {"MAX", 2, 32, "?", '1', Max},
      {"MIN", 2, 32, "?", '1', Min},
      {"MONTH", 1, 1, "D", 'N', Month},
      {"PADC", 2, 3, "?NC", 'C', PadC},
      {"PADL", 2, 3, "?NC", 'C', PadL},
      {"PADR", 2, 3, "?NC", 'C', PadR},
      {"RECNO", 0, 0, "?", 'N', RecNo},
      {"REPLICATE", 2, 2, "CN", 'C', Replicate},
      {"RIGHT", 2, 2, "CN", 'C', Right},
      {"ROUND", 2, 2, "NN", 'N', Round},
      {"RTRIM", 1, 1, "C", 'C', Trim},
      {"SPACE", 1, 1, "N", 'C', Space},
      {"STR", 1, 3, "NNN", 'C', Str},
      {"STRTRAN", 2, 5, "CCCNN", 'C', StrTran},
      {"SUBSTR", 2, 3, "CNN", 'C', Substr},
      {"TRANSFORM", 1, 2, "?C", 'C', Transform},
      {"TRIM", 1, 1, "C", 'C', Trim},
      {"UPPER", 1, 1, "C", 'C', Upper},
      {"VAL", 1, 1, "C", 'N', Val},
      {"YEAR", 1, 1, "D", 'N', Year},
  };
  return kBuiltins;
}

}  // namespace zv::xbase::expr
