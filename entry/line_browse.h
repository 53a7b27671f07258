// The voucher lines a browse shows (BONGESZ): the work file or the posted
// lines of the year, with the filter typed before it.  The filter is a
// predicate over a record's bytes with its values bound when it is made,
// never an expression text: the same code serves the browse on the screen
// and `zarevov --batch lines`.
//
//   from     "Biz.számtól:"  every line, from the first whose BIZSZAM
//                             begins with it (trimmed) on
//   voucher  "egy bizonylat:" only the lines of that voucher (the number
//                             right-aligned in BIZSZAM's six characters)
//   account  "fk.szám:"      only the lines whose FOKSZAM or ELLENSZLA
//                             begins with it (trimmed): "38" shows 381, 384 ...
//
// The first one given counts; none: every line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::entry {

struct LineFilter {
  std::string from;     // code page 852, as typed
  std::string voucher;
  std::string account;

  enum class Kind { kAll, kFrom, kVoucher, kAccount };
  Kind kind() const;
};

// The filter's test of one record, its values bound to `table`'s fields.
class LineMatcher {
 public:
  LineMatcher(const xbase::Table& table, const LineFilter& filter);
  // `record`: a record's bytes, deletion flag first.  For kFrom: whether
  // the line is the one to start from.
  bool operator()(std::string_view record) const;

 private:
  struct Slot {
    int offset = 0;
    int width = 0;
  };
  static bool Begins(std::string_view record, const Slot& slot, std::string_view prefix);
  LineFilter::Kind kind_;
  std::string value_;
  Slot bizszam_, fokszam_, ellenszla_;
};

// The visible records of `area` the browse shows, in the area's active
// order (natural order: file order, read in one pass): with kAll every
// record, with kFrom every record from the first match on, else the
// matches.
Result<std::vector<uint32_t>> LinesShown(xbase::WorkArea& area, const LineFilter& filter);

// The same for a table read without a work area (the batch command): in
// file order, or with `work_file_order` in the work file's order HONAP +
// SORSZ (its index fkfw1; records of one key in file order), so that no
// index is opened.  Deleted records are left out.
Result<std::vector<uint32_t>> LinesOfTable(xbase::Table& table, const LineFilter& filter, bool work_file_order);

// The same lines, each handed to `line` with its bytes (deletion flag
// first) in that order; a failure of `line` ends the walk and is returned.
Status ForEachLine(xbase::Table& table, const LineFilter& filter, bool work_file_order,
                   const std::function<Status(std::string_view record, uint32_t recno)>& line);

// `zarevov --batch lines`: a header row of the field names, then the lines
// LinesOfTable picks with every field, read from the records' bytes: texts
// trimmed on the right, figures with their field's decimals, dates
// yyyy-mm-dd (an empty date an empty cell), logicals T or F.  A field that
// holds no value of its type is kCorrupt naming the file, record and field.
// The text comes in pieces of about 64 KB, each written once (one growing
// string would be copied and its memory touched afresh as it grows).
Result<std::vector<std::string>> LinesCsv(xbase::Table& table, const LineFilter& filter, bool work_file_order);

// The same walk with a test of one's own, for the look-ups over the lines
// (help.h): the visible records of `area` in its active order whose bytes
// (deletion flag first) pass `keep`, read in one pass over the file in
// natural order; and the first of them (0: none).  The area keeps its
// record.
Result<std::vector<uint32_t>> RecordsWhere(xbase::WorkArea& area,
                                           const std::function<bool(std::string_view record)>& keep);
Result<uint32_t> FirstRecordWhere(xbase::WorkArea& area, const std::function<bool(std::string_view record)>& keep);

// The first visible record at which kFrom starts; 0 when none matches.
Result<uint32_t> FirstFrom(xbase::WorkArea& area, const LineFilter& filter);

// The fields of a posted line that posting booked or copied into the
// postings, which nobody edits in the browse of the posted lines, and the
// two copied ones that a change takes to the postings along with the line.
const std::vector<std::string>& BookedFields();
const std::vector<std::string>& FieldsCopiedToPostings();

// The postings (fkszfo) of a posted line: SORSZ and BIZSZAM equal to the
// line's (its debit and credit posting; a consolidated one counts once).
Result<std::vector<uint32_t>> PostingsOfLine(xbase::Table& postings, std::string_view SORSZ,
                                             std::string_view BIZSZAM);

}  // namespace zv::entry
