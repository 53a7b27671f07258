#include "app/serials.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/run.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;

// The highest SORSZ of the work file's lines that are not deleted.
int HighestOfWorkFile(xbase::WorkArea& work) {
  const uint32_t recno = work.recno();
  const int order = work.order_number();
  int highest = 0;
  auto sorsz = [&work] {
    Result<xbase::Value> v = work.table()->Get("SORSZ");
    return v.ok() && v->is_char() ? SerialValue(v->str()) : 0;
  };
  if (work.SetOrder("fkfw2").ok()) {
    // Right-aligned digits: the last in the order is the highest.
    if (work.GoBottom().ok() && !work.Eof()) highest = sorsz();
  } else {
    for (Status s = work.GoTop(); s.ok() && !work.Eof(); s = work.Skip(1)) highest = std::max(highest, sorsz());
  }
  work.SetOrder(order).IgnoreError();
  work.GoTo(recno).IgnoreError();
  return highest;
}

bool SameFile(const PostedSerials& known, const fs::path& file, const struct stat& st) {
  return !known.file.empty() && known.file == file && known.device == static_cast<uint64_t>(st.st_dev) &&
         known.inode == static_cast<uint64_t>(st.st_ino);
}

// Brings `known` up to the posted lines of `table` (the file `file`):
// only the records added since it was made when the table is the same one
// grown, else every record.  False when the table could not be read.
bool ReadPosted(xbase::Table& table, const fs::path& file, PostedSerials& known,
                const std::function<void(uint32_t, uint32_t)>& progress) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  const uint32_t count = table.RecCount();
  bool grown = SameFile(known, file, st) && known.records <= count;
  if (grown && known.records > 0) {
    // The record read last must still be the same.
    grown = table.Go(known.records).ok() && table.RawRecord() == known.last_record;
  }
  PostedSerials now = grown ? known : PostedSerials{};
  now.file = file;
  now.device = static_cast<uint64_t>(st.st_dev);
  now.inode = static_cast<uint64_t>(st.st_ino);
  const int field = table.FieldIndex("SORSZ");
  if (field < 0) return false;
  xbase::RecordScanner scan(table, now.records + 1, count);
  uint32_t done = 0;
  while (scan.Next()) {
    if (!scan.deleted()) now.highest = std::max(now.highest, SerialValue(scan.Raw(field)));
    now.records = scan.recno();
    if (progress && ++done % 100 == 0) progress(done, count);
  }
  if (!scan.status().ok()) return false;
  if (now.records > 0) {
    if (!table.Go(now.records).ok()) return false;
    now.last_record = std::string(table.RawRecord());
  }
  known = std::move(now);
  return true;
}

}  // namespace

int SerialValue(std::string_view SORSZ) { return std::atoi(AllTrim(SORSZ).c_str()); }

std::string SerialText(int serial) { return PadLeft(std::to_string(serial), 5); }

YearSerial HighestSerialOfYear(Run& run, xbase::WorkArea& work,
                               const std::function<void(uint32_t done, uint32_t total)>& progress) {
  YearSerial out;
  out.highest = HighestOfWorkFile(work);
  const std::string path = run.HKOZ + "fkforg" + run.EV + ".dbf";
  bool read = false;
  if (Result<fs::path> host = run.paths.Map(path); host.ok()) {
    Result<std::unique_ptr<xbase::Table>> posted = xbase::Table::Open(*host, {.read_only = true});
    if (posted.ok()) {
      read = ReadPosted(**posted, *host, run.posted_serials, progress);
      (*posted)->Close().IgnoreError();
    }
  }
  if (!read) {
    run.posted_serials = PostedSerials{};
    out.posted_missing = path;
    return out;
  }
  out.highest = std::max(out.highest, run.posted_serials.highest);
  return out;
}

}  // namespace zv::app
