// The steps of the maintenance of a company year (KARBAN), in the order it
// takes them.
#include "store/karban.h"
#include "store/struk.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "app/journals.h"
#include "app/open_failure.h"
#include "app/record_image.h"
#include "app/settings.h"
#include "store/karban_internal.h"
#include "store/memory_file.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/text.h"
#include "util/durable_file.h"
#include "xbase/scan.h"
#include "xbase/table_ops.h"

namespace zv::store::karban_internal {

// Step 2: with PENAT, the transfer tables (fkfelad) that the invoicing and
// the stock programs leave for the ledger get the current layout.
Status Karban::ConvertSiblingTransfers() {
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

// Steps 3-5: the work file in its area: with full maintenance its layout
// checked, its deleted lines packed and its invoice numbers completed (step
// 4); its indexes opened or built.
Status Karban::OpenWorkFile() {
  const TableSpec& spec = *FindTable("fkforw");
  const std::string file = FileOf("fkforw");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  bool converted = false;
  LineScan scan;
  bool packed = false;
  if (full) {
    ZV_RETURN_IF_ERROR(CheckLayout(file, &converted));
    // One pass over the lines finds both the deleted lines (step 5) and
    // the lines the invoice-number repair (step 4) completes.  Packing
    // comes before the indexes, which are then built once, after it; it
    // renumbers the lines, which the scan has counted for.
    ZV_ASSIGN_OR_RETURN(scan, ScanLines(*run.ws->Current().table()));
    if (scan.deleted > 0) {
      ZV_ASSIGN_OR_RETURN(packed, Pack(path, /*say=*/true));
    }
  }
  ZV_RETURN_IF_ERROR(OpenIndexes(spec, path, converted || packed));
  ZV_RETURN_IF_ERROR(Publish());
  ZV_RETURN_IF_ERROR(RepairInvoiceNumbers(path, scan.Records(packed)));
  return run.ws->Current().GoTop();
}

// Step 6: the posted lines (fkforg), made empty with the work file's
// layout when missing; with full maintenance layout-checked and their
// invoice numbers completed.  Not left open.
Status Karban::CheckPostedLines() {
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
    ZV_RETURN_IF_ERROR(CheckLayout(file, &converted));
    ZV_ASSIGN_OR_RETURN(LineScan scan, ScanLines(*run.ws->Current().table()));
    ZV_RETURN_IF_ERROR(RepairInvoiceNumbers(path, scan.Records(/*packed=*/false)));
  }
  return run.ws->Close();
}

// Step 7: the journals (fknagy) in their area, and the journals' account
// groups (NGYBE).
Status Karban::OpenJournals() {
  const TableSpec& spec = *FindTable("fknagy");
  const std::string file = FileOf("fknagy");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  ZV_RETURN_IF_ERROR(Maintain(spec, file, path, full));
  ZV_RETURN_IF_ERROR(Publish());
  return app::NGYBE(run, *run.ws);
}

// Step 8: the chart of accounts (fkszam) in its area; with full maintenance
// the obsolete group ids move into the tax numbers.
Status Karban::OpenChartOfAccounts() {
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
          Message(run.screen, run.MATATJA + path);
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

// Step 9: from 2019, the banks named among the bank accounts 384-388
// (VOTP, VRAI, VKHB, VMKB), read in the chart's order.
void Karban::FindBanks() {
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

// Step 10: the ledger (fkszfo) in its area.
Status Karban::OpenLedger() {
  const TableSpec& spec = *FindTable("fkszfo");
  const std::string file = FileOf("fkszfo");
  const std::string path = YearPath(file);
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  bool converted = false;
  if (full) ZV_RETURN_IF_ERROR(CheckLayout(file, &converted));
  return Publish();
}

// Step 11: with MGI or EGYSES, the collector or unit codes (fkgyuk) in
// their area, made when missing.
Status Karban::OpenCostCodes() {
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

// Step 12: the voucher templates (fksabl) in their area, copied from the
// product's when missing.
Status Karban::OpenVoucherTemplates() {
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

// Step 13: the company constants (konst), made from fkey (and the values
// of an older settings file) in a new year, loaded into the run's
// variables; then the settings derived from them and the product's VAT
// codes (BEALLIT).
Status Karban::LoadConstants() {
  const TableSpec& spec = *FindTable("konst");
  const std::string file = FileOf("konst");
  const std::string path = YearPath(file);
  const bool created = !Exists(path);
  if (created) ZV_RETURN_IF_ERROR(CopyTemplate(YearPath("fkey"), path));
  ZV_RETURN_IF_ERROR(Open(spec.work_area, path, spec.alias, OM));
  bool converted = false;
  ZV_RETURN_IF_ERROR(CheckLayout(file, &converted));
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
          Message(run.screen, run.MATATJA + Hu("Hajtsa el!"));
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
    if (Status s = CopyFileDurably(host, kept); !s.ok()) return s.WithContext(path);
    ZV_RETURN_IF_ERROR(CopyTemplate(template_path, path));
    ZV_RETURN_IF_ERROR(Open(area, path, spec.alias, OM));
    replaced = true;
    Message(run.screen, std::string(what) + Hu(" sorai a mintából; a régi: ") +
                 Utf8ToCp852BestEffort(kept.filename().string()));
  }
  ZV_RETURN_IF_ERROR(Maintain(spec, file, path, full, /*rebuild=*/replaced));
  return Publish();
}

// Step 16: in network mode the log, packed with full maintenance.
Status Karban::PackLogInNetworkMode() {
  const std::string path = YearPath("log");
  if (run.HALO) {
    ZV_RETURN_IF_ERROR(Open(0, path, "log", OM));
    if (full) ZV_RETURN_IF_ERROR(PackIfDeleted(path).status());
    ZV_RETURN_IF_ERROR(run.ws->Close());
  }
  return Status::Ok();
}

// Step 17: the text constants (szoveg), made from fkey when missing; with
// full maintenance the texts without a code or a text go and one blank
// record stays at least; their index opened or built.  Closed again.
Status Karban::MaintainTextConstants() {
  const TableSpec& spec = *FindTable("szoveg");
  const std::string path = YearPath("szoveg");
  if (!Exists(path)) ZV_RETURN_IF_ERROR(CopyTemplate(YearPath("fkey"), path));
  ZV_RETURN_IF_ERROR(Open(0, path, spec.alias, OM));
  bool converted = false;
  ZV_RETURN_IF_ERROR(CheckLayout("szoveg", &converted));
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
  ZV_RETURN_IF_ERROR(OpenIndexes(spec, path, converted));
  // Opened per use: closed again.
  return run.ws->Close();
}

// Step 18: the log, opened in every mode; with full maintenance packed and
// its layout checked.
Status Karban::CheckLog() {
  const std::string log_path = YearPath("log");
  ZV_RETURN_IF_ERROR(Open(0, log_path, "log", OM, 8));
  if (full) {
    ZV_RETURN_IF_ERROR(PackIfDeleted(log_path).status());
    bool converted = false;
    ZV_RETURN_IF_ERROR(CheckLayout("log", &converted));
  }
  return run.ws->Close();
}

// Step 19: the previous-invoice lists of invoice corrections, from 2020.
Status Karban::CreatePreviousInvoiceList() {
  if (year < 2020) return Status::Ok();
  const std::string path = YearPath("m65e2");
  if (Exists(path)) return Status::Ok();
  ZV_ASSIGN_OR_RETURN(auto fields, Layout("m65e2", layout));
  Result<std::unique_ptr<Table>> t = Table::Create(Host(path), fields);
  if (!t.ok()) return t.status().WithContext(path);
  return (*t)->Close();
}

// Step 20: the exchange rates of the year, copied from the rates table
// when missing.
Status Karban::CopyExchangeRates() {
  const std::string common = run.HALO && !run.HENTFOK.empty() ? run.HENTFOK : run.CKOZOS;
  const std::string rates = common + "mnb" + run.MUEV + ".dbf";
  if (!Exists(rates) && Exists(common + "mnb.dbf")) ZV_RETURN_IF_ERROR(CopyTemplate(common + "mnb.dbf", rates));
  return Status::Ok();
}

}  // namespace zv::store::karban_internal
