// Line serial numbers (SORSZ) of a company year.
//
// A line's SORSZ is unique over the work file fkforw and the posted lines
// fkforg of the year.  The posting run moves the lines month by month and
// leaves some in the work file with their numbers (no journal code, months
// 14-20 of a shifted year), so neither the work file's highest number nor
// the posted lines' last record tells the highest number in use: both
// tables count.  Every place that numbers new lines (the record editor, the
// template takeover, the imports through XSORSZ) asks HighestSerialOfYear.
//
// The posted lines only grow between posting runs (an undone run truncates
// them to their old size), so what was read of them is kept in the run
// (Run::posted_serials) and a later look-up reads only the records added
// since.  A count that went down, another file, or a last record read that
// is no longer the same bytes means the table is read whole again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zv::xbase {
class WorkArea;
}

namespace zv::app {

struct Run;

// What is known of the posted lines between two look-ups.
struct PostedSerials {
  std::filesystem::path file;  // the table read (host path); empty: nothing known
  uint64_t device = 0;         // its identity when read
  uint64_t inode = 0;
  uint32_t records = 0;        // the records read: 1 .. records
  int highest = 0;             // their highest SORSZ
  std::string last_record;     // the bytes of record `records` as read
};

// The answer of HighestSerialOfYear.
struct YearSerial {
  // The highest SORSZ of the work file and the posted lines; 0 when the
  // year has no line yet.
  int highest = 0;
  // The program path of the posted lines when they did not open (missing,
  // or held by a posting run); `highest` then counts the work file only.
  std::string posted_missing;
};

// The highest line serial number of the year: over `work` (the area of the
// work file; read by its order fkfw2 when the area has it, else whole,
// deleted lines not counting) and the posted lines fkforg of the year
// (HKOZ + "fkforg" + EV + ".dbf", opened for reading).  Whoever numbers new
// lines with it holds the work file's table lock from this call until the
// lines are appended, so that no other workstation takes the same numbers.
// The area keeps its order and record.  `progress(done, total)` is told
// about every 100 posted records read.
YearSerial HighestSerialOfYear(Run& run, xbase::WorkArea& work,
                               const std::function<void(uint32_t done, uint32_t total)>& progress = {});

// The value of a stored SORSZ (blanks around the digits); 0 for none.
int SerialValue(std::string_view SORSZ);
// A serial number as stored: 5 characters, right-aligned.
std::string SerialText(int serial);

}  // namespace zv::app
