// The bytes of a dBASE III / FoxPro 2.x table (.dbf), without any I/O.
//
//   offset  size  meaning
//   0       1     version: 0x03 (no memo file) when we write
//   1       3     date of the last update: year - 1900, month, day
//   4       4     record count, little endian
//   8       2     header length: 32 + 32 per field + 1 (the 0x0D terminator)
//   10      2     record length: 1 (deletion flag) + the field widths
//   12      16    reserved, zero
//   28      1     table flags (0x01: a structural .cdx belongs to the table)
//   29      1     code-page mark: 0x64 for code page 852
//   30      2     reserved, zero
//   32      32*n  field descriptors:
//                   0  11  name, upper case, NUL padded
//                   11  1  type: C N D L
//                   12  4  offset of the field in the record
//                   16  1  width (for C: low byte of the width)
//                   17  1  decimals (for C: high byte of the width)
//                   18 14  reserved, zero
//   ...     1     0x0D, then possibly filler up to the header length
//   hlen    rlen  records: ' ' live or '*' deleted, then the fields
//   end     1     0x1A end-of-file mark
//
// Field contents: C is code page 852 text padded with blanks; N is a
// right-aligned decimal number (blanks for an empty value); D is "yyyymmdd"
// or blanks; L is "T"/"F" ("Y"/"N" read too), "?" or blank for unknown.
//
// These functions parse and build those bytes; table.h does the file work.
// They check everything they read: a garbled header or record gives
// kCorrupt, never undefined behaviour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/value.h"

namespace zv::xbase {

inline constexpr unsigned char kVersionDbase3 = 0x03;
inline constexpr unsigned char kCodePage852 = 0x64;
inline constexpr unsigned char kHeaderTerminator = 0x0D;
inline constexpr unsigned char kEndOfFile = 0x1A;
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxFieldName = 10;
inline constexpr int kMaxRecordLength = 65500;

struct FieldDef {
  std::string name;  // as stored, upper case for the fields we create
  Type type = Type::kChar;
  int width = 0;
  int decimals = 0;
  int offset = 0;  // in the record, counting the deletion flag: the first field is at 1 (filled in by the layout)

  friend bool operator==(const FieldDef& a, const FieldDef& b) {
    return a.name == b.name && a.type == b.type && a.width == b.width && a.decimals == b.decimals;
  }
};

// Checks one field definition for a new table: a name of 1-10 letters,
// digits or "_" starting with a letter; C 1-254 wide (up to 65500 in
// FoxPro's wide form); N 1-20 wide with decimals below width - 1 (or 0);
// D 8; L 1.  Returns the field with the name upper-cased.
Result<FieldDef> CheckFieldDef(const FieldDef& field);

// The parsed header of a table.
struct Header {
  unsigned char version = kVersionDbase3;
  int update_year = 0;  // full year, 0 when the bytes are not a date
  int update_month = 0;
  int update_day = 0;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  unsigned char flags = 0;
  unsigned char code_page = 0;
  std::vector<FieldDef> fields;

  // Whether the code-page mark stands for code page 852: our own 0x64, the
  // marks other programs write for it, and no mark at all.
  bool IsCp852() const;
};

// Bytes needed before ParseHeader can tell the full header length.
inline constexpr size_t kFixedHeaderSize = 32;

// The header length stored in the first 32 bytes (0 when too short).
uint16_t PeekHeaderLength(std::string_view bytes);

// Parses the whole header (header_length bytes; more is ignored).  `name`
// is the file name put into error messages.
Result<Header> ParseHeader(std::string_view bytes, const std::string& name);

// Builds a header for new tables: version 0x03, the given date, code page
// 852, the fields laid out in order.  Fields must have passed CheckFieldDef.
std::string BuildHeader(const std::vector<FieldDef>& fields, uint32_t record_count, int year, int month,
                        int day, unsigned char flags = 0, unsigned char code_page = kCodePage852);

// Bytes 1-7 of a header: the update date and the record count.
std::string BuildHeaderCounts(uint32_t record_count, int year, int month, int day);

// Lays the fields out (offsets) and returns the record length.
int LayOutFields(std::vector<FieldDef>* fields);

// A blank record: live, every field blank.
std::string BlankRecord(int record_length);

// The value of a field in a record's bytes (the whole record, deletion flag
// first).  Garbage in the field gives kCorrupt naming the field; callers add
// the file and record.
Result<Value> DecodeField(const FieldDef& field, std::string_view record);

// The bytes of `value` for `field`, exactly field.width long.  A value of
// the wrong type, or a number that does not fit, gives kBadInput naming the
// field.  Text longer than the field is cut, as a dBASE REPLACE does.
Result<std::string> EncodeField(const FieldDef& field, const Value& value);

// The blank value of a field's type ("", 0, empty date, false) padded as
// DecodeField would return it.
Value BlankValue(const FieldDef& field);

// A record's deletion flag must be ' ' or '*'.
inline bool IsValidFlag(char c) { return c == kLiveFlag || c == kDeletedFlag; }

// Upper-cases an ASCII field or alias name and drops trailing blanks, so that
// names typed, stored with blanks or composed at run time compare equal.
std::string NormalizeName(std::string_view name);

}  // namespace zv::xbase
