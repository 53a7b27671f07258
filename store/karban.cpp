#include "store/karban.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/expressions.h"
#include "app/journals.h"
#include "app/open_failure.h"
#include "app/record_image.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/waits.h"
#include "store/catalog.h"
#include "store/struk.h"
#include "term/console.h"
#include "ui/progress.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/path_mapper.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"
#include "xbase/table_ops.h"

namespace zv::store {
namespace fs = std::filesystem;
using app::Run;
using xbase::Table;
using xbase::Value;
using xbase::WorkArea;

namespace {

bool ConsoleUp() { return Console::Get().backend() != nullptr; }

// A message on the bottom row that does not wait.
void Bottom(const Run& run, const std::string& text) {
  if (!ConsoleUp()) return;
  Screen& scr = Console::Get().screen();
  const Attr attr = StdAttr(run.screen.SZINK);
  scr.Fill({run.MXS, 0, run.MXS, run.MXO}, ' ', attr);
  if (!text.empty()) scr.Put(run.MXS, 0, text, attr);
  Console::Get().Refresh();
}

// A message on the bottom row with a beep, waiting for a key.
void Say(const Run& run, const std::string& text) {
  if (ConsoleUp()) ALU(run.screen, text);
}

// Whether a field's bytes are all blanks (empty fields are): a plain loop,
// which stops at the first byte of a filled field.
bool Blank(std::string_view s) {
  for (const char c : s) {
    if (c != ' ') return false;
  }
  return true;
}

// Whether a table holds a deleted record: a forward scan of the raw
// records that stops at the first one.
Result<bool> AnyDeleted(Table& t) {
  xbase::RecordScanner scan(t);
  while (scan.Next()) {
    if (scan.deleted()) return true;
  }
  ZV_RETURN_IF_ERROR(scan.status());
  return false;
}

// What one pass over a table of voucher lines (the work file, the posted
// lines) finds: whether it holds deleted lines, and the live lines whose
// invoice numbers need completing (an invoice kind and exactly one of the
// short and long numbers).  A line is remembered with the number of
// deleted lines before it, which is what packing takes off its number.
struct LineScan {
  struct Line {
    uint32_t recno;
    uint32_t deleted_before;
  };
  uint32_t deleted = 0;
  std::vector<Line> repairs;

  // Record numbers of the lines to repair, after packing when `packed`.
  std::vector<uint32_t> Records(bool packed) const {
    std::vector<uint32_t> out;
    out.reserve(repairs.size());
    for (const Line& l : repairs) out.push_back(packed ? l.recno - l.deleted_before : l.recno);
    return out;
  }
};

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

}  // namespace

uint32_t SetLineScanPart(uint32_t records) { return std::exchange(line_scan_part, records); }

namespace {

// The context of one KARBAN run.
struct Karban {
  Karban(Run& r, xbase::Waiter& w) : run(r), waiter(w) {}

  Run& run;
  xbase::Waiter& waiter;
  bool OM = false;
  bool full = false;  // layout check, packing and repairs
  int year = 0;
  LayoutContext layout;
  NameContext names;

  // The host path of a program path; "" when it cannot be mapped.
  fs::path Host(const std::string& program_path) const {
    Result<fs::path> p = run.paths.Map(program_path);
    return p.ok() ? *p : fs::path(program_path);
  }
  bool Exists(const std::string& program_path) const {
    std::error_code ec;
    return fs::exists(Host(program_path), ec);
  }
  // A company-year table's program path: HKOZ + name + ".dbf".
  std::string YearPath(std::string_view name) const { return run.HKOZ + std::string(name) + ".dbf"; }
  std::string FileOf(std::string_view key) const { return FileName(*FindTable(key), names); }

  Status NotOpened(const std::string& path, std::string_view tail = {}) const {
    return SharingViolation(run.MATATJA + path + std::string(tail));
  }

  // Opens `path` in area `area` (0: a free one) under `alias`, shared or
  // exclusive.  When it does not open, the status says why with the
  // message for the user (app/open_failure.h): kSharing "Más matatja!  " +
  // path + `tail`, kNotFound "Hiányzik a file: " + path, ...
  Status Open(int area, const std::string& path, std::string_view alias, bool shared, int attempts = 5,
              std::string_view tail = {}) {
    ZV_RETURN_IF_ERROR(run.ws->Select(area));
    return app::OpenRefused(run, xbase::NETUSE(*run.ws, Host(path), alias, shared, attempts, waiter), path, tail);
  }

  // The layout check of the table open in the selected area.
  Status Check(std::string_view file, bool* converted) {
    return STRUK(run, file, "", run.ws->Current().alias(), converted, &waiter);
  }

  // Packs the selected table (its indexes closed first); the message on the
  // bottom row while it runs.  A shared table is left for an exclusive run.
  // True when it was packed.
  Result<bool> Pack(const std::string& path, bool say) {
    Table* t = run.ws->Current().table();
    if (say) Bottom(run, path + Hu(" törölt tételek kihagyása ..."));
    if (!t->exclusive()) return false;
    ZV_RETURN_IF_ERROR(run.ws->Current().CloseIndexes());
    ZV_RETURN_IF_ERROR(t->Pack().WithContext(path));
    if (say) Bottom(run, "");
    return true;
  }

  // Packs the selected table when it holds a deleted record; true when it
  // was packed.
  Result<bool> PackIfDeleted(const std::string& path) {
    ZV_ASSIGN_OR_RETURN(bool any, AnyDeleted(*run.ws->Current().table()));
    if (!any) return false;
    return Pack(path, /*say=*/false);
  }

  // What the tables of the run share after opening: with full maintenance
  // (or `check`) the layout check, with full maintenance the packing, then
  // the indexes, built again when the layout was converted, the records
  // were packed or `rebuild`.
  Status Maintain(const TableSpec& spec, const std::string& file, const std::string& path, bool check,
                  bool rebuild = false) {
    bool converted = false;
    if (check) ZV_RETURN_IF_ERROR(Check(file, &converted));
    bool packed = false;
    if (full) {
      ZV_ASSIGN_OR_RETURN(packed, PackIfDeleted(path));
    }
    ZV_RETURN_IF_ERROR(Indexes(spec, path, converted || packed || rebuild));
    return run.ws->Current().GoTop();
  }

  // Opens the index files of the selected area's table; rebuilds all of
  // them when one is missing or damaged, or when `rebuild`.  Orders are
  // numbered as the catalogue numbers them; the first becomes active.
  Status Indexes(const TableSpec& spec, const std::string& path, bool rebuild) {
    WorkArea& area = run.ws->Current();
    const std::vector<const IndexSpec*> indexes = IndexesFor(spec, layout);
    if (indexes.empty()) return Status::Ok();
    const fs::path dir = Host(path).parent_path();
    auto cdx = [&](const IndexSpec* idx) { return MatchCaseInsensitive(dir, std::string(idx->tag) + ".cdx"); };
    ZV_RETURN_IF_ERROR(area.CloseIndexes());
    if (!rebuild) {
      for (const IndexSpec* idx : indexes) {
        Result<int> opened = area.OpenIndex(cdx(idx));
        if (opened.ok()) continue;
        if (opened.status().code() != Code::kNotFound && opened.status().code() != Code::kCorrupt) {
          return opened.status().WithContext(path);
        }
        rebuild = true;
        break;
      }
    }
    if (rebuild) {
      ZV_RETURN_IF_ERROR(area.CloseIndexes());
      for (const IndexSpec* idx : indexes) ZV_RETURN_IF_ERROR(Build(area, *idx, cdx(idx)));
    }
    ZV_RETURN_IF_ERROR(area.SetOrder(1));
    return area.GoTop();
  }

  // BOXINDEX where the catalogue names a progress caption.
  Status Build(WorkArea& area, const IndexSpec& idx, const fs::path& cdx) {
    xbase::IndexDef def;
    def.key = std::string(idx.key);
    def.for_condition = std::string(idx.for_text);
    def.sync = true;
    std::optional<IndexProgressBox> box;
    if (!idx.progress.empty() && ConsoleUp()) {
      box.emplace(run.screen, idx.progress, static_cast<int64_t>(area.RecCount()));
      def.progress = [&box](uint64_t, uint64_t) { box->Step(); };
    }
    Result<int> built = area.CreateIndex(cdx, def);
    return built.status().WithContext(cdx.string());
  }

  Status Publish() { return app::PUBI(*run.ws, run.vars); }

  // Step 4: the lines a scan found (ScanLines) with an invoice kind and
  // exactly one of the short and long invoice numbers get the other, each
  // under a record lock.  Nothing is read when there is nothing to repair.
  Status RepairInvoiceNumbers(const std::string& path, const std::vector<uint32_t>& lines) {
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
        Say(run, run.MATATJA + path);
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

  // Copies a template file (no shell).
  Status CopyTemplate(const std::string& from, const std::string& to) {
    std::error_code ec;
    const fs::path src = Host(from);
    if (!fs::exists(src, ec)) return NotFound(app::MissingFileMessage(from));
    fs::copy_file(src, Host(to), fs::copy_options::overwrite_existing, ec);
    if (ec) return IoError(from + " -> " + to + ": " + ec.message());
    return Status::Ok();
  }

  Status Step2Siblings();
  Status Step3WorkFile();
  Status Step6Posted();
  Status Step7Journals();
  Status Step8Chart();
  void Step9Banks();
  Status Step10Ledger();
  Status Step11Codes();
  Status Step12Templates();
  Status Step13Constants();
  Status StatementRows(std::string_view key, int area, std::string_view template_type, std::string_view what);
  Status Step16And18Log();
  Status Step17Texts();
  Status Step19To20();
};

Status Karban::Step2Siblings() {
  if (!run.company.PENAT) return Status::Ok();
  for (const char* program : {"\\szamla\\", "\\keszlet\\"}) {
    const std::string path = run.GYOKER + program + run.CKONYVTAR + "\\fkfelad.dbf";
    if (!Exists(path)) continue;
    ZV_RETURN_IF_ERROR(Open(0, path, "fkfelad", /*shared=*/false, 5, std::string("\t") + Hu(" Próbálja késöbb!")));
    bool converted = false;
    ZV_RETURN_IF_ERROR(STRUK(run, "fkfelad", "", "fkfelad", &converted, &waiter));
    ZV_RETURN_IF_ERROR(run.ws->Close());
  }
  return Status::Ok();
}

Status Karban::Step3WorkFile() {
  const TableSpec& spec = *FindTable("fkforw");
  const std::string file = FileOf("fkforw");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  bool converted = false;
  LineScan scan;
  bool packed = false;
  if (full) {
    ZV_RETURN_IF_ERROR(Check(file, &converted));
    // One pass over the lines finds both the deleted lines (step 5) and
    // the lines the invoice-number repair (step 4) completes.  Packing
    // comes before the indexes, which are then built once, after it; it
    // renumbers the lines, which the scan has counted for.
    ZV_ASSIGN_OR_RETURN(scan, ScanLines(*run.ws->Current().table()));
    if (scan.deleted > 0) {
      ZV_ASSIGN_OR_RETURN(packed, Pack(path, /*say=*/true));
    }
  }
  ZV_RETURN_IF_ERROR(Indexes(spec, path, converted || packed));
  ZV_RETURN_IF_ERROR(Publish());
  ZV_RETURN_IF_ERROR(RepairInvoiceNumbers(path, scan.Records(packed)));
  return run.ws->Current().GoTop();
}

Status Karban::Step6Posted() {
  const std::string file = FileOf("fkforg");
  const std::string path = YearPath(file);
  if (!Exists(path)) {
    // An empty copy of the work file's layout.
    xbase::WorkArea* work = run.ws->Find("fkforw");
    if (work == nullptr || work->table() == nullptr) return NotFound(path + ": the work file is not open");
    std::vector<xbase::FieldDef> fields = work->table()->fields();
    Result<std::unique_ptr<Table>> created = Table::Create(Host(path), fields);
    if (!created.ok()) return created.status().WithContext(path);
    return (*created)->Close();
  }
  ZV_RETURN_IF_ERROR(Open(0, path, "fkforg", OM));
  if (full) {
    bool converted = false;
    ZV_RETURN_IF_ERROR(Check(file, &converted));
    ZV_ASSIGN_OR_RETURN(LineScan scan, ScanLines(*run.ws->Current().table()));
    ZV_RETURN_IF_ERROR(RepairInvoiceNumbers(path, scan.Records(/*packed=*/false)));
  }
  return run.ws->Close();
}

Status Karban::Step7Journals() {
  const TableSpec& spec = *FindTable("fknagy");
  const std::string file = FileOf("fknagy");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  ZV_RETURN_IF_ERROR(Maintain(spec, file, path, full));
  ZV_RETURN_IF_ERROR(Publish());
  return app::NGYBE(run, *run.ws);
}

Status Karban::Step8Chart() {
  const TableSpec& spec = *FindTable("fkszam");
  const std::string file = FileOf("fkszam");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  ZV_RETURN_IF_ERROR(Maintain(spec, file, path, full));
  if (full) {
    // The obsolete group id moves into the tax number; tax numbers lose
    // their hyphens.
    WorkArea& area = run.ws->Current();
    Table* t = area.table();
    const int csopaz = t->FieldIndex("CSOPAZ"), vadoszam = t->FieldIndex("VADOSZAM");
    if (csopaz >= 0 && vadoszam >= 0) {
      std::vector<uint32_t> records;
      xbase::RecordScanner scan(*t);
      while (scan.Next()) {
        if (!Blank(scan.Raw(csopaz)) || scan.Raw(vadoszam).find('-') != std::string_view::npos) {
          records.push_back(scan.recno());
        }
      }
      ZV_RETURN_IF_ERROR(scan.status());
      for (uint32_t r : records) {
        ZV_RETURN_IF_ERROR(area.GoTo(r));
        ZV_ASSIGN_OR_RETURN(bool locked, xbase::RECLOCK(*run.ws, 5, waiter));
        if (!locked) {
          Say(run, run.MATATJA + path);
          continue;
        }
        std::string group(t->RawField(csopaz));
        std::string tax(t->RawField(vadoszam));
        if (!AllTrim(group).empty()) tax = group;
        tax.erase(std::remove(tax.begin(), tax.end(), '-'), tax.end());
        Status s = t->Put(vadoszam, Value(tax));
        if (s.ok()) s = t->Put(csopaz, Value(std::string()));
        if (s.ok()) s = t->Commit();
        Status unlocked = t->UnlockRecord(r);
        ZV_RETURN_IF_ERROR(s.WithContext(path));
        ZV_RETURN_IF_ERROR(unlocked);
      }
      ZV_RETURN_IF_ERROR(area.GoTop());
    }
  }
  return Publish();
}

void Karban::Step9Banks() {
  run.VOTP = run.VRAI = run.VKHB = run.VMKB = false;
  if (year < 2019) return;
  WorkArea& area = run.ws->Current();
  Result<bool> found = area.Seek(Value("384"));
  if (found.ok() && *found) {
    while (!area.Eof()) {
      Result<Value> number = area.Get("FOKSZAM");
      Result<Value> name = area.Get("FOKNEV");
      if (!number.ok() || !name.ok() || number->str() >= "389") break;
      const std::string upper = Upper(name->str());
      if (upper.find("OTP") != std::string::npos) run.VOTP = true;
      if (upper.find("RAIFFE") != std::string::npos) run.VRAI = true;
      if (upper.find("KHB") != std::string::npos) run.VKHB = true;
      if (upper.find("MKB") != std::string::npos) run.VMKB = true;
      if (!area.Skip(1).ok()) break;
    }
  }
  area.GoTop().IgnoreError();
}

Status Karban::Step10Ledger() {
  const TableSpec& spec = *FindTable("fkszfo");
  const std::string file = FileOf("fkszfo");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  bool converted = false;
  if (full) ZV_RETURN_IF_ERROR(Check(file, &converted));
  return Publish();
}

Status Karban::Step11Codes() {
  if (!run.company.MGI && !run.company.EGYSES) return Status::Ok();
  const TableSpec& spec = *FindTable("fkgyuk");
  const std::string file = FileOf("fkgyuk");
  const std::string path = YearPath(file);
  bool created = false;
  if (!Exists(path)) {
    // Made with the ledger's layout; the layout check turns it into its own.
    ZV_ASSIGN_OR_RETURN(auto fields, Layout("fkszfo", layout));
    Result<std::unique_ptr<Table>> t = Table::Create(Host(path), fields);
    if (!t.ok()) return t.status().WithContext(path);
    ZV_RETURN_IF_ERROR((*t)->Close());
    created = true;
  }
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  ZV_RETURN_IF_ERROR(Maintain(spec, file, path, full || created));
  return Publish();
}

Status Karban::Step12Templates() {
  const TableSpec& spec = *FindTable("fksabl");
  const std::string file = FileOf("fksabl");
  const std::string path = YearPath(file);
  if (!Exists(path)) {
    const TableSpec& source = *FindTable(spec.creation.source);
    ZV_RETURN_IF_ERROR(CopyTemplate(run.CKOZOS + FileName(source, names) + ".dbf", path));
  }
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  return Maintain(spec, file, path, /*check=*/true);
}

Status Karban::Step13Constants() {
  const TableSpec& spec = *FindTable("konst");
  const std::string file = FileOf("konst");
  const std::string path = YearPath(file);
  const bool created = !Exists(path);
  if (created) ZV_RETURN_IF_ERROR(CopyTemplate(YearPath("fkey"), path));
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  bool converted = false;
  ZV_RETURN_IF_ERROR(Check(file, &converted));
  ZV_RETURN_IF_ERROR(Publish());
  WorkArea& area = run.ws->Current();
  if (full) {
    if (area.RecCount() == 0) {
      ZV_ASSIGN_OR_RETURN(bool added, xbase::ADDREC(*run.ws, 5, waiter));
      if (!added) return NotOpened(path);
      ZV_RETURN_IF_ERROR(area.table()->Commit());
      ZV_RETURN_IF_ERROR(area.table()->UnlockAll());
    } else if (created && area.RecCount() > 1) {
      // fkey's texts are no constants: one record, blank.
    }
    const std::string dbm = YearPath(file).substr(0, YearPath(file).size() - 4) + ".dbm";
    if (created && Exists(dbm)) {
      Result<std::map<std::string, Value>> mem = ReadMemoryFile(Host(dbm));
      if (mem.ok()) {
        ZV_RETURN_IF_ERROR(area.GoTop());
        ZV_RETURN_IF_ERROR(app::BEOLV(*run.ws, run.vars));
        auto take = [&](const char* constant, const char* variable) {
          auto it = mem->find(variable);
          Value v = it != mem->end() ? it->second : Value(std::string());
          if (!v.is_char()) v = Value(std::string());
          run.vars.Set(std::string("X") + constant, v);
        };
        take("BFAFA", "MEMBFAFA");
        take("VIAFA", "MEMVIAFA");
        take("AFASZ1", "MEMAFASZ1");
        take("AFASZ2", "MEMAFASZ2");
        take("AFASZ3", "MEMAFASZ3");
        take("KTGVE1", "MEMKTGATV");
        take("KTGVE2", "MEMKTGATV2");
        take("HH", "MEMHH");
        take("OT", "MEMOT");
        take("FOSSZ", "MEMFOSSZ");
        take("EUEK", "MEMUEKHO");
        take("BTMJ", "MEMKBTMJ");
        take("KFAR", "MEMKFELR");
        run.vars.Set("XBF", Value("00"));
        run.vars.Set("XMERLT", Value("A"));
        run.vars.Set("XERKIM", Value("OA"));
        ZV_ASSIGN_OR_RETURN(bool locked, xbase::RECLOCK(*run.ws, 5, waiter));
        if (!locked) {
          Say(run, run.MATATJA + Hu("Hajtsa el!"));
        } else {
          std::string mupd;
          Status s = app::CSERE(*run.ws, run.vars, &mupd);
          Status unlocked = area.table()->UnlockAll();
          ZV_RETURN_IF_ERROR(s.WithContext(path));
          ZV_RETURN_IF_ERROR(unlocked);
        }
      }
    }
  }
  ZV_RETURN_IF_ERROR(area.GoTop());
  if (!area.Eof()) ZV_RETURN_IF_ERROR(app::BEOLV(*run.ws, run.vars));
  ZV_RETURN_IF_ERROR(run.ws->Close());

  // The VAT codes of the product, for the derived settings.
  std::vector<app::AfaKodRecord> afakod;
  const std::string afakod_path = run.GYOKER + "\\AFAKOD.dbf";
  Status unread;
  Result<std::unique_ptr<Table>> t = Table::Open(Host(afakod_path), {.read_only = true});
  if (!t.ok()) {
    unread = app::OpenRefused(run, t.status(), afakod_path);
  } else {
    Result<std::vector<app::AfaKodRecord>> read = app::ReadAfakod(**t);
    if (read.ok()) {
      afakod = std::move(read).value();
    } else {
      unread = app::OpenRefused(run, Corrupt(read.status().message()), afakod_path);
    }
  }
  // Too few VAT codes leave the rate tables empty; the rest is derived.
  // What could not be derived is in run.settings.problems, for start-up to
  // tell; the VAT code file that could not be read is said first.
  app::BEALLIT(run, afakod).IgnoreError();
  if (!unread.ok()) run.settings.problems.insert(run.settings.problems.begin(), unread.message());
  return Status::Ok();
}

// Steps 14 and 15: the statement rows, replaced by the template when the
// last row is not the closing row.  The replaced table is kept beside it
// under a dated name.
Status Karban::StatementRows(std::string_view key, int area, std::string_view template_type, std::string_view what) {
  const TableSpec& spec = *FindTable(key);
  const std::string file = FileOf(key);
  const std::string path = YearPath(file);
  const TableSpec& source = *FindTable(spec.creation.source);
  const std::string template_path = run.CKOZOS + FileName(source, names) + ".dbf";
  (void)template_type;
  if (!Exists(path)) ZV_RETURN_IF_ERROR(CopyTemplate(template_path, path));
  ZV_RETURN_IF_ERROR(Open(area, path, spec.alias, OM));

  // The last live record's SOR against the closing row's key (cut to the
  // width of SOR: three characters before 2016).
  auto closing_row_present = [&]() -> Result<bool> {
    Table* t = run.ws->Current().table();
    const int sor = t->FieldIndex("SOR");
    if (sor < 0) return false;
    for (uint32_t r = t->RecCount(); r >= 1; --r) {
      ZV_RETURN_IF_ERROR(t->Go(r));
      if (t->Deleted()) continue;
      const std::string_view value = t->RawField(sor);
      const std::string_view prefix = spec.creation.last_sor_prefix.substr(0, value.size());
      return value.substr(0, prefix.size()) == prefix;
    }
    return false;
  };
  ZV_ASSIGN_OR_RETURN(bool intact, closing_row_present());
  bool replaced = false;
  if (!intact) {
    ZV_RETURN_IF_ERROR(run.ws->Close());
    const fs::path host = Host(path);
    const std::string stamp = Clock::Today().empty() ? std::string("0") : Clock::Today().Dtos();
    fs::path kept = host.parent_path() / (host.stem().string() + "_" + stamp + ".dbf");
    std::error_code ec;
    for (int n = 2; fs::exists(kept, ec); ++n) {
      kept = host.parent_path() / (host.stem().string() + "_" + stamp + "_" + std::to_string(n) + ".dbf");
    }
    fs::copy_file(host, kept, ec);
    if (ec) return IoError(path + ": " + ec.message());
    ZV_RETURN_IF_ERROR(CopyTemplate(template_path, path));
    ZV_RETURN_IF_ERROR(Open(area, path, spec.alias, OM));
    replaced = true;
    Say(run, std::string(what) + Hu(" sorai a mintából; a régi: ") +
                 Utf8ToCp852BestEffort(kept.filename().string()));
  }
  ZV_RETURN_IF_ERROR(Maintain(spec, file, path, full, /*rebuild=*/replaced));
  return Publish();
}

Status Karban::Step16And18Log() {
  const std::string path = YearPath("log");
  if (run.HALO) {
    ZV_RETURN_IF_ERROR(Open(0, path, "log", OM));
    if (full) ZV_RETURN_IF_ERROR(PackIfDeleted(path).status());
    ZV_RETURN_IF_ERROR(run.ws->Close());
  }
  return Status::Ok();
}

Status Karban::Step17Texts() {
  const TableSpec& spec = *FindTable("szoveg");
  const std::string path = YearPath("szoveg");
  if (!Exists(path)) ZV_RETURN_IF_ERROR(CopyTemplate(YearPath("fkey"), path));
  ZV_RETURN_IF_ERROR(Open(0, path, spec.alias, OM));
  bool converted = false;
  ZV_RETURN_IF_ERROR(Check("szoveg", &converted));
  WorkArea& area = run.ws->Current();
  if (full) {
    // Texts without a code or without a text go.
    Table* t = area.table();
    const int szr = t->FieldIndex("SZR"), szoveg = t->FieldIndex("SZOVEG");
    const uint32_t n = t->RecCount();
    for (uint32_t r = 1; r <= n; ++r) {
      ZV_RETURN_IF_ERROR(t->Go(r));
      if (t->Deleted()) continue;
      if (AllTrim(t->RawField(szr)).empty() || AllTrim(t->RawField(szoveg)).empty()) {
        ZV_ASSIGN_OR_RETURN(bool locked, xbase::RECLOCK(*run.ws, 5, waiter));
        if (!locked) continue;
        ZV_RETURN_IF_ERROR(t->Delete());
        ZV_RETURN_IF_ERROR(t->Commit());
        ZV_RETURN_IF_ERROR(t->UnlockRecord(r));
      }
    }
    ZV_ASSIGN_OR_RETURN(bool packed, PackIfDeleted(path));
    converted = converted || packed;  // packing renumbers the records
    bool live = false;
    for (uint32_t r = 1; r <= t->RecCount() && !live; ++r) {
      ZV_RETURN_IF_ERROR(t->Go(r));
      live = !t->Deleted();
    }
    if (!live) {
      ZV_ASSIGN_OR_RETURN(bool added, xbase::ADDREC(*run.ws, 5, waiter));
      if (added) {
        ZV_RETURN_IF_ERROR(t->Commit());
        ZV_RETURN_IF_ERROR(t->UnlockAll());
        converted = true;  // a record the index does not know yet
      }
    }
  }
  ZV_RETURN_IF_ERROR(Indexes(spec, path, converted));
  // Opened per use: closed again.
  return run.ws->Close();
}

Status Karban::Step19To20() {
  // 18. The log.
  const std::string log_path = YearPath("log");
  ZV_RETURN_IF_ERROR(Open(0, log_path, "log", OM, 8));
  if (full) {
    ZV_RETURN_IF_ERROR(PackIfDeleted(log_path).status());
    bool converted = false;
    ZV_RETURN_IF_ERROR(Check("log", &converted));
  }
  ZV_RETURN_IF_ERROR(run.ws->Close());
  // 19.
  if (year >= 2020) {
    const std::string path = YearPath("m65e2");
    if (!Exists(path)) {
      ZV_ASSIGN_OR_RETURN(auto fields, Layout("m65e2", layout));
      Result<std::unique_ptr<Table>> t = Table::Create(Host(path), fields);
      if (!t.ok()) return t.status().WithContext(path);
      ZV_RETURN_IF_ERROR((*t)->Close());
    }
  }
  // 20. The exchange rates of the year.
  const std::string common = run.HALO && !run.HENTFOK.empty() ? run.HENTFOK : run.CKOZOS;
  const std::string rates = common + "mnb" + run.MUEV + ".dbf";
  if (!Exists(rates) && Exists(common + "mnb.dbf")) ZV_RETURN_IF_ERROR(CopyTemplate(common + "mnb.dbf", rates));
  return Status::Ok();
}

}  // namespace

Status STRUK(Run& run, std::string_view file, std::string_view directory, std::string_view alias_given,
             bool* UJINDEX, xbase::Waiter* waiter) {
  *UJINDEX = false;
  // A copy: the caller's text may be the area's own alias, which closing
  // the area below takes away.
  const std::string alias(alias_given);
  xbase::WorkArea* area = run.ws->Find(alias);
  if (area == nullptr || area->table() == nullptr) return NotFound(std::string(alias) + ": not open");
  const int year = run.MUEV.empty() ? 0 : std::stoi(run.MUEV);
  Result<std::vector<xbase::FieldDef>> expected =
      ExpectedLayout(file, LayoutContext{year, run.company.MGI, run.company.EGYSES});
  if (expected.status().code() == Code::kNotFound) return Status::Ok();  // not a checked table
  ZV_RETURN_IF_ERROR(expected.status());
  if (SameLayout(area->table()->fields(), *expected)) return Status::Ok();

  Bottom(run, Hu("Türelem   ") + std::string(file) + Hu(" szerkezetváltás ...     "));
  const int number = area->number();
  fs::path host = area->table()->path();
  std::string path = std::string(directory) + std::string(file) + ".dbf";
  if (StartsWith(Upper(file), "FOKCEG")) {
    // The company register lives in the program directory, always.
    path = run.CKOZOS + "FOKCEG.dbf";
    Result<fs::path> mapped = run.paths.Map(path);
    if (mapped.ok()) host = MatchCaseInsensitive(mapped->parent_path(), mapped->filename().string());
  }
  const int selected = run.ws->selected();
  ZV_RETURN_IF_ERROR(run.ws->CloseArea(number));
  xbase::Waiter& wait = app::InteractiveWaiterOf(waiter);
  ConvertOptions options;
  options.attempts = 5;
  options.waiter = &wait;
  Result<uint32_t> converted = ConvertTable(host, *expected, options);
  if (!converted.ok()) {
    Bottom(run, "");
    if (converted.status().code() == Code::kSharing) return SharingViolation(run.MATATJA + path);
    return converted.status().WithContext(path);
  }
  ZV_RETURN_IF_ERROR(run.ws->Select(number));
  Result<bool> reopened = xbase::NETUSE(*run.ws, host, alias, /*shared=*/false, 5, wait);
  if (!reopened.ok()) return reopened.status().WithContext(path);
  if (!*reopened) return SharingViolation(run.MATATJA + path);
  if (selected != number) ZV_RETURN_IF_ERROR(run.ws->Select(selected));
  *UJINDEX = true;
  Bottom(run, "");
  return Status::Ok();
}

Status KARBAN(Run& run, bool OM, bool KELLI, bool KELLST, xbase::Waiter* waiter) {
  Karban k{run, app::InteractiveWaiterOf(waiter)};
  k.OM = OM;
  k.full = KELLST && (!run.HALO || !OM);
  k.year = run.MUEV.empty() ? 0 : std::stoi(run.MUEV);
  k.layout = LayoutContext{k.year, run.company.MGI, run.company.EGYSES};
  k.names.year = k.year;
  // Key expressions see the run's variables (MUEV in the statement rows'
  // key) and functions.
  app::BindRunToExpressions(run);

  // 1.
  ZV_RETURN_IF_ERROR(run.ws->CloseAll());
  ZV_RETURN_IF_ERROR(run.ws->Select(1));
  std::error_code cwd_error;
  const fs::path year_dir = run.HKOZ.empty() ? fs::current_path(cwd_error) : k.Host(run.HKOZ);
  // A conversion an interrupted run left half done is finished or undone
  // before anything is opened.
  ZV_RETURN_IF_ERROR(RecoverConversions(year_dir).status());
  if (KELLI) app::DeleteIndexFiles(year_dir);
  // 2-12.
  ZV_RETURN_IF_ERROR(k.Step2Siblings());
  ZV_RETURN_IF_ERROR(k.Step3WorkFile());
  ZV_RETURN_IF_ERROR(k.Step6Posted());
  ZV_RETURN_IF_ERROR(k.Step7Journals());
  ZV_RETURN_IF_ERROR(k.Step8Chart());
  k.Step9Banks();
  ZV_RETURN_IF_ERROR(k.Step10Ledger());
  ZV_RETURN_IF_ERROR(k.Step11Codes());
  ZV_RETURN_IF_ERROR(k.Step12Templates());
  // 13. The constants, and the settings derived from them (the statement
  // types among them).
  ZV_RETURN_IF_ERROR(k.Step13Constants());
  k.names.KMERLT = run.settings.KMERLT.empty() ? "A" : run.settings.KMERLT;
  k.names.KERKI = run.settings.KERKI.empty() ? "OA" : run.settings.KERKI;
  // 14-15.
  ZV_RETURN_IF_ERROR(k.StatementRows("merl", 6, k.names.KMERLT, Hu("Mérleg")));
  ZV_RETURN_IF_ERROR(k.StatementRows("erki", 7, k.names.KERKI, Hu("Eredménykimutatás")));
  // 16-20.
  ZV_RETURN_IF_ERROR(k.Step16And18Log());
  ZV_RETURN_IF_ERROR(k.Step17Texts());
  ZV_RETURN_IF_ERROR(k.Step19To20());
  // 21. The steps of the subsystems above (the VAT return's tables).
  for (const app::MaintenanceStep& step : run.maintenance_steps) ZV_RETURN_IF_ERROR(step(run, &k.waiter));
  // 22.
  return run.ws->Select(1);
}

bool IDXJO(Run& run, const Value& key, bool KERES, bool FELVITEL) {
  Bottom(run, "");
  if (KERES) return true;
  if (key.is_char() && AllTrim(key.str()).empty()) return false;
  WorkArea& area = run.ws->Current();
  const uint32_t compared = FELVITEL ? area.RecCount() + 1 : area.recno();
  Result<bool> found = area.Seek(key, /*exact=*/true);
  bool ok = true;
  if (found.ok() && *found && area.recno() != compared) {
    Say(run, Hu("Ez már volt. Nem lehet újra felvinni !"));
    ok = false;
  }
  if (FELVITEL) {
    area.GoBottom().IgnoreError();
  } else {
    area.GoTo(compared).IgnoreError();
  }
  return ok;
}

bool TORZSJO(Run& run, std::string_view table, const Value& value, bool KERES, int row) {
  const bool codes = Lower(table) == "fkgyuk";
  if (KERES) return true;
  if (codes && value.is_char() && AllTrim(value.str()).empty()) return true;
  const std::string noun = Lower(table) == "fkszam" ? Hu("főkönyvi szám") : codes ? Hu("költségkód") : "micsoda";
  const int selected = run.ws->selected();
  WorkArea* area = run.ws->Find(table);
  bool found = false;
  if (area != nullptr) {
    Result<bool> sought = area->Seek(value, /*exact=*/true);
    found = sought.ok() && *sought;
  }
  if (!found) {
    Say(run, Hu("Nincs ilyen ") + noun + " !");
  } else if (codes && row >= 0 && ConsoleUp()) {
    Result<Value> name = area->Get("GYUKNEV");
    if (name.ok() && name->is_char()) {
      Console::Get().screen().Put(row, 30, name->str(), StdAttr("bg"));
      Console::Get().Refresh();
    }
  }
  run.ws->Select(selected).IgnoreError();
  return found;
}

Result<std::map<std::string, Value>> ReadMemoryFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string() + ": cannot read");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, Value> out;
  size_t at = 0;
  auto bad = [&](const std::string& why) { return Corrupt(path.string() + ": " + why + " at byte " + std::to_string(at)); };
  while (at < bytes.size() && bytes[at] != '\x1a') {
    if (bytes.size() - at < 32) return bad("a variable's header is cut short");
    std::string name(bytes.data() + at, 11);
    name = name.substr(0, name.find('\0'));
    const unsigned char type = static_cast<unsigned char>(bytes[at + 11]) & 0x7f;
    const unsigned length = static_cast<unsigned char>(bytes[at + 16]);
    const unsigned high = static_cast<unsigned char>(bytes[at + 17]);
    at += 32;
    size_t size = 0;
    switch (type) {
      case 'C': size = length + 256u * high; break;  // long texts keep their length over two bytes
      case 'N': case 'D': size = 8; break;
      case 'L': size = 1; break;
      default: return bad("unknown variable type");
    }
    if (bytes.size() - at < size) return bad("variable " + name + " is cut short");
    const char* data = bytes.data() + at;
    Value v;
    if (type == 'C') {
      std::string text(data, size);
      v = Value(text.substr(0, text.find('\0')));
    } else if (type == 'L') {
      v = Value(data[0] != 0);
    } else {
      double d;
      std::memcpy(&d, data, 8);
      if (type == 'N') {
        Result<Decimal> dec = Decimal::Parse(std::to_string(d));
        v = dec.ok() ? Value(*dec) : Value::Int(0);
      } else {
        v = d > 0 ? Value(Date::FromJulian(static_cast<int64_t>(d))) : Value(Date());
      }
    }
    out[Upper(name)] = std::move(v);
    at += size;
  }
  return out;
}

void RegisterMaintenanceOperations(app::Operations& ops) {
  ops.Register("KARBAN", [](Run& run, app::Operations&, std::string_view argument) {
    auto flag = [&](size_t i) { return i < argument.size() && (argument[i] == 'T' || argument[i] == 't'); };
    Status s = KARBAN(run, flag(0), flag(1), flag(2));
    if (s.code() == Code::kSharing || s.code() == Code::kLocked || s.code() == Code::kNotFound) {
      Say(run, s.message());
      app::HQUIT(run, false);
    }
    if (!s.ok()) throw std::runtime_error(Cp852ToUtf8(s.message()));
    return true;
  });
}

}  // namespace zv::store
