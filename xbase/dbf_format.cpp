/*
 * Reads and writes the parts of a dBASE table that describe its layout, and converts single field
 * values to and from record bytes. ParseHeader turns the fixed header and its 32-byte field
 * descriptors into a Header. It then lays out the field offsets with LayOutFields and rejects the
 * file unless the result equals the stored record length. CheckFieldDef validates definitions for
 * new tables. BuildHeader and BuildHeaderCounts write the same byte positions back, using the same
 * offsets LayOutFields assigns. DecodeField and EncodeField move one value between a record slice
 * and a Value. All multi-byte integers in the header are little-endian.
 */
#include "xbase/dbf_format.h"

#include <algorithm>
#include <cstring>

namespace zv::xbase {
namespace {

// Assembles four bytes as little-endian; the caller must make sure that at + 4 fits in b. For
// example, bytes 01 02 00 00 give 513.
uint32_t Le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Writes in place, so s must already hold at + 4 bytes.
void PutLe32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutLe16(std::string* s, size_t at, uint16_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>(v >> 8);
}

// Version bytes of the dBASE III family and of FoxPro / Visual FoxPro.  The
// memo variants are accepted for reading; their memo fields are not.
bool KnownVersion(unsigned char v) {
  switch (v) {
    case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32:
    case 0x43: case 0x63: case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

// Gives "0x" and two uppercase hex digits; for example, 10 gives "0x0A".
std::string HexByte(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  s += kDigits[(v >> 4) & 0xF];
  s += kDigits[v & 0xF];
  return s;
}

// Gives text such as "C 20" or "N 10.2". Only numeric fields show decimals.
std::string TypeText(const FieldDef& f) {
  std::string s(1, static_cast<char>(f.type));
  s += " " + std::to_string(f.width);
  if (f.type == Type::kNumeric) s += "." + std::to_string(f.decimals);
  return s;
}

// True when s holds no character outside chars; an empty s is also true.
bool AllOf(std::string_view s, std::string_view chars) {
  return s.find_first_not_of(chars) == std::string_view::npos;
}

}  // namespace

// Trims leading spaces and trailing spaces or NULs, then uppercases ASCII letters only. For
// example, "  name" followed by a NUL gives "NAME".
std::string NormalizeName(std::string_view name) {
  size_t b = 0, e = name.size();
  while (b < e && name[b] == ' ') ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\0')) --e;
  std::string out(name.substr(b, e - b));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The code page byte 0, where none is marked, counts as one of these.
bool Header::IsCp852() const {
  switch (code_page) {
    case 0x00: case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64:
      return true;
    default:
      return false;
  }
}

// Returns a normalized copy: the name is trimmed and uppercased, and decimals are forced to 0 for
// every type but numeric.
Result<FieldDef> CheckFieldDef(const FieldDef& field) {
  FieldDef f = field;
  f.name = NormalizeName(field.name);
  const std::string what = "field \"" + f.name + "\"";
  if (f.name.empty() || f.name.size() > kMaxFieldName) {
    return BadInput(what + ": a field name has 1 to 10 characters");
  }
  if (!(f.name[0] >= 'A' && f.name[0] <= 'Z')) return BadInput(what + ": a field name starts with a letter");
  for (char c : f.name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return BadInput(what + ": a field name has only letters, digits and _");
    }
  }
  switch (f.type) {
    case Type::kChar:
      if (f.width < 1 || f.width > 254) return BadInput(what + ": a character field is 1 to 254 wide");
      f.decimals = 0;
      break;
    case Type::kNumeric:
      if (f.width < 1 || f.width > 20) return BadInput(what + ": a numeric field is 1 to 20 wide");
      // Zero decimals fit any width. Otherwise at least two positions must stay beside the
      // decimals, and there may be at most 15 of them. For example, N 5.3 passes and N 5.4 fails.
      if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2) || f.decimals > 15) {
        return BadInput(what + ": " + std::to_string(f.decimals) + " decimals do not fit a width of " +
                        std::to_string(f.width));
      }
      break;
    case Type::kDate:
      if (f.width != 8) return BadInput(what + ": a date field is 8 wide");
      f.decimals = 0;
      break;
    case Type::kLogical:
      if (f.width != 1) return BadInput(what + ": a logical field is 1 wide");
      f.decimals = 0;
      break;
    default:
      return BadInput(what + ": unknown field type");
  }
  return f;
}

// Returns 0 when too few bytes are given, so a caller can learn how much to read before calling
// ParseHeader.
uint16_t PeekHeaderLength(std::string_view bytes) {
  if (bytes.size() < kFixedHeaderSize) return 0;
  return Le16(bytes, 8);
}

Result<Header> ParseHeader(std::string_view bytes, const std::string& name) {
  auto bad = [&name](const std::string& what) { return Corrupt(name + ": " + what); };
  if (bytes.size() < kFixedHeaderSize) {
    return bad("too short for a table header (" + std::to_string(bytes.size()) + " bytes)");
  }
  Header h;
  h.version = static_cast<unsigned char>(bytes[0]);
  if (!KnownVersion(h.version)) return bad("not a dBASE table (version byte " + HexByte(h.version) + ")");
  const int yy = static_cast<unsigned char>(bytes[1]);
  const int mm = static_cast<unsigned char>(bytes[2]);
  const int dd = static_cast<unsigned char>(bytes[3]);
  // The date is kept only when month and day look valid. The year byte counts from 1900, so 124
  // gives 2024.
  if (mm >= 1 && mm <= 12 && dd >= 1 && dd <= 31) {
    h.update_year = 1900 + yy;
    h.update_month = mm;
    h.update_day = dd;
  }
  h.record_count = Le32(bytes, 4);
  h.header_length = Le16(bytes, 8);
  h.record_length = Le16(bytes, 10);
  h.flags = static_cast<unsigned char>(bytes[28]);
  h.code_page = static_cast<unsigned char>(bytes[29]);
  // The header must hold the fixed part, one descriptor and the terminator byte.
  if (h.header_length < kFixedHeaderSize + 32 + 1) {
    return bad("header length " + std::to_string(h.header_length) + " is too small for one field");
  }
  if (bytes.size() < h.header_length) {
    return bad("the file ends inside the header (" + std::to_string(bytes.size()) + " of " +
               std::to_string(h.header_length) + " bytes)");
  }
  size_t pos = kFixedHeaderSize;
  // Stops at a terminator, or when no whole 32-byte descriptor fits before header_length.
  while (pos + 32 <= h.header_length) {
    const unsigned char first = static_cast<unsigned char>(bytes[pos]);
    // 0x0D ends the descriptors; some old files carry 0x0A there instead.
    if (first == kHeaderTerminator || first == 0x0A) break;
    if (h.fields.size() >= static_cast<size_t>(kMaxFields)) return bad("more than 255 fields");
    std::string_view d = bytes.substr(pos, 32);
    FieldDef f;
    size_t name_len = 0;
    while (name_len < 11 && d[name_len] != '\0') ++name_len;
    f.name = NormalizeName(d.substr(0, name_len));
    const std::string fname = "field " + std::to_string(h.fields.size() + 1);
    if (f.name.empty()) return bad(fname + " has no name");
    for (char c : f.name) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        return bad(fname + " has a garbled name");
      }
    }
    const unsigned char type = static_cast<unsigned char>(d[11]);
    const int width = static_cast<unsigned char>(d[16]);
    const int decimals = static_cast<unsigned char>(d[17]);
    const std::string what = "field " + f.name;
    switch (type) {
      case 'C':
        f.type = Type::kChar;
        // The decimals byte serves as the high byte of the width. For example, bytes 44 and 1 give
        // 300.
        f.width = width + 256 * decimals;  // FoxPro's wide character fields
        if (f.width < 1) return bad(what + " has width 0");
        break;
      case 'N':
      case 'F':
        f.type = Type::kNumeric;
        f.width = width;
        f.decimals = decimals;
        // Reading accepts widths up to 32 and any decimals below the width, which is looser than
        // CheckFieldDef.
        if (width < 1 || width > 32 || (decimals > 0 && decimals >= width)) {
          return bad(what + " has an impossible size N " + std::to_string(width) + "." + std::to_string(decimals));
        }
        break;
      case 'D':
        f.type = Type::kDate;
        f.width = width;
        if (width != 8) return bad(what + " is a date of width " + std::to_string(width));
        break;
      case 'L':
        f.type = Type::kLogical;
        f.width = width;
        if (width != 1) return bad(what + " is a logical of width " + std::to_string(width));
        break;
      default:
        // A printable type letter is a known kind of field this code does not read, so it is
        // reported as Unsupported rather than as corrupt.
        if (type >= 0x20 && type < 0x7F) {
          return Unsupported(name + ": " + what + " has type " + std::string(1, static_cast<char>(type)) +
                             ", which this engine does not handle");
        }
        return bad(what + " has a garbled type byte " + HexByte(type));
    }
    h.fields.push_back(std::move(f));
    pos += 32;
  }
  if (h.fields.empty()) return bad("the table has no fields");
  // Offsets start at 1, so the record length counts one byte no field uses. For example, C 10 and
  // N 5.2 get offsets 1 and 11 and a record length of 16.
  const int computed = LayOutFields(&h.fields);
  if (computed != h.record_length) {
    return bad("record length " + std::to_string(h.record_length) + " does not match the fields (" +
               std::to_string(computed) + ")");
  }
  return h;
}

int LayOutFields(std::vector<FieldDef>* fields) {
  int offset = 1;
  for (auto& f : *fields) {
    f.offset = offset;
    offset += f.width;
  }
  return offset;
}

// Returns the bytes for header positions 1 to 7: years since 1900 clamped to 0..255, month, day,
// and the record count as little-endian. For example, 2024 gives 124 and 1850 gives 0.
std::string BuildHeaderCounts(uint32_t record_count, int year, int month, int day) {
  std::string s(7, '\0');
  s[0] = static_cast<char>(std::clamp(year - 1900, 0, 255));
  s[1] = static_cast<char>(month);
  s[2] = static_cast<char>(day);
  PutLe32(&s, 3, record_count);
  return s;
}

std::string BuildHeader(const std::vector<FieldDef>& fields, uint32_t record_count, int year, int month,
                        int day, unsigned char flags, unsigned char code_page) {
  // The header is the fixed part, 32 bytes per field, and one terminator byte; the record length
  // is 1 plus the field widths, as in LayOutFields.
  const size_t hlen = kFixedHeaderSize + 32 * fields.size() + 1;
  std::string h(hlen, '\0');
  // The version byte is always kVersionDbase3, whatever version the file was read with.
  h[0] = static_cast<char>(kVersionDbase3);
  std::string counts = BuildHeaderCounts(record_count, year, month, day);
  h.replace(1, counts.size(), counts);
  PutLe16(&h, 8, static_cast<uint16_t>(hlen));
  int rlen = 1;
  for (const auto& f : fields) rlen += f.width;
  PutLe16(&h, 10, static_cast<uint16_t>(rlen));
  h[28] = static_cast<char>(flags);
  h[29] = static_cast<char>(code_page);
  size_t pos = kFixedHeaderSize;
  int offset = 1;
  for (const auto& f : fields) {
    // The name takes at most 10 bytes; the bytes after it stay NUL.
    std::memcpy(&h[pos], f.name.data(), std::min<size_t>(f.name.size(), 10));
    h[pos + 11] = static_cast<char>(f.type);
    PutLe32(&h, pos + 12, static_cast<uint32_t>(offset));
    if (f.type == Type::kChar) {
      // Character widths are split into a low and a high byte, matching the C case in ParseHeader.
      h[pos + 16] = static_cast<char>(f.width & 0xFF);
      h[pos + 17] = static_cast<char>(f.width >> 8);
    } else {
      h[pos + 16] = static_cast<char>(f.width);
      h[pos + 17] = static_cast<char>(f.decimals);
    }
    offset += f.width;
    pos += 32;
  }
  h[pos] = static_cast<char>(kHeaderTerminator);
  return h;
}

// Every byte is a space, including byte 0, which no field occupies.
std::string BlankRecord(int record_length) {
  return std::string(static_cast<size_t>(record_length), ' ');
}

Value BlankValue(const FieldDef& field) {
  switch (field.type) {
    case Type::kChar: return Value(std::string(static_cast<size_t>(field.width), ' '));
    case Type::kNumeric: return Value(Decimal::FromUnits(0, field.decimals));
    case Type::kDate: return Value(Date());
    case Type::kLogical: return Value(false);
  }
  return Value();
}

Result<Value> DecodeField(const FieldDef& field, std::string_view record) {
  // The size_t cast keeps the sum from going negative, and a field that runs past the record is
  // reported as corrupt.
  if (static_cast<size_t>(field.offset) + field.width > record.size()) {
    return Corrupt("field " + field.name + " lies beyond the record");
  }
  std::string_view b = record.substr(static_cast<size_t>(field.offset), static_cast<size_t>(field.width));
  Value out;
  switch (field.type) {
    case Type::kChar:
      // Character data is kept as stored, trailing padding included.
      out.mutable_str().assign(b);
      break;
    case Type::kNumeric: {
      auto d = Decimal::ParseDbf(b, field.decimals);
      if (!d.ok()) return Corrupt("field " + field.name + " holds no number (\"" + std::string(b) + "\")");
      out = Value(*d);
      break;
    }
    case Type::kDate: {
      // An explicit length of 1 is needed here; a plain "\0" literal would be an empty view, and
      // any field would pass. All spaces or zeros, or all NULs, read as the empty Date.
      if (AllOf(b, " 0") || AllOf(b, std::string_view("\0", 1))) {
        out = Value(Date());
        break;
      }
      auto d = Date::ParseDtos(b);
      if (!d.ok()) return Corrupt("field " + field.name + " holds no date (\"" + std::string(b) + "\")");
      out = Value(*d);
      break;
    }
    case Type::kLogical:
      switch (b[0]) {
        case 'T': case 't': case 'Y': case 'y':
          out = Value(true);
          break;
        // A question mark, a space and a NUL all read as false.
        case 'F': case 'f': case 'N': case 'n': case '?': case ' ': case '\0':
          out = Value(false);
          break;
        default:
          return Corrupt("field " + field.name + " holds no logical value (" + HexByte(static_cast<unsigned char>(b[0])) +
                         ")");
      }
      break;
  }
  return out;
}

Result<std::string> EncodeField(const FieldDef& field, const Value& value) {
  if (value.type() != field.type) {
    static const char* kNames[] = {"character", "numeric", "date", "logical"};
    // The names follow the order the checks use; a value that is not character, numeric or date is
    // reported as logical.
    const char* got = kNames[value.is_char() ? 0 : value.is_numeric() ? 1 : value.is_date() ? 2 : 3];
    return BadInput("field " + field.name + " (" + TypeText(field) + ") cannot take a " + got + " value");
  }
  const size_t width = static_cast<size_t>(field.width);
  switch (field.type) {
    case Type::kChar: {
      // A longer string is cut to the width, and a shorter one is padded with spaces.
      std::string s = value.str().substr(0, width);
      s.resize(width, ' ');
      return s;
    }
    case Type::kNumeric: {
      // A number that ToDbf cannot fit in the field's width and decimals is refused as bad input.
      auto r = value.num().ToDbf(field.width, field.decimals);
      if (!r.ok()) {
        return BadInput("field " + field.name + " (" + TypeText(field) + ") cannot hold " + value.num().ToString());
      }
      return *r;
    }
    case Type::kDate:
      return value.date().Dtos();
    case Type::kLogical:
      return std::string(value.logical() ? "T" : "F");
  }
  return BadInput("field " + field.name + ": unknown type");
}

}  // namespace zv::xbase
