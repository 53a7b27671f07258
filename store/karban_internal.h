// The maintenance of a company year (KARBAN), shared by its source files:
// the context of one run and its steps (struct Karban: the helpers every
// step uses and the driver in karban.cpp, the steps in karban_steps.cpp,
// the passes over the voucher lines in karban_lines.cpp) and the line
// scan.  Not for other users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "store/catalog.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/status.h"
#include "xbase/netuse.h"
#include "xbase/table.h"

namespace zv::store::karban_internal {

namespace fs = std::filesystem;
using app::Run;
using xbase::Table;
using xbase::Value;
using xbase::WorkArea;

// Whether a field's bytes are all blanks (empty fields are): a plain loop,
// which stops at the first byte of a filled field.
inline bool Blank(std::string_view s) {
  for (const char c : s) {
    if (c != ' ') return false;
  }
  return true;
}

// Whether a table holds a deleted record: a forward scan of the raw
// records that stops at the first one.
Result<bool> AnyDeleted(Table& t);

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

// The pass over a whole table of voucher lines (in parallel parts when it
// is large: SetLineScanPart).
Result<LineScan> ScanLines(Table& t);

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
  fs::path Host(const std::string& program_path) const;
  bool Exists(const std::string& program_path) const;
  // A company-year table's program path: HKOZ + name + ".dbf".
  std::string YearPath(std::string_view name) const { return run.HKOZ + std::string(name) + ".dbf"; }
  std::string FileOf(std::string_view key) const { return FileName(*FindTable(key), names); }

  // kSharing with "Más matatja!  " + path + `tail`.
  Status NotOpened(const std::string& path, std::string_view tail = {}) const;

  // Opens `path` in area `area` (0: a free one) under `alias`, shared or
  // exclusive.  When it does not open, the status says why with the
  // message for the user (app/open_failure.h): kSharing "Más matatja!  " +
  // path + `tail`, kNotFound "Hiányzik a file: " + path, ...
  Status Open(int area, const std::string& path, std::string_view alias, bool shared, int attempts = 5,
              std::string_view tail = {});

  // The layout check of the table open in the selected area.
  Status CheckLayout(std::string_view file, bool* converted);

  // Packs the selected table (its indexes closed first); the message on the
  // bottom row while it runs.  A shared table is left for an exclusive run.
  // True when it was packed.
  Result<bool> Pack(const std::string& path, bool say);

  // Packs the selected table when it holds a deleted record; true when it
  // was packed.
  Result<bool> PackIfDeleted(const std::string& path);

  // What the tables of the run share after opening: with full maintenance
  // (or `check`) the layout check, with full maintenance the packing, then
  // the indexes, built again when the layout was converted, the records
  // were packed or `rebuild`.
  Status Maintain(const TableSpec& spec, const std::string& file, const std::string& path, bool check,
                  bool rebuild = false);

  // Opens the index files of the selected area's table; rebuilds all of
  // them when one is missing or damaged, or when `rebuild`.  Orders are
  // numbered as the catalogue numbers them; the first becomes active.
  Status OpenIndexes(const TableSpec& spec, const std::string& path, bool rebuild);

  // BOXINDEX where the catalogue names a progress caption.
  Status BuildIndex(WorkArea& area, const IndexSpec& idx, const fs::path& cdx);

  // Declares the selected table's record image (PUBI).
  Status Publish();

  // Step 4: the lines a scan found (ScanLines) with an invoice kind and
  // exactly one of the short and long invoice numbers get the other, each
  // under a record lock.  Nothing is read when there is nothing to repair.
  Status RepairInvoiceNumbers(const std::string& path, const std::vector<uint32_t>& lines);

  // Copies a template file (no shell).
  Status CopyTemplate(const std::string& from, const std::string& to);

  // The steps, in the order KARBAN takes them (the numbers of the
  // maintenance's description).
  Status ConvertSiblingTransfers();  // 2
  Status OpenWorkFile();             // 3-5
  Status CheckPostedLines();         // 6
  Status OpenJournals();             // 7
  Status OpenChartOfAccounts();      // 8
  void FindBanks();                  // 9
  Status OpenLedger();               // 10
  Status OpenCostCodes();            // 11
  Status OpenVoucherTemplates();     // 12
  Status LoadConstants();            // 13
  // 14 and 15: the balance-sheet and the profit-and-loss rows.
  Status StatementRows(std::string_view key, int area, std::string_view template_type, std::string_view what);
  Status PackLogInNetworkMode();     // 16
  Status MaintainTextConstants();    // 17
  Status CheckLog();                 // 18
  Status CreatePreviousInvoiceList();  // 19
  Status CopyExchangeRates();        // 20
};

}  // namespace zv::store::karban_internal
