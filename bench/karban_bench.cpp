// Maintenance benchmark: the start of a company year whose work file holds
// a busy year's voucher lines.
//
// Installs a product root and a company year, fills its work file with N
// voucher lines of the 48-field layout (and the same rows into SQLite),
// deletes every index file and times
//  - the start-up's maintenance run KARBAN(HALO=false, false, true) that finds
//    the indexes missing and rebuilds them (fkfw1 on honap+sorsz, fkfw2 on
//    sorsz, and the small tables' indexes), with its scan for deleted lines
//    and invoice numbers to repair (the best of three runs), against
//    SQLite's CREATE INDEX of the same two indexes on the same rows (once);
//  - the same start-up with the indexes present (the best of three).
// CPU seconds of this process, in this run (see voucher_lines.h).
//
//   karban_bench [rows=1000000] [directory=/tmp] [--keep | --reuse [starts=20]]
//
// The files go into directory/zv_karban_bench/.  --keep leaves them there;
// --reuse takes them from an earlier --keep run and only times `starts`
// start-ups with the indexes present, one after the other (for a profiler:
// perf record -g karban_bench 0 /tmp --reuse).
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/run.h"
#include "bench/voucher_lines.h"
#include "store/install.h"
#include "store/karban.h"
#include "vat/bevsorbe.h"

namespace zv::xbase::bench {
namespace {

namespace fs = std::filesystem;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) Die(error ? error : sql);
}

int DeleteIndexes(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".cdx") n += fs::remove(e.path()) ? 1 : 0;
  }
  return n;
}

// The run as the local start-up leaves it before maintenance (the VAT
// return's step included, as the program adds it).
void SetUp(app::Run& run, const fs::path& dir, const fs::path& year_dir) {
  run.maintenance_steps = {vat::BEVSORBE};
  run.paths.SetDrive('C', dir);
  run.paths.set_current_drive('C');
  run.MUEV = "2026";
  run.EV = "26";
  run.ELEV = "2025";
  run.EEV = "25";
  run.HO = "01";
  run.CKONYVTAR = "BENCH";
  run.company.MGI = true;
  fs::current_path(year_dir);
}

// Starts with the indexes present on the files an earlier --keep left.
int Reuse(const fs::path& dir, int starts) {
  const fs::path year_dir = dir / "KORVANT" / "REZUZUR" / "BENCH" / "2026";
  if (!fs::exists(year_dir / "fkforw26.dbf")) Die(year_dir.string() + ": no kept company year (run with --keep)");
  app::Run run;
  SetUp(run, dir, year_dir);
  Check(store::KARBAN(run, false, false, true));  // indexes there, caches warm
  Check(run.ws->CloseAll());
  Timing best{1e9, 1e9}, total;
  for (int i = 0; i < starts; ++i) {
    Stopwatch watch;
    Check(store::KARBAN(run, false, false, true));
    const Timing t = watch.Stop();
    Check(run.ws->CloseAll());
    total.wall += t.wall;
    total.cpu += t.cpu;
    if (t.cpu < best.cpu) best = t;
  }
  std::printf("karban_bench --reuse: %d starts with indexes present, %.0f MB work file\n", starts,
              static_cast<double>(fs::file_size(year_dir / "fkforw26.dbf")) / 1e6);
  std::printf("  best %8.3f s wall %8.3f s CPU; mean %8.3f s wall %8.3f s CPU\n", best.wall, best.cpu,
              total.wall / starts, total.cpu / starts);
  return 0;
}

int Main(int argc, char** argv) {
  int rows = 1000000;
  fs::path base = "/tmp";
  bool keep = false;
  int reuse = 0;  // starts to time on kept files
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keep") {
      keep = true;
    } else if (a == "--reuse") {
      reuse = i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])) ? std::stoi(argv[++i]) : 20;
    } else if (positional++ == 0) {
      rows = std::stoi(a);
    } else {
      base = a;
    }
  }
  const fs::path dir = base / "zv_karban_bench";
  if (reuse > 0) return Reuse(dir, reuse);
  fs::remove_all(dir);
  fs::create_directories(dir);

  // A product root and a company year; quantities on (the generated lines
  // carry them), business year 2026.
  store::ProductOptions product;
  product.root = dir / "KORVANT";
  product.data_dir = fs::path(ZV_SOURCE_DIR) / "data";
  Check(store::InstallProduct(product));
  store::CompanyOptions company;
  company.root = product.root;
  company.CEGNEV = "Bench Kft.";
  company.KONYVTAR = "BENCH";
  company.year = 2026;
  auto installed = store::InstallCompany(company);
  if (!installed.ok()) Die(installed.status().ToString());
  const fs::path year_dir = installed->year_dir;
  const fs::path work = year_dir / "fkforw26.dbf";
  fs::remove(work);
  const Timing append = AppendEngine(work, rows);
  const fs::path sql = dir / "fkforw.sqlite";
  const Timing append_sql = AppendSqlite(sql, rows);

  app::Run run;
  SetUp(run, dir, year_dir);

  // The start after the indexes went (an unclean end in local mode); the
  // best of three, as the start below.
  const Timing rebuild = Best(3, [&] {
    DeleteIndexes(year_dir);
    Stopwatch watch;
    Check(store::KARBAN(run, false, false, true));
    const Timing t = watch.Stop();
    Check(run.ws->CloseAll());
    return t;
  });
  const uint64_t fkfw1 = fs::file_size(year_dir / "fkfw1.cdx");
  const uint64_t fkfw2 = fs::file_size(year_dir / "fkfw2.cdx");

  // The start with every index there (the best of three).
  const Timing start = Best(3, [&] {
    Stopwatch watch;
    Check(store::KARBAN(run, false, false, true));
    const Timing t = watch.Stop();
    Check(run.ws->CloseAll());
    return t;
  });

  // SQLite: the same two indexes on the same rows.
  sqlite3* db = nullptr;
  if (sqlite3_open(sql.c_str(), &db) != SQLITE_OK) Die("sqlite open");
  Stopwatch sql_watch;
  Exec(db, "CREATE INDEX fkfw1 ON fkforw(HONAP, SORSZ)");
  Exec(db, "CREATE INDEX fkfw2 ON fkforw(SORSZ)");
  const Timing sql_build = sql_watch.Stop();
  sqlite3_close(db);

  std::printf("karban_bench: %d work-file lines (%.0f MB), fkfw1.cdx %.1f MB, fkfw2.cdx %.1f MB\n", rows,
              static_cast<double>(fs::file_size(work)) / 1e6, static_cast<double>(fkfw1) / 1e6,
              static_cast<double>(fkfw2) / 1e6);
  auto row = [](const char* what, Timing t) { std::printf("  %-52s %8.3f s wall %8.3f s CPU\n", what, t.wall, t.cpu); };
  row("append (engine), for reference", append);
  row("append (SQLite, one transaction), for reference", append_sql);
  row("start-up, every index missing: KARBAN", rebuild);
  row("SQLite CREATE INDEX (honap, sorsz) and (sorsz)", sql_build);
  row("start-up, indexes present: KARBAN", start);
  std::printf("  rebuild / SQLite = %.2f (goal <= 0.5)\n", rebuild.cpu / sql_build.cpu);
  std::printf("  start with indexes / rebuild = %.3f in wall time, %.3f in CPU time (goal < 0.05)\n",
              start.wall / rebuild.wall, start.cpu / rebuild.cpu);
  fs::current_path(base);
  if (!keep) fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace zv::xbase::bench

int main(int argc, char** argv) { return zv::xbase::bench::Main(argc, argv); }
