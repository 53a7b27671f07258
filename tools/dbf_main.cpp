// zarevov-dbf: looks into and repairs dBASE tables from the command line.
//
//   zarevov-dbf struct T.dbf
//   zarevov-dbf dump T.dbf [--csv] [--deleted]
//   zarevov-dbf create T.dbf FIELD:TYPE:WIDTH[:DEC] ...
//   zarevov-dbf append T.dbf ROWS.csv [--index X.cdx ...]
//   zarevov-dbf pack T.dbf
//   zarevov-dbf check T.dbf
//   zarevov-dbf index T.dbf X.cdx KEY [--for COND] [--descending] [--unique]
//   zarevov-dbf keys T.dbf X.cdx [--tag TAG]
//   zarevov-dbf seek T.dbf X.cdx VALUE [--tag TAG] [--exact]
//
// Text goes in and out as UTF-8; tables hold code page 852.  Exit status 0
// on success, 1 when the table or the input is wrong, 2 for a wrong command
// line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/os_file.h"
#include "xbase/cdx_key.h"
#include "xbase/dbf_format.h"
#include "xbase/index.h"
#include "xbase/netuse.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::xbase {
namespace {

// Printed after every command-line error (exit 2), and alone for --help.
constexpr const char* kUsage =
    "usage: zarevov-dbf COMMAND TABLE.dbf ...\n"
    "  struct T.dbf                         header facts and the field list\n"
    "  dump T.dbf [--csv] [--deleted]       the records as text (UTF-8)\n"
    "  create T.dbf NAME:TYPE:WIDTH[:DEC]...  a new empty table (types C N D L)\n"
    "  append T.dbf ROWS.csv [--index X.cdx]...\n"
    "                                       UTF-8 CSV rows in field order, appended under the\n"
    "                                       append lock (table open shared); the named index\n"
    "                                       files are kept current\n"
    "  pack T.dbf                           removes deleted records (needs the table alone)\n"
    "  check T.dbf                          header, sizes and every record; exit 1 when broken\n"
    "  index T.dbf X.cdx KEY [--for COND] [--descending] [--unique]\n"
    "                                       builds a one-tag index file (tag named after it)\n"
    "  keys T.dbf X.cdx [--tag TAG]         key and record number in index order\n"
    "  seek T.dbf X.cdx VALUE [--tag TAG] [--exact]\n"
    "                                       the first record whose key begins with (--exact:\n"
    "                                       equals) VALUE; exit 1 when there is none\n";

// Reports a bad table or bad input on standard error; callers return its value, exit status 1,
// directly.
int Fail(const std::string& message) {
  std::cerr << "zarevov-dbf: " << message << "\n";
  return 1;
}

// Like Fail, but adds the usage text and gives exit status 2 for a wrong command line.
int Usage(const std::string& message) {
  std::cerr << "zarevov-dbf: " << message << "\n" << kUsage;
  return 2;
}

// Strips trailing spaces and NUL bytes, the padding a fixed-width field or key can carry; leading
// spaces stay.
std::string RTrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(0, e));
}

// Leading spaces go too, but a leading NUL is kept.
std::string Trim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return RTrim(s.substr(b));
}

// A field's value as text: trimmed text, numbers with their decimals, dates
// as `date_style` wants, logicals T/F.
std::string FieldText(const Value& v, const FieldDef& f, bool dtos) {
  // Character fields are converted from code page 852 to UTF-8 after their padding is cut. Numbers
  // show the field's decimal places. With dtos (the CSV output) a date takes its Dtos form, which
  // ParseCell reads back; the plain listing uses the display form. An empty date is empty text in
  // both.
  switch (f.type) {
    case Type::kChar: return Cp852ToUtf8(RTrim(v.str()));
    case Type::kNumeric: return v.num().ToString(f.decimals);
    case Type::kDate:
      if (v.date().empty()) return "";
      return dtos ? v.date().Dtos() : v.date().ToDisplay();
    case Type::kLogical: return v.logical() ? "T" : "F";
  }
  // Reached only for a type value outside the four cases.
  return "";
}

// Quotes only when needed: a,b becomes "a,b" and say "x" becomes "say ""x""", the form ReadCsv
// reads back.
std::string CsvQuote(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The type enum's value is printed as one character.
std::string TypeName(const FieldDef& f) { return std::string(1, static_cast<char>(f.type)); }

int Struct(const std::string& path) {
  auto t = Table::Open(path, {.read_only = true});
  if (!t.ok()) return Fail(t.status().message());
  const Header& h = (*t)->header();
  char line[160];
  // snprintf cuts the text to fit the 160-byte buffer rather than overrun it.
  std::snprintf(line, sizeof line, "version 0x%02X  code page mark 0x%02X%s  flags 0x%02X  last update %04d.%02d.%02d\n",
                h.version, h.code_page, h.IsCp852() ? " (852)" : " (not 852)", h.flags, h.update_year, h.update_month,
                h.update_day);
  std::cout << path << "\n" << line;
  std::cout << "records " << (*t)->RecCount() << "  header " << h.header_length << " bytes  record "
            << h.record_length << " bytes\n";
  std::cout << "  #  name        type  width  dec\n";
  for (int i = 0; i < (*t)->field_count(); ++i) {
    const FieldDef& f = (*t)->field(i);
    std::snprintf(line, sizeof line, "%3d  %-10s  %-4s  %5d  %3d\n", i + 1, f.name.c_str(), TypeName(f).c_str(),
                  f.width, f.decimals);
    std::cout << line;
  }
  return 0;
}

int Dump(const std::string& path, bool csv, bool deleted) {
  auto opened = Table::Open(path, {.read_only = true});
  if (!opened.ok()) return Fail(opened.status().message());
  Table& t = **opened;
  if (csv) {
    // With --deleted the CSV gets a first _DELETED column. Each row gives * or nothing there; the
    // listing marks each record with * or a space after its number.
    std::string head = deleted ? "_DELETED," : "";
    for (int i = 0; i < t.field_count(); ++i) head += (i ? "," : "") + t.field(i).name;
    std::cout << head << "\r\n";
  }
  const uint32_t count = t.RecCount();
  for (uint32_t r = 1; r <= count; ++r) {
    Status s = t.Scan(r);
    if (!s.ok()) return Fail(s.message());
    // Deleted records are left out by default; with --deleted both live and deleted ones are
    // printed, not only the deleted.
    if (t.Deleted() && !deleted) continue;
    std::string line;
    if (csv) {
      if (deleted) line = t.Deleted() ? "*," : ",";
    } else {
      char num[24];
      // %7u right-aligns record numbers of up to seven digits.
      std::snprintf(num, sizeof num, "%7u %c ", r, t.Deleted() ? '*' : ' ');
      line = num;
    }
    for (int i = 0; i < t.field_count(); ++i) {
      auto v = t.Get(i);
      if (!v.ok()) return Fail(v.status().message());
      const std::string text = FieldText(*v, t.field(i), csv);
      if (i > 0) line += csv ? "," : " | ";
      line += csv ? CsvQuote(text) : text;
    }
    // CSV rows end in CRLF, as RFC 4180 has them; the listing ends each row with a bare newline.
    std::cout << line << (csv ? "\r\n" : "\n");
  }
  return 0;
}

// Splits on ':' into two to four parts: AMOUNT:N:12:2 gives the name AMOUNT, numeric, width 12, 2
// decimals.
Result<FieldDef> ParseFieldSpec(const std::string& spec) {
  std::vector<std::string> parts;
  std::stringstream in(spec);
  for (std::string p; std::getline(in, p, ':');) parts.push_back(p);
  // The type part must be a single letter; upper or lower case is accepted below.
  if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) {
    return BadInput("field \"" + spec + "\": write NAME:TYPE:WIDTH[:DEC]");
  }
  FieldDef f;
  f.name = parts[0];
  const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
  switch (type) {
    case 'C': f.type = Type::kChar; break;
    case 'N': f.type = Type::kNumeric; break;
    // D and L get their widths here, so DATE:D is enough; a third part still replaces the width,
    // as in DATE:D:10.
    case 'D': f.type = Type::kDate; f.width = 8; break;
    case 'L': f.type = Type::kLogical; f.width = 1; break;
    default: return BadInput("field \"" + spec + "\": the type is C, N, D or L");
  }
  try {
    // std::stoi throws on text that does not start with a number; text such as 12x is taken as 12,
    // because stoi stops at the first non-digit.
    if (parts.size() >= 3) f.width = std::stoi(parts[2]);
    if (parts.size() == 4) f.decimals = std::stoi(parts[3]);
  } catch (const std::exception&) {
    return BadInput("field \"" + spec + "\": the width and decimals are numbers");
  }
  if (f.width == 0) return BadInput("field \"" + spec + "\": a width is needed");
  // All further rules on the definition are left to CheckFieldDef, and its result is returned.
  return CheckFieldDef(f);
}

int Create(const std::string& path, const std::vector<std::string>& specs) {
  // A create with no field specs is a command-line error, exit 2.
  if (specs.empty()) return Usage("create needs at least one field");
  std::vector<FieldDef> fields;
  for (const auto& spec : specs) {
    auto f = ParseFieldSpec(spec);
    if (!f.ok()) return Fail(f.status().message());
    fields.push_back(*f);
  }
  std::error_code ec;
  // An existing file is never overwritten; with the error_code form a failed check reads as "not
  // there", and creation goes on.
  if (std::filesystem::exists(path, ec)) return Fail(path + ": already exists; delete it first to replace it");
  auto t = Table::Create(path, fields);
  if (!t.ok()) return Fail(t.status().message());
  // The table is closed right after it is made, and a failing close is still exit 1.
  Status s = (*t)->Close();
  if (!s.ok()) return Fail(s.message());
  return 0;
}

// RFC 4180 rows: "," between values, quotes around values that hold ",",
// quotes or line ends, a quote doubled inside them.
Result<std::vector<std::vector<std::string>>> ReadCsv(const std::string& path) {
  // The whole file is read as bytes. quoted means inside quotes; any means the current row has had
  // a value, a comma or a quote; line counts lines only for the error message.
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path + ": cannot read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // a byte-order mark
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote is one quote character. A single quote ends the quoted
        // part, and any characters after it join the same cell: "ab"c gives abc.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // A line end inside quotes stays in the value and only moves the line count.
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    // A quote opens a quoted value only at the start of a cell; anywhere else it is an ordinary
    // character (the last branch).
    if (c == '"' && cell.empty()) {
      // Setting any makes a lone "" an empty cell of its row instead of a blank line.
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line end, so a file with CRLF endings gives no empty rows between its
      // lines.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // A blank line gives no row; a line holding only "," gives two empty cells, because the
      // comma set any.
      if (any || !cell.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
      }
      row.clear();
      cell.clear();
      any = false;
      ++line;
    } else {
      cell += c;
      any = true;
    }
  }
  if (quoted) return BadInput(path + ": a quoted value is not closed (line " + std::to_string(line) + ")");
  // A last row with no line end after it is still kept.
  if (any || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Turns one CSV cell into a field value, or gives a message naming the field, so Append can refuse
// the whole file before it writes anything.
Result<Value> ParseCell(const std::string& cell, const FieldDef& f) {
  const std::string text = Trim(cell);
  switch (f.type) {
    case Type::kChar: {
      // Only trailing spaces are cut from text, so leading spaces are kept. The width is counted
      // in code page 852 bytes: Kovács is 6 bytes and does not fit C 5.
      ZV_ASSIGN_OR_RETURN(std::string bytes, Utf8ToCp852(RTrim(cell)));
      if (bytes.size() > static_cast<size_t>(f.width)) {
        return BadInput(f.name + ": " + std::to_string(bytes.size()) + " characters do not fit a width of " +
                        std::to_string(f.width));
      }
      return Value(bytes);
    }
    case Type::kNumeric: {
      auto d = Decimal::Parse(text);
      if (!d.ok()) return BadInput(f.name + ": \"" + text + "\" is not a number");
      // ToDbf is used only to test that the number fits the field's width and decimals; the
      // Decimal itself is what is stored.
      if (!d->ToDbf(f.width, f.decimals).ok()) {
        return BadInput(f.name + ": " + text + " does not fit N " + std::to_string(f.width) + "." +
                        std::to_string(f.decimals));
      }
      return Value(*d);
    }
    case Type::kDate: {
      if (text.empty()) return Value(Date());
      std::string digits;
      // Dots and hyphens are dropped, so 2026.01.31, 2026-01-31 and 20260131 all reach ParseDtos
      // as 20260131; anything else that does not leave eight characters is refused.
      for (char c : text) {
        if (c != '.' && c != '-') digits += c;
      }
      auto d = digits.size() == 8 ? Date::ParseDtos(digits) : Result<Date>(BadInput(""));
      if (!d.ok() || d->empty()) return BadInput(f.name + ": \"" + text + "\" is not a date (yyyymmdd, yyyy.mm.dd)");
      return Value(*d);
    }
    case Type::kLogical: {
      // Empty text and ? count as false. Otherwise one letter is required, in either case: T or Y
      // is true, F or N is false.
      if (text.empty() || text == "?") return Value(false);
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      if (text.size() == 1 && (c == 'T' || c == 'Y')) return Value(true);
      if (text.size() == 1 && (c == 'F' || c == 'N')) return Value(false);
      return BadInput(f.name + ": \"" + text + "\" is not a logical value (T, F, Y, N)");
    }
  }
  return BadInput(f.name + ": unknown type");
}

// Every CSV row is parsed before the table is touched. The table is then opened shared through
// NETUSE, and each row is appended through ADDREC under its lock and written through as its record
// lock is released.
int Append(const std::string& path, const std::string& csv_path, const std::vector<std::string>& indexes) {
  auto rows = ReadCsv(csv_path);
  if (!rows.ok()) return Fail(rows.status().message());
  Workspace ws;
  SleepWaiter waiter;
  auto opened = NETUSE(ws, path, "", /*shared=*/true, 5, waiter);
  if (!opened.ok()) return Fail(opened.status().message());
  // A false result from NETUSE, without an error, is reported as another user holding the table
  // exclusively.
  if (!*opened) return Fail(path + ": another user has the table open exclusively");
  Table& t = *ws.Current().table();
  // An index that does not open stops the command before any record is appended.
  for (const auto& index : indexes) {
    auto n = ws.Current().OpenIndex(index);
    if (!n.ok()) return Fail(n.status().message());
  }

  // Every row is checked before the first is appended, so a bad file leaves
  // the table as it was.
  std::vector<std::vector<Value>> values;
  size_t first = 0;
  // A first row whose values match the field names in order, after NormalizeName, is taken as a
  // header and skipped; one mismatch makes it data.
  if (!rows->empty() && static_cast<int>((*rows)[0].size()) == t.field_count()) {
    bool names = true;
    for (int i = 0; i < t.field_count(); ++i) names = names && NormalizeName((*rows)[0][i]) == t.field(i).name;
    if (names) first = 1;  // a header line
  }
  for (size_t r = first; r < rows->size(); ++r) {
    const auto& row = (*rows)[r];
    // The row number is 1-based and counts a skipped header row. It counts CSV rows, not text
    // lines, when a quoted value spans lines.
    const std::string where = csv_path + " row " + std::to_string(r + 1) + ": ";
    if (static_cast<int>(row.size()) != t.field_count()) {
      return Fail(where + std::to_string(row.size()) + " values for " + std::to_string(t.field_count()) + " fields");
    }
    std::vector<Value> record;
    for (int i = 0; i < t.field_count(); ++i) {
      auto v = ParseCell(row[static_cast<size_t>(i)], t.field(i));
      if (!v.ok()) return Fail(where + v.status().message());
      record.push_back(*v);
    }
    values.push_back(std::move(record));
  }
  for (const auto& record : values) {
    auto added = ADDREC(ws, 5, waiter);
    if (!added.ok()) return Fail(added.status().message());
    // The rows appended before this one stay in the table.
    if (!*added) return Fail(path + ": the table stays locked by another user; appending stopped");
    for (int i = 0; i < t.field_count(); ++i) {
      Status s = t.Put(i, record[static_cast<size_t>(i)]);
      if (!s.ok()) return Fail(s.message());
    }
    Status s = t.UnlockRecord(t.recno());  // writes the record through
    if (!s.ok()) return Fail(s.message());
  }
  // A failure to close is exit 1 even though every record has been appended.
  Status s = ws.CloseAll();
  if (!s.ok()) return Fail(s.message());
  std::cout << values.size() << " records appended\n";
  return 0;
}

// The table (shared) with the index file open and its tag chosen.
Result<IndexOrder*> OpenOrdered(Workspace& ws, const std::string& path, const std::string& cdx,
                                const std::string& tag) {
  // The table is opened read-only; the chosen tag then sets the work area's order for Keys and
  // Seek.
  ZV_RETURN_IF_ERROR(ws.Use(path, "", {.read_only = true}));
  WorkArea& a = ws.Current();
  ZV_ASSIGN_OR_RETURN(int first, a.OpenIndex(cdx));
  if (tag.empty()) {
    // With no --tag, the order is the one whose number OpenIndex returned for this file.
    ZV_RETURN_IF_ERROR(a.SetOrder(first));
  } else {
    ZV_RETURN_IF_ERROR(a.SetOrder(tag));
  }
  return dynamic_cast<IndexOrder*>(a.order());
}

std::string KeyText(const IndexOrder& order, std::string_view key) {
  // Character keys are shown without padding and in UTF-8; keys of other types go through
  // KeyToText.
  if (order.info().key_type == Type::kChar) return Cp852ToUtf8(RTrim(key));
  return KeyToText(key, order.info().key_type);
}

int Index(const std::string& path, const std::string& cdx, const IndexDef& def) {
  Workspace ws;
  Status s = ws.Use(path, "", {});
  if (!s.ok()) return Fail(s.message());
  WorkArea& a = ws.Current();
  // No writes while the keys are read: the whole table is locked.
  s = a.table()->LockTable();
  if (!s.ok()) return Fail(s.message());
  // The lock taken above is held while CreateIndex reads the keys of every record.
  auto n = a.CreateIndex(cdx, def);
  if (!n.ok()) return Fail(n.status().message());
  s = ws.CloseAll();
  if (!s.ok()) return Fail(s.message());
  std::cout << cdx << ": " << a.RecCount() << " records indexed on " << def.key << "\n";
  return 0;
}

int Keys(const std::string& path, const std::string& cdx, const std::string& tag) {
  Workspace ws;
  auto order = OpenOrdered(ws, path, cdx, tag);
  if (!order.ok()) return Fail(order.status().message());
  CdxTag& t = (*order)->tag();
  // First and Next give false at the end of the tag. An error stops the listing with exit 1, after
  // the keys already printed.
  auto on = t.First();
  while (on.ok() && *on) {
    std::cout << KeyText(**order, t.key()) << "\t" << t.recno() << "\n";
    on = t.Next();
  }
  if (!on.ok()) return Fail(on.status().message());
  return 0;
}

int Seek(const std::string& path, const std::string& cdx, const std::string& tag, const std::string& text,
         bool exact) {
  Workspace ws;
  auto order = OpenOrdered(ws, path, cdx, tag);
  if (!order.ok()) return Fail(order.status().message());
  Value value;
  // The text is turned into a value of the tag's key type. Text is converted to code page 852
  // unpadded, so without --exact it matches as a prefix. Numbers are parsed as Decimal. Dates go
  // through ParseCell with an 8-wide date field, so they accept the same forms as the CSV input. A
  // logical is true only for text starting with T or t.
  switch ((*order)->info().key_type) {
    case Type::kChar: {
      auto bytes = Utf8ToCp852(text);
      if (!bytes.ok()) return Fail(bytes.status().message());
      value = Value(*bytes);
      break;
    }
    case Type::kNumeric: {
      auto d = Decimal::Parse(text);
      if (!d.ok()) return Fail("\"" + text + "\" is not a number");
      value = Value(*d);
      break;
    }
    case Type::kDate: {
      auto d = ParseCell(text, FieldDef{"VALUE", Type::kDate, 8});
      if (!d.ok()) return Fail(d.status().message());
      value = *d;
      break;
    }
    case Type::kLogical: value = Value(!text.empty() && (text[0] == 'T' || text[0] == 't')); break;
  }
  WorkArea& a = ws.Current();
  auto found = a.Seek(value, exact);
  if (!found.ok()) return Fail(found.status().message());
  // Not finding the value is exit 1, like an error, but the message goes to standard output.
  if (!*found) {
    std::cout << "not found\n";
    return 1;
  }
  // The found record: its number, then every field after a tab, with dates in display form rather
  // than Dtos.
  std::cout << a.recno();
  for (int i = 0; i < a.table()->field_count(); ++i) {
    auto v = a.table()->Get(i);
    if (!v.ok()) return Fail(v.status().message());
    std::cout << "\t" << FieldText(*v, a.table()->field(i), false);
  }
  std::cout << "\n";
  return 0;
}

int Pack(const std::string& path) {
  // Pack needs the table alone, so it is opened exclusively; the count taken before is what the
  // removed number is worked out from.
  auto t = Table::Open(path, {.exclusive = true});
  if (!t.ok()) return Fail(t.status().message());
  const uint32_t before = (*t)->RecCount();
  Status s = (*t)->Pack();
  if (s.ok()) s = (*t)->Close();
  if (!s.ok()) return Fail(s.message());
  const uint32_t after = (*t)->known_count();
  std::cout << path << ": " << after << " records kept, " << (before - after) << " removed\n";
  return 0;
}

// Checks what Table::Open checks and more, without trusting any of it.
int Check(const std::string& path) {
  // Reads up to 64 KiB of raw header and parses it directly. It compares the file size with the
  // header length plus record count times record length. Only then does it open the table and read
  // every field of every record.
  auto file = OsFile::Open(path, false);
  if (!file.ok()) return Fail(file.status().message());
  auto size = file->Size();
  if (!size.ok()) return Fail(size.status().message());
  std::string head;
  head.resize(std::min<uint64_t>(*size, 65536));
  size_t got = 0;
  Status s = file->ReadAt(0, head.size(), head.data(), &got);
  if (!s.ok()) return Fail(s.message());
  head.resize(got);
  auto header = ParseHeader(head, path);
  if (!header.ok()) return Fail(header.status().message());
  const Header& h = *header;
  // data is the bytes after the header, 0 when the file is shorter than the header; whole is how
  // many complete records they hold.
  const uint64_t data = *size - std::min<uint64_t>(*size, h.header_length);
  const uint64_t whole = data / h.record_length;
  // Example: a 129-byte header and 10 records of 50 bytes give 629. A size of 629 or 630 passes,
  // the extra byte being the end-of-file mark.
  const uint64_t expected = h.header_length + static_cast<uint64_t>(h.record_count) * h.record_length;
  // The header must hold the fixed part, 32 bytes for each field descriptor, and one byte after
  // them.
  if (h.header_length < kFixedHeaderSize + 32 * h.fields.size() + 1) {
    return Fail(path + ": header length " + std::to_string(h.header_length) + " is too small for " +
                std::to_string(h.fields.size()) + " fields");
  }
  // With the 629-byte example, a file of 600 bytes holds 471 data bytes, reported as 9 whole
  // records.
  if (*size < expected) {
    return Fail(path + ": the header counts " + std::to_string(h.record_count) + " records but the file holds only " +
                std::to_string(whole) + " (truncated)");
  }
  if (*size > expected + 1) {
    return Fail(path + ": " + std::to_string(*size - expected) + " bytes follow the " + std::to_string(h.record_count) +
                " counted records (" + std::to_string(whole - h.record_count) +
                " whole records the header does not count)");
  }
  auto t = Table::Open(path, {.read_only = true});
  if (!t.ok()) return Fail(t.status().message());
  for (uint32_t r = 1; r <= h.record_count; ++r) {
    s = (*t)->Scan(r);
    if (!s.ok()) return Fail(s.message());
    for (int i = 0; i < (*t)->field_count(); ++i) {
      auto v = (*t)->Get(i);
      if (!v.ok()) return Fail(v.status().message());
    }
  }
  std::string note;
  // A file exactly as long as expected lacks the end-of-file byte; this is noted, but the table
  // still passes.
  if (*size == expected) note = " (no end-of-file mark)";
  std::cout << path << ": OK, " << h.record_count << " records, " << h.fields.size() << " fields" << note << "\n";
  return 0;
}

// Dispatches on the first word; the second word is the table for every command. Each option loop
// refuses unknown words with exit 2, and a command with the wrong number of words falls through to
// the last usage error.
int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  if (args.size() < 2) return Usage(command + " needs a table");
  const std::string& table = args[1];
  std::vector<std::string> rest(args.begin() + 2, args.end());
  // struct, pack and check take no more words; with extra words they reach the final usage error.
  if (command == "struct" && rest.empty()) return Struct(table);
  if (command == "dump") {
    bool csv = false, deleted = false;
    for (const auto& a : rest) {
      if (a == "--csv") csv = true;
      else if (a == "--deleted") deleted = true;
      else return Usage("dump does not know " + a);
    }
    return Dump(table, csv, deleted);
  }
  if (command == "create") return Create(table, rest);
  if (command == "append" && !rest.empty()) {
    std::vector<std::string> indexes;
    // The first word after the table is the CSV file; only --index FILE pairs may follow, and a
    // trailing --index with no file is refused.
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == "--index" && i + 1 < rest.size()) indexes.push_back(rest[++i]);
      else return Usage("append does not know " + rest[i]);
    }
    return Append(table, rest[0], indexes);
  }
  if (command == "index" && rest.size() >= 2) {
    // After the table come the index file and then the key expression; the options follow them.
    IndexDef def;
    def.key = rest[1];
    for (size_t i = 2; i < rest.size(); ++i) {
      if (rest[i] == "--for" && i + 1 < rest.size()) def.for_condition = rest[++i];
      else if (rest[i] == "--descending") def.descending = true;
      else if (rest[i] == "--unique") def.unique = true;
      else return Usage("index does not know " + rest[i]);
    }
    return Index(table, rest[0], def);
  }
  if ((command == "keys" || command == "seek") && !rest.empty()) {
    std::string tag, value;
    bool exact = false, have_value = false;
    // rest[0] is the index file. For seek the first word that is not an option is the value, and a
    // second such word is refused; --exact is refused for keys.
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == "--tag" && i + 1 < rest.size()) tag = rest[++i];
      else if (rest[i] == "--exact" && command == "seek") exact = true;
      else if (command == "seek" && !have_value) value = rest[i], have_value = true;
      else return Usage(command + " does not know " + rest[i]);
    }
    if (command == "keys") return Keys(table, rest[0], tag);
    if (!have_value) return Usage("seek needs a value");
    return Seek(table, rest[0], tag, value, exact);
  }
  if (command == "pack" && rest.empty()) return Pack(table);
  if (command == "check" && rest.empty()) return Check(table);
  return Usage("unknown command or wrong arguments: " + command);
}

}  // namespace
}  // namespace zv::xbase

// The exit status is whatever Main returns: 0, 1 or 2.
int main(int argc, char** argv) { return zv::xbase::Main(argc, argv); }
