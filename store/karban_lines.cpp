// The passes of the maintenance over the voucher lines (the work file, the
// posted lines): one scan finds the deleted lines and the lines whose
// invoice numbers need completing; the repair completes them.
#include "store/karban.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "store/karban_internal.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table_ops.h"

namespace zv::store {
namespace karban_internal {
namespace {

// Records of the lines scanned in one part; a large table is scanned in
// parallel parts (SetLineScanPart).
uint32_t line_scan_part = 200000;

// One pass over records [first, last]: the deletion flag and the three
// invoice fields of every record, read from the record bytes; nothing else
// is decoded.
Result<LineScan> ScanLineRange(xbase::RecordScanner& scan, int szt, int szamsz, int hosszusz) {
  LineScan out;
  const bool repairable = szt >= 0 && szamsz >= 0 && hosszusz >= 0;
  while (scan.Next()) {
    if (scan.deleted()) {
      ++out.deleted;
      continue;
    }
    if (!repairable || Blank(scan.Raw(szt))) continue;
    if (Blank(scan.Raw(szamsz)) != Blank(scan.Raw(hosszusz))) out.repairs.push_back({scan.recno(), out.deleted});
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return out;
}

}  // namespace

Result<bool> AnyDeleted(Table& t) {
  xbase::RecordScanner scan(t);
  while (scan.Next()) {
    if (scan.deleted()) return true;
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return false;
}

// The pass over the whole table.  The start-up waits for little else than
// this pass over the work file, and reading it is mostly the system copying
// the file: a table of two parts or more is read in parts at once, one per
// processor (two even on one processor, which costs nothing and keeps one
// way of reading), and their findings joined in record order.
Result<LineScan> ScanLines(Table& t) {
  const int szt = t.FieldIndex("SZT"), szamsz = t.FieldIndex("SZAMSZ"), hosszusz = t.FieldIndex("HOSSZUSZ");
  const uint32_t n = t.RecCount();
  const uint32_t processors = std::max(2u, std::thread::hardware_concurrency());
  const uint32_t parts = std::clamp<uint32_t>(n / std::max<uint32_t>(line_scan_part, 1), 1, processors);
  if (parts == 1) {
    xbase::RecordScanner scan(t);
    return ScanLineRange(scan, szt, szamsz, hosszusz);
  }
  // The scanners are made here, one after the other (a scanner commits what
  // the table holds back); only their reading runs in parallel.
  std::vector<std::unique_ptr<xbase::RecordScanner>> scanners;
  for (uint32_t i = 0; i < parts; ++i) {
    const uint32_t first = static_cast<uint32_t>(uint64_t{n} * i / parts) + 1;
    const uint32_t last = static_cast<uint32_t>(uint64_t{n} * (i + 1) / parts);
    scanners.push_back(std::make_unique<xbase::RecordScanner>(t, first, last));
  }
  std::vector<Result<LineScan>> found(parts, Result<LineScan>(LineScan{}));
  {
    std::vector<std::jthread> threads;
    for (uint32_t i = 1; i < parts; ++i) {
      threads.emplace_back([&, i] { found[i] = ScanLineRange(*scanners[i], szt, szamsz, hosszusz); });
    }
    found[0] = ScanLineRange(*scanners[0], szt, szamsz, hosszusz);
  }
  LineScan out;
  for (Result<LineScan>& part : found) {
    ZV_RETURN_IF_ERROR(part.status());
    for (const LineScan::Line& l : part->repairs) out.repairs.push_back({l.recno, out.deleted + l.deleted_before});
    out.deleted += part->deleted;
  }
  return out;
}

Status Karban::RepairInvoiceNumbers(const std::string& path, const std::vector<uint32_t>& lines) {
  if (lines.empty()) return Status::Ok();
  WorkArea& area = run.ws->Current();
  Table* t = area.table();
  const int szamsz = t->FieldIndex("SZAMSZ"), hosszusz = t->FieldIndex("HOSSZUSZ");
  const int order = area.order_number();
  for (uint32_t r : lines) {
    ZV_RETURN_IF_ERROR(area.GoTo(r));
    Result<bool> locked = xbase::RECLOCK(*run.ws, 5, waiter);
    if (!locked.ok()) return locked.status().WithContext(path);
    if (!*locked) {
      Message(run.screen, run.MATATJA + path);
      continue;
    }
    // Read again under the lock: another workstation may have done it.
    const std::string short_no = std::string(t->RawField(szamsz));
    const std::string long_no = std::string(t->RawField(hosszusz));
    Status s;
    if (Blank(short_no) && !Blank(long_no)) {
      s = t->Put(szamsz, Value(PadLeft(Right(AllTrim(long_no), 6), 6)));
    } else if (Blank(long_no) && !Blank(short_no)) {
      s = t->Put(hosszusz, Value(AllTrim(short_no)));
    }
    if (s.ok()) s = t->Commit();
    Status unlocked = t->UnlockRecord(r);
    ZV_RETURN_IF_ERROR(s.WithContext(path));
    ZV_RETURN_IF_ERROR(unlocked);
  }
  ZV_RETURN_IF_ERROR(area.SetOrder(order));
  return area.GoTop();
}

}  // namespace karban_internal

uint32_t SetLineScanPart(uint32_t records) { return std::exchange(karban_internal::line_scan_part, records); }

}  // namespace zv::store
