// The trial balance's exports: "fk" + yymmdd + ".txt" (tab-separated text
// of the detail accounts) and ".xls" (a dBASE table of the balances), and
// the removal of the earlier exports this program wrote.
//
// The earlier exports are found by name in the company directory's
// "fkexport.lst" (a line per file written: name, size, modification time),
// never by a pattern: a file of the user's whose name happens to begin
// with "fk" is not one of them, nor one that was changed since it was
// written, and nothing outside the company directory is touched.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "reports/kivonat_internal.h"
#include "util/cp852.h"
#include "util/durable_file.h"
#include "util/os_file.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using xbase::FieldDef;
using xbase::Type;
using xbase::Value;

constexpr const char* kListName = "fkexport.lst";

// A record of the export table.
struct ExportRecord {
  std::string FOKSZAM, FOKNEV, FOKNEV2, FKTIP;
  Decimal NYTART, NYKOV, HALMTART, HALMKOV;
  Decimal BAZITART = Decimal::FromUnits(0, 2), BAZIKOV = Decimal::FromUnits(0, 2);
  bool detail() const { return AllTrim(FKTIP).empty(); }
};

// ALCSO: the trimmed account number filled with "Q" to 8 characters, so
// that a summary account follows its detail accounts.
std::string ALCSO(std::string_view fokszam) { return PadRight(AllTrim(fokszam), 8, 'Q'); }

// The records of the export: summary accounts summed over the detail
// accounts that follow them with their number as a prefix, accounts
// without cumulative figures left out, the balance split.
std::vector<ExportRecord> ExportRecords(const std::vector<BasisAccount>& chart) {
  std::vector<ExportRecord> all;
  all.reserve(chart.size());
  for (const BasisAccount& a : chart) {
    ExportRecord r;
    r.FOKSZAM = a.FOKSZAM;
    r.FOKNEV = a.FOKNEV;
    r.FOKNEV2 = a.FOKNEV2;
    r.FKTIP = a.FKTIP;
    r.NYTART = a.NYTART;
    r.NYKOV = a.NYKOV;
    r.HALMTART = a.HALMTART;
    r.HALMKOV = a.HALMKOV;
    all.push_back(std::move(r));
  }
  for (size_t i = 0; i < all.size(); ++i) {
    if (AllTrim(all[i].FKTIP) != "O") continue;
    const std::string prefix = AllTrim(all[i].FOKSZAM);
    ExportRecord& sum = all[i];
    sum.NYTART = sum.NYKOV = sum.HALMTART = sum.HALMKOV = Decimal::FromUnits(0, 2);
    for (size_t j = i + 1; j < all.size() && StartsWith(all[j].FOKSZAM, prefix); ++j) {
      if (!all[j].detail()) continue;
      sum.NYTART += all[j].NYTART;
      sum.NYKOV += all[j].NYKOV;
      sum.HALMTART += all[j].HALMTART;
      sum.HALMKOV += all[j].HALMKOV;
    }
  }
  std::vector<ExportRecord> kept;
  for (ExportRecord& r : all) {
    if ((r.HALMTART + r.HALMKOV).IsZero()) continue;
    const Decimal balance = r.HALMTART - r.HALMKOV;
    if (balance.Sign() >= 0) {
      r.BAZITART = balance;
    } else {
      r.BAZIKOV = -balance;
    }
    kept.push_back(std::move(r));
  }
  return kept;
}

std::string WholeForints(const Decimal& d) { return d.ToString(0); }

std::string TextExport(const std::vector<ExportRecord>& records) {
  std::string text;
  for (const ExportRecord& r : records) {
    if (!r.detail() || (r.HALMTART.IsZero() && r.HALMKOV.IsZero())) continue;
    text += AllTrim(r.FOKSZAM) + "\t" + AllTrim(r.FOKNEV) + "\t" + WholeForints(r.HALMTART) + "\t" +
            WholeForints(r.HALMKOV) + "\r\n";
  }
  return text;
}

Status WriteTable(const fs::path& place, std::vector<ExportRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const ExportRecord& a, const ExportRecord& b) { return ALCSO(a.FOKSZAM) < ALCSO(b.FOKSZAM); });
  const std::vector<FieldDef> fields = {
      {"FOKSZAM", Type::kChar, 8, 0},      {"FOKNEV", Type::kChar, 50, 0},     {"FOKNEV2", Type::kChar, 50, 0},
      {"FKTIP", Type::kChar, 1, 0},        {"NYTART", Type::kNumeric, 14, 2},  {"NYKOV", Type::kNumeric, 14, 2},
      {"HALMTART", Type::kNumeric, 14, 2}, {"HALMKOV", Type::kNumeric, 14, 2}, {"BAZITART", Type::kNumeric, 14, 2},
      {"BAZIKOV", Type::kNumeric, 14, 2},
  };
  return ReplaceFile(place, [&](const fs::path& beside) -> Status {
    ZV_ASSIGN_OR_RETURN(std::unique_ptr<xbase::Table> t, xbase::Table::Create(beside, fields));
    for (const ExportRecord& r : records) {
      ZV_RETURN_IF_ERROR(t->Append());
      ZV_RETURN_IF_ERROR(t->Put(0, Value(r.FOKSZAM)));
      ZV_RETURN_IF_ERROR(t->Put(1, Value(r.FOKNEV)));
      ZV_RETURN_IF_ERROR(t->Put(2, Value(r.FOKNEV2)));
      ZV_RETURN_IF_ERROR(t->Put(3, Value(r.FKTIP)));
      const Decimal* figures[6] = {&r.NYTART, &r.NYKOV, &r.HALMTART, &r.HALMKOV, &r.BAZITART, &r.BAZIKOV};
      for (int i = 0; i < 6; ++i) ZV_RETURN_IF_ERROR(t->Put(4 + i, Value(*figures[i])));
    }
    ZV_RETURN_IF_ERROR(t->Sync());
    return t->Close();
  });
}

// An export this program wrote, as the list keeps it.
struct Written {
  std::string name;
  uintmax_t size = 0;
  int64_t time = 0;  // modification time, nanoseconds
};

// Only names an export can have: "fk" + six digits + ".txt" or ".xls".
bool ExportName(std::string_view name) {
  if (name.size() != 12 || name.substr(0, 2) != "fk" || (name.substr(8) != ".txt" && name.substr(8) != ".xls")) {
    return false;
  }
  return std::all_of(name.begin() + 2, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Written> Stat(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  const fs::path p = dir / name;
  if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
  Written w;
  w.name = name;
  w.size = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  w.time = static_cast<int64_t>(t.time_since_epoch().count());
  return w;
}

std::vector<Written> ReadList(const fs::path& list) {
  std::vector<Written> out;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Written w;
    if (fields >> w.name >> w.size >> w.time && ExportName(w.name)) out.push_back(w);
  }
  return out;
}

}  // namespace

Status WriteKivonatExports(const KivonatSettings& settings, const std::vector<BasisAccount>& chart,
                           KivonatOutcome& outcome) {
  const fs::path& dir = settings.company_dir;
  const std::vector<ExportRecord> records = ExportRecords(chart);
  const std::string text_name = KivonatExportName(settings.report.KDATE, ".txt");
  const std::string table_name = KivonatExportName(settings.report.KDATE, ".xls");
  ZV_RETURN_IF_ERROR(WriteFileDurably(dir / text_name, TextExport(records)));
  outcome.text_export = dir / text_name;
  ZV_RETURN_IF_ERROR(WriteTable(dir / table_name, records));
  outcome.table_export = dir / table_name;

  // The earlier exports, when they are still as they were written.
  const fs::path list = dir / kListName;
  for (const Written& old : ReadList(list)) {
    if (old.name == text_name || old.name == table_name) continue;
    const std::optional<Written> now = Stat(dir, old.name);
    if (!now || now->size != old.size || now->time != old.time) continue;
    if (RemovePath(dir / old.name).ok()) outcome.removed.push_back(dir / old.name);
  }
  std::string kept;
  for (const std::string& name : {text_name, table_name}) {
    if (const std::optional<Written> w = Stat(dir, name)) {
      kept += w->name + " " + std::to_string(w->size) + " " + std::to_string(w->time) + "\n";
    }
  }
  return WriteFileDurably(list, kept);
}

}  // namespace zv::reports
