/*
 * Picks lines out of a voucher-lines table by a LineFilter and hands them out as record numbers,
 * as callbacks or as CSV text. LineFilter::kind chooses one criterion. LineMatcher looks up the
 * field offsets once and then compares raw record bytes. Walk follows a work area in its current
 * order. ForEachLine scans a table in file order or sorts its lines by HONAP and SORSZ. In the
 * "from" mode, every line after the first match is kept. PostingsOfLine finds postings whose SORSZ
 * and BIZSZAM bytes equal the given ones.
 */
#include "entry/line_browse.h"

#include <algorithm>

#include "print/csv.h"
#include "util/date.h"
#include "util/text.h"
#include "xbase/dbf_format.h"
#include "xbase/scan.h"

namespace zv::entry {

LineFilter::Kind LineFilter::kind() const {
  // Priority runs from, then voucher, then account, and the first non-blank field wins: with from
  // blank and voucher "12", the kind is kVoucher and account is ignored.
  if (!AllTrim(from).empty()) return Kind::kFrom;
  if (!AllTrim(voucher).empty()) return Kind::kVoucher;
  if (!AllTrim(account).empty()) return Kind::kAccount;
  return Kind::kAll;
}

namespace {

int FieldOf(const xbase::Table& table, std::string_view name, int* width) {
  const int i = table.FieldIndex(name);
  // A missing field gets offset -1 and width 0, and both matching paths treat that as no match.
  if (i < 0) {
    *width = 0;
    return -1;
  }
  *width = table.field(i).width;
  return table.field(i).offset;  // the deletion flag counted
}

}  // namespace

LineMatcher::LineMatcher(const xbase::Table& table, const LineFilter& filter) : kind_(filter.kind()) {
  bizszam_.offset = FieldOf(table, "BIZSZAM", &bizszam_.width);
  fokszam_.offset = FieldOf(table, "FOKSZAM", &fokszam_.width);
  ellenszla_.offset = FieldOf(table, "ELLENSZLA", &ellenszla_.width);
  switch (kind_) {
    case LineFilter::Kind::kFrom: value_ = AllTrim(filter.from); break;
    // Padded with PadLeft to the field's width, so the voucher test can compare the whole field at
    // once.
    case LineFilter::Kind::kVoucher: value_ = PadLeft(AllTrim(filter.voucher), bizszam_.width); break;
    case LineFilter::Kind::kAccount: value_ = AllTrim(filter.account); break;
    case LineFilter::Kind::kAll: break;
  }
}

bool LineMatcher::Begins(std::string_view record, const Slot& slot, std::string_view prefix) {
  // A prefix longer than the field never matches. The prefix is never empty, because the kind
  // needs a non-blank value and value_ is that value trimmed.
  if (slot.offset < 0 || prefix.size() > static_cast<size_t>(slot.width)) return false;
  return record.substr(static_cast<size_t>(slot.offset), prefix.size()) == prefix;
}

bool LineMatcher::operator()(std::string_view record) const {
  switch (kind_) {
    case LineFilter::Kind::kAll: return true;
    case LineFilter::Kind::kFrom: return Begins(record, bizszam_, value_);
    case LineFilter::Kind::kVoucher:
      return bizszam_.offset >= 0 &&
             record.substr(static_cast<size_t>(bizszam_.offset), static_cast<size_t>(bizszam_.width)) == value_;
    // Either side counts: an account text matches when FOKSZAM or ELLENSZLA begins with it.
    case LineFilter::Kind::kAccount: return Begins(record, fokszam_, value_) || Begins(record, ellenszla_, value_);
  }
  // Reached only with a value outside the enum's four cases.
  return false;
}

namespace {

// Every visible record of the area in its order, with `keep(record)`
// deciding; `from`: keep everything once one record was kept.
template <typename Keep>
Result<std::vector<uint32_t>> Walk(xbase::WorkArea& area, const Keep& keep, bool from, bool first_only) {
  std::vector<uint32_t> out;
  xbase::Table* table = area.table();
  if (table == nullptr) return NotFound("no table in work area " + std::to_string(area.number()));
  const bool hide = area.workspace() != nullptr && area.workspace()->hide_deleted();
  bool started = false;
  // With order 0 the file is scanned in physical order, and deleted records are skipped only when
  // the workspace hides them.
  if (area.order_number() == 0) {
    xbase::RecordScanner scan(*table);
    while (scan.Next()) {
      if (hide && scan.deleted()) continue;
      if (started || keep(scan.record())) {
        out.push_back(scan.recno());
        if (first_only) return out;
        // In from mode, once one record is kept, started stays true and every later record is kept
        // without asking keep.
        started = from;
      }
    }
    ZV_RETURN_IF_ERROR(scan.status());
    return out;
  }
  // The indexed path moves the area's record pointer, so the position is saved here and restored
  // after the loop; a failed restore is ignored.
  const uint32_t before = area.recno();
  for (Status s = area.GoTop(); !area.Eof(); s = area.Skip(1)) {
    ZV_RETURN_IF_ERROR(s);
    // keep sees the raw record at the area's current position in index order.
    if (started || keep(table->RawRecord())) {
      out.push_back(area.recno());
      if (first_only) break;
      started = from;
    }
  }
  area.GoTo(before).IgnoreError();
  return out;
}

}  // namespace

Result<std::vector<uint32_t>> LinesShown(xbase::WorkArea& area, const LineFilter& filter) {
  if (area.table() == nullptr) return NotFound("no table in work area " + std::to_string(area.number()));
  const LineMatcher matcher(*area.table(), filter);
  return Walk(area, matcher, filter.kind() == LineFilter::Kind::kFrom, false);
}

Result<std::vector<uint32_t>> RecordsWhere(xbase::WorkArea& area,
                                           const std::function<bool(std::string_view record)>& keep) {
  return Walk(area, keep, false, false);
}

Result<uint32_t> FirstRecordWhere(xbase::WorkArea& area, const std::function<bool(std::string_view record)>& keep) {
  ZV_ASSIGN_OR_RETURN(std::vector<uint32_t> first, Walk(area, keep, false, true));
  // 0 is returned when no record matched.
  return first.empty() ? 0u : first[0];
}

Result<uint32_t> FirstFrom(xbase::WorkArea& area, const LineFilter& filter) {
  if (area.table() == nullptr) return NotFound("no table in work area " + std::to_string(area.number()));
  const LineMatcher matcher(*area.table(), filter);
  // The from flag does not matter here: first_only stops at the first match.
  ZV_ASSIGN_OR_RETURN(std::vector<uint32_t> first, Walk(area, matcher, false, true));
  return first.empty() ? 0u : first[0];
}

Status ForEachLine(xbase::Table& table, const LineFilter& filter, bool work_file_order,
                   const std::function<Status(std::string_view record, uint32_t recno)>& line) {
  const LineMatcher matcher(table, filter);
  const bool from = filter.kind() == LineFilter::Kind::kFrom;
  const int honap = table.FieldIndex("HONAP"), sorsz = table.FieldIndex("SORSZ");
  // Sorting needs both fields, so a table without either is reported as corrupt before any scan
  // starts.
  if (work_file_order && (honap < 0 || sorsz < 0)) return Corrupt(table.name() + ": no HONAP or SORSZ");
  // The work file is small: its records are kept and put in order; the
  // posted lines go out as the scan meets them.
  struct Line {
    std::string key;
    uint32_t recno;
    bool matched;
    std::string record;
  };
  std::vector<Line> lines;
  bool started = false;
  xbase::RecordScanner scan(table);
  while (scan.Next()) {
    // Deleted records are always skipped here, whatever the workspace setting.
    if (scan.deleted()) continue;
    const bool matched = matcher(scan.record());
    if (work_file_order) {
      // The key is the raw bytes of HONAP followed by SORSZ, compared as strings: "03" and "  7"
      // give "03  7", which sorts before "03 12" because a blank is below "1".
      lines.push_back({std::string(scan.Raw(honap)) + std::string(scan.Raw(sorsz)), scan.recno(), matched,
                       std::string(scan.record())});
    } else if (started || matched) {
      ZV_RETURN_IF_ERROR(line(scan.record(), scan.recno()));
      started = from;
    }
  }
  ZV_RETURN_IF_ERROR(scan.status());
  // stable_sort keeps file order for equal keys. Without work-file order the vector is empty and
  // started has already done its job, so the loop below adds nothing.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.key < b.key; });
  for (const Line& l : lines) {
    // In work-file order the from rule applies after sorting, so "from" means from the first match
    // in HONAP/SORSZ order.
    if (started || l.matched) {
      ZV_RETURN_IF_ERROR(line(l.record, l.recno));
      started = from;
    }
  }
  return Status::Ok();
}

Result<std::vector<uint32_t>> LinesOfTable(xbase::Table& table, const LineFilter& filter, bool work_file_order) {
  std::vector<uint32_t> out;
  ZV_RETURN_IF_ERROR(ForEachLine(table, filter, work_file_order, [&out](std::string_view, uint32_t recno) {
    out.push_back(recno);
    return Status::Ok();
  }));
  return out;
}

namespace {

// True for an empty s as well.
bool AllBytes(std::string_view s, std::string_view of) { return s.find_first_not_of(of) == std::string_view::npos; }

// The number in a numeric field's bytes when it is written as the value's
// own text would be: blanks, then "-" only before a non-zero value, digits
// without leading zeros (one "0" before the point), and with decimals a "."
// and exactly that many digits; at most 18 digits.  Empty for anything else.
std::string_view PlainNumber(std::string_view b, int decimals) {
  // Leading blanks are skipped, and the text from the first non-blank is what gets checked and
  // returned: "  -12.50" with 2 decimals returns "-12.50".
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') ++i;
  const std::string_view t = b.substr(i);
  size_t k = t.empty() || t[0] != '-' ? 0 : 1;
  const size_t whole = k;
  bool nonzero = false;
  while (k < t.size() && t[k] >= '0' && t[k] <= '9') nonzero |= t[k++] != '0';
  const size_t whole_digits = k - whole;
  // Needs at least one whole digit and allows no leading zero: "0.50" passes, while ".50" and
  // "00.50" fail.
  if (whole_digits == 0 || (whole_digits > 1 && t[whole] == '0')) return {};
  if (decimals > 0) {
    if (k >= t.size() || t[k] != '.') return {};
    ++k;
    for (int d = 0; d < decimals; ++d, ++k) {
      if (k >= t.size() || t[k] < '0' || t[k] > '9') return {};
      nonzero |= t[k] != '0';
    }
  }
  // Trailing bytes fail the check ("1.50 " is rejected), and so does anything with more than 18
  // digits in all.
  if (k != t.size() || whole_digits + static_cast<size_t>(decimals) > 18) return {};
  if (whole == 1 && !nonzero) return {};  // "-0.00" reads as 0.00
  return t;
}

// One field of a record as its CSV cell, straight from the bytes, with the
// text Table::Get's value would give.
Status FieldCell(print::CsvTable& csv, const xbase::Table& table, const xbase::FieldDef& f, std::string_view record,
                 uint32_t recno) {
  // The field's bytes; offset already counts the deletion flag, so it indexes the record directly.
  const std::string_view b = record.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
  // Garbage: the table's own decoding names the field and the trouble.
  auto garbage = [&] {
    Result<xbase::Value> v = xbase::DecodeField(f, record);
    // If the table's decoder reads the field without trouble, a generic corrupt status naming the
    // field is used; either way the message gets the table name and record number in front.
    const Status s = v.ok() ? Corrupt("field " + f.name + " cannot be read") : v.status();
    return Status(s.code(), table.name() + ": record " + std::to_string(recno) + ": " + s.message());
  };
  switch (f.type) {
    case xbase::Type::kChar: {
      const size_t end = b.find_last_not_of(' ');
      // Trailing blanks are trimmed, and an all-blank field gives an empty cell.
      csv.Text(end == std::string_view::npos ? std::string_view() : b.substr(0, end + 1));
      return Status::Ok();
    }
    case xbase::Type::kNumeric: {
      // The usual right-aligned text is written as it stands; anything else
      // (blanks, a plus, leading zeros, other decimals) as its value.
      if (const std::string_view t = PlainNumber(b, f.decimals); !t.empty()) {
        csv.Text(t);
        return Status::Ok();
      }
      Result<Decimal> d = Decimal::ParseDbf(b, f.decimals);
      if (!d.ok()) return garbage();
      // Text PlainNumber rejects is parsed and written from its units and scale, so the cell holds
      // the value rather than the raw bytes.
      csv.Units(d->units(), d->scale());
      return Status::Ok();
    }
    case xbase::Type::kDate: {
      // Blanks, zero digits mixed with blanks, or all NUL bytes give an empty cell.
      if (AllBytes(b, " 0") || AllBytes(b, std::string_view("\0", 1))) {
        csv.Text("");
        return Status::Ok();
      }
      // A date read means eight digits: "yyyymmdd" becomes "yyyy-mm-dd".
      if (!Date::ParseDtos(b).ok()) return garbage();
      // ParseDtos only validates the bytes; the cell is built from the raw bytes.
      const char iso[10] = {b[0], b[1], b[2], b[3], '-', b[4], b[5], '-', b[6], b[7]};
      csv.Text(std::string_view(iso, sizeof iso));
      return Status::Ok();
    }
    case xbase::Type::kLogical:
      switch (b[0]) {
        case 'T': case 't': case 'Y': case 'y': csv.Text("T"); return Status::Ok();
        // "?", a blank and a NUL byte all read as false.
        case 'F': case 'f': case 'N': case 'n': case '?': case ' ': case '\0': csv.Text("F"); return Status::Ok();
        default: return garbage();
      }
  }
  // Reached for any field type not handled above.
  return garbage();
}

}  // namespace

Result<std::vector<std::string>> LinesCsv(xbase::Table& table, const LineFilter& filter, bool work_file_order) {
  // The CSV text is split into pieces: after each row, once the buffer holds kPiece bytes or more,
  // it is taken as one piece.
  constexpr size_t kPiece = 64 * 1024;
  std::vector<std::string> names;
  for (const xbase::FieldDef& f : table.fields()) names.push_back(RTrim(f.name));
  print::CsvTable csv(names);
  std::vector<std::string> pieces;
  // Passed to TakeText: kPiece plus twice the record length plus 1024, for example 65536 + 400 +
  // 1024 = 66960 for 200-byte records.
  const size_t room = kPiece + 2 * static_cast<size_t>(table.header().record_length) + 1024;
  const std::vector<xbase::FieldDef>& fields = table.fields();
  ZV_RETURN_IF_ERROR(ForEachLine(table, filter, work_file_order, [&](std::string_view record, uint32_t recno) {
    for (const xbase::FieldDef& f : fields) ZV_RETURN_IF_ERROR(FieldCell(csv, table, f, record, recno));
    ZV_RETURN_IF_ERROR(csv.EndRow());
    if (csv.text().size() >= kPiece) pieces.push_back(csv.TakeText(room));
    return Status::Ok();
  }));
  // The remainder is always taken as the last piece, so the result has at least one element even
  // when no line matched.
  pieces.push_back(csv.TakeText());
  return pieces;
}

const std::vector<std::string>& BookedFields() {
  static const std::vector<std::string> kFields = {
      "FOKSZAM", "ELLENSZLA", "JELL", "ERTEK",   "VON",  "BIZSZAM", "KTGNEM", "DATUM", "DARF",
      "SORSZ",   "NAPLO",     "HONAP", "ROGZDAT", "RIP", "EGYSEG",  "GYUK",   "MENNYI", "MGME"};
  return kFields;
}

const std::vector<std::string>& FieldsCopiedToPostings() {
  static const std::vector<std::string> kFields = {"SZOVEG", "SZAMSZ"};
  return kFields;
}

Result<std::vector<uint32_t>> PostingsOfLine(xbase::Table& postings, std::string_view SORSZ,
                                             std::string_view BIZSZAM) {
  const int sorsz = postings.FieldIndex("SORSZ");
  const int bizszam = postings.FieldIndex("BIZSZAM");
  // Both fields are needed for the match, so a table without either is reported as corrupt.
  if (sorsz < 0 || bizszam < 0) return Corrupt(postings.name() + ": no SORSZ or BIZSZAM");
  std::vector<uint32_t> out;
  xbase::RecordScanner scan(postings);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    // Exact byte comparison: the caller must pass SORSZ and BIZSZAM in the field's stored form,
    // padding included. Matches come in physical order, with deleted records skipped.
    if (scan.Raw(sorsz) == SORSZ && scan.Raw(bizszam) == BIZSZAM) out.push_back(scan.recno());
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return out;
}

}  // namespace zv::entry
