#include "util/picture.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "util/cp852.h"

namespace zv {
namespace {

bool IsDigitSlotChar(char c) { return c == '9' || c == '#'; }

bool IsAsciiDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }

// Letters of code page 852: the ASCII letters and the accented Latin letters
// (every character of U+00C0-U+024F except the signs × and ÷).
bool IsLetter(unsigned char ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return true;
  if (ch < 0x80) return false;
  char32_t cp = Cp852ToUnicode(ch);
  return cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7;
}

PictureSlot SlotOfTextChar(char c) {
  switch (c) {
    case '9': return PictureSlot::kDigit;
    case '#': return PictureSlot::kDigitSign;
    case '!': return PictureSlot::kUpper;
    case 'X': case 'x': return PictureSlot::kAny;
    case 'A': case 'a': return PictureSlot::kLetter;
    case 'N': case 'n': return PictureSlot::kAlnum;
    default: return PictureSlot::kLiteral;
  }
}

}  // namespace

Picture Picture::Parse(std::string_view picture) {
  Picture p;
  std::string_view mask = picture;
  if (!picture.empty() && picture[0] == '@') {
    size_t i = 1;
    while (i < picture.size() && picture[i] != ' ') {
      char c = picture[i++];
      switch (c) {
        case '!': p.upper_ = true; break;
        case 'R': case 'r': p.raw_ = true; break;
        case 'E': case 'e': p.european_ = true; break;
        case 'Z': case 'z': p.zero_blank_ = true; break;
        case 'K': case 'k': p.clear_on_type_ = true; break;
        case 'S': case 's': {
          int n = 0;
          while (i < picture.size() && IsAsciiDigit(picture[i]) && n < 10000) n = n * 10 + (picture[i++] - '0');
          p.scroll_width_ = n;
          break;
        }
        default: break;  // functions this program does not use
      }
    }
    // One blank separates the functions from the template.
    mask = i < picture.size() ? picture.substr(i + 1) : std::string_view();
  }
  p.SetMask(std::string(mask));
  return p;
}

void Picture::SetMask(std::string mask) {
  mask_ = std::move(mask);
  point_pos_ = -1;
  decimals_ = 0;
  size_t point = mask_.find('.');
  if (point == std::string::npos) return;
  point_pos_ = static_cast<int>(point);
  for (size_t i = point + 1; i < mask_.size(); ++i) {
    if (IsDigitSlotChar(mask_[i])) ++decimals_;
  }
}

Picture Picture::ForNumberField(std::string_view picture, int width, int decimals) {
  Picture p = Parse(picture);
  if (!p.has_mask() && width > 0) {
    std::string mask;
    if (decimals > 0 && width > decimals + 1) {
      mask = std::string(width - decimals - 1, '9') + "." + std::string(decimals, '9');
    } else {
      mask = std::string(width, '9');
    }
    p.SetMask(std::move(mask));
  }
  return p;
}

Picture Picture::ForDate() { return Parse("9999.99.99"); }

int Picture::Width(int field_width) const {
  return has_mask() ? static_cast<int>(mask_.size()) : field_width;
}

int Picture::WindowWidth(int field_width) const {
  int width = Width(field_width);
  return scroll_width_ > 0 && scroll_width_ < width ? scroll_width_ : width;
}

PictureSlot Picture::SlotAt(int pos, bool numeric) const {
  if (!has_mask()) {
    if (numeric) return PictureSlot::kDigit;
    return upper_ ? PictureSlot::kUpper : PictureSlot::kAny;
  }
  if (pos < 0 || pos >= static_cast<int>(mask_.size())) return PictureSlot::kLiteral;
  char c = mask_[pos];
  if (numeric) {
    if (c == '9') return PictureSlot::kDigit;
    if (c == '#') return PictureSlot::kDigitSign;
    return PictureSlot::kLiteral;
  }
  PictureSlot slot = SlotOfTextChar(c);
  if (upper_ && slot == PictureSlot::kAny) return PictureSlot::kUpper;
  return slot;
}

bool Picture::Accepts(int pos, unsigned char ch, bool numeric) const {
  switch (SlotAt(pos, numeric)) {
    case PictureSlot::kLiteral: return false;
    case PictureSlot::kDigit: return IsAsciiDigit(ch) || (numeric && (ch == '-' || ch == '+'));
    case PictureSlot::kDigitSign: return IsAsciiDigit(ch) || ch == ' ' || ch == '-' || ch == '+';
    case PictureSlot::kUpper: return true;
    case PictureSlot::kAny: return true;
    case PictureSlot::kLetter: return IsLetter(ch);
    case PictureSlot::kAlnum: return IsLetter(ch) || IsAsciiDigit(ch);
  }
  return false;
}

unsigned char Picture::Shape(int pos, unsigned char ch) const {
  if (upper_) return Cp852Upper(ch);
  if (has_mask() && pos >= 0 && pos < static_cast<int>(mask_.size()) && mask_[pos] == '!') {
    return Cp852Upper(ch);
  }
  return ch;
}

std::string Picture::Format(Decimal value) const {
  if (!has_mask()) {
    std::string text = value.ToString();
    if (zero_blank_ && value.IsZero()) return std::string(text.size(), ' ');
    if (european_) {
      for (char& c : text) {
        if (c == '.') c = ',';
      }
    }
    return text;
  }
  const int width = static_cast<int>(mask_.size());
  if (zero_blank_ && value.IsZero()) return std::string(width, ' ');

  // Rounded to the template's decimals; a value with fewer decimals is not
  // scaled up (that could leave 64 bits), its missing decimals show as zeros.
  Decimal rounded = value.scale() > decimals_ ? value.Round(decimals_) : value;
  std::string digits = rounded.Abs().ToString();  // "1234.5"
  bool negative = rounded.Sign() < 0;
  size_t dot = digits.find('.');
  std::string int_digits = digits.substr(0, dot);
  std::string frac_digits = dot == std::string::npos ? "" : digits.substr(dot + 1);
  const char thousands = european_ ? '.' : ',';
  const char point = european_ ? ',' : '.';

  std::string out(width, ' ');
  const int int_end = point_pos_ >= 0 ? point_pos_ : width;

  // Whole part, right to left into the digit positions before the point.
  bool any_int_slot = false;
  for (int i = 0; i < int_end; ++i) any_int_slot |= IsDigitSlotChar(mask_[i]);
  if (!any_int_slot && int_digits == "0") int_digits.clear();  // ".50"
  int first_digit = int_end;  // position of the leftmost digit written
  int next = static_cast<int>(int_digits.size()) - 1;
  for (int i = int_end - 1; i >= 0 && next >= 0; --i) {
    if (IsDigitSlotChar(mask_[i])) {
      out[i] = int_digits[next--];
      first_digit = i;
    }
  }
  if (next >= 0) return std::string(width, '*');

  // Separators and literals of the whole part.
  for (int i = 0; i < int_end; ++i) {
    char c = mask_[i];
    if (IsDigitSlotChar(c)) continue;
    if (c == ',') {
      out[i] = i > first_digit ? thousands : ' ';
    } else {
      out[i] = c;
    }
  }

  // The sign goes right before the first digit, onto a digit position or a
  // separator left blank.
  if (negative) {
    int at = first_digit - 1;
    if (at < 0 || !(IsDigitSlotChar(mask_[at]) || mask_[at] == ',')) return std::string(width, '*');
    out[at] = '-';
  }

  // The point and the decimals.
  if (point_pos_ >= 0) {
    out[point_pos_] = point;
    size_t f = 0;
    for (int i = point_pos_ + 1; i < width; ++i) {
      char c = mask_[i];
      if (IsDigitSlotChar(c)) {
        out[i] = f < frac_digits.size() ? frac_digits[f++] : '0';
      } else if (c == ',') {
        out[i] = thousands;
      } else {
        out[i] = c;
      }
    }
  }
  return out;
}

std::string Picture::Format(std::string_view text) const {
  if (!has_mask()) {
    std::string out(text);
    if (upper_) {
      for (char& c : out) c = static_cast<char>(Cp852Upper(static_cast<unsigned char>(c)));
    }
    return out;
  }
  std::string out(mask_.size(), ' ');
  size_t next = 0;  // the stored character to show next
  for (size_t i = 0; i < mask_.size(); ++i) {
    if (SlotOfTextChar(mask_[i]) == PictureSlot::kLiteral) {
      out[i] = mask_[i];
      if (!raw_) ++next;  // the literal takes the stored character's place
      continue;
    }
    unsigned char ch = next < text.size() ? static_cast<unsigned char>(text[next]) : ' ';
    ++next;
    out[i] = static_cast<char>(Shape(static_cast<int>(i), ch));
  }
  return out;
}

std::string Picture::Format(Date date) const {
  std::string shown = date.ToDisplay();
  return has_mask() ? Format(std::string_view(shown)) : shown;
}

Result<Decimal> Picture::ParseNumber(std::string_view shown) const {
  std::string plain;
  if (!has_mask()) {
    const char thousands = european_ ? '.' : ',';
    const char point = european_ ? ',' : '.';
    for (char c : shown) {
      if (c == thousands || c == ' ') continue;
      plain.push_back(c == point ? '.' : c);
    }
  } else {
    for (size_t i = 0; i < shown.size(); ++i) {
      char c = shown[i];
      if (i >= mask_.size()) {
        if (c != ' ') return BadInput("not a number: \"" + std::string(shown) + "\"");
        continue;
      }
      if (static_cast<int>(i) == point_pos_) {
        plain.push_back('.');
      } else if (IsDigitSlotChar(mask_[i])) {
        if (c != ' ') plain.push_back(c);
      } else if (mask_[i] == ',' && (c == '-' || c == '+')) {
        plain.push_back(c);  // a sign may stand on a separator left blank
      }
    }
  }
  if (plain.empty() || plain == ".") return Decimal().Round(has_mask() ? decimals_ : 0);  // all blank
  Result<Decimal> value = Decimal::Parse(plain);
  if (!value.ok()) return BadInput("not a number: \"" + std::string(shown) + "\"");
  if (!has_mask()) return *value;
  try {
    return value->Round(decimals_);
  } catch (const std::overflow_error&) {
    return BadInput("number too large: \"" + std::string(shown) + "\"");
  }
}

std::string Picture::ParseText(std::string_view shown) const {
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (has_mask() && raw_ && (i >= mask_.size() || SlotOfTextChar(mask_[i]) == PictureSlot::kLiteral)) {
      continue;
    }
    out.push_back(static_cast<char>(Shape(static_cast<int>(i), static_cast<unsigned char>(shown[i]))));
  }
  return out;
}

std::string Transform(Decimal value, std::string_view picture) {
  return Picture::Parse(picture).Format(value);
}

std::string Transform(std::string_view text, std::string_view picture) {
  return Picture::Parse(picture).Format(text);
}

std::string Transform(Date date, std::string_view picture) {
  return Picture::Parse(picture).Format(date);
}

}  // namespace zv
