// The browse of the posted lines with an account filter against a raw read
// of the same file, and `--batch lines`' core against SQLite's unindexed
// query on the same rows:
//
//   raw read      one pass over fkforg reading FOKSZAM and ELLENSZLA
//   first screen  the filter's matches found and the grid drawn
//   last screen   the same, then Ctrl+PgDn
//   all pages     the same, then PgDn through every match
//   F1 BIZSZAM    F1 on a voucher number field holding "1234", answered
//                 "Könyvelt": the posted lines opened, those of the vouchers
//                 beginning with it found and their last screen drawn
//   lines         `--batch lines`' CSV of the matches (entry::LinesCsv)
//   SQLite        SELECT * ... WHERE fokszam LIKE 'P%' OR ellenszla LIKE 'P%',
//                 every column of every row read
//
// Usage: browse_bench [LINES] (default 1,000,000).  Not a test: it prints
// CPU seconds and ratios, and never fails the build.
#include <sqlite3.h>

#include <cmath>
#include <map>

#include "app/run.h"
#include "app/table_grid.h"
#include "app/value_lists.h"
#include "bench/voucher_lines.h"
#include "entry/help.h"
#include "entry/line_browse.h"
#include "term/headless.h"
#include "ui/browse.h"
#include "ui/form.h"
#include "xbase/scan.h"
#include "xbase/workarea.h"

namespace zv::xbase::bench {
namespace {

namespace fs = std::filesystem;

// The two-digit prefix whose lines (on either side) come closest to 1%.
std::string OnePercentPrefix(Table& table, double* share) {
  const int fok = table.FieldIndex("FOKSZAM"), ell = table.FieldIndex("ELLENSZLA");
  std::map<std::string, uint64_t> hits;
  uint64_t seen = 0;
  RecordScanner scan(table, 1, 200000);
  while (scan.Next()) {
    ++seen;
    const std::string a(scan.Raw(fok).substr(0, 2)), b(scan.Raw(ell).substr(0, 2));
    ++hits[a];
    if (b != a) ++hits[b];
  }
  std::string best;
  double best_share = 1;
  for (const auto& [prefix, n] : hits) {
    const double s = static_cast<double>(n) / static_cast<double>(seen);
    if (std::fabs(s - 0.01) < std::fabs(best_share - 0.01)) best_share = s, best = prefix;
  }
  *share = best_share;
  return best;
}

Timing Browse(WorkArea& area, const entry::LineFilter& filter, HeadlessBackend* backend, const std::string& keys,
              size_t* matches) {
  Stopwatch watch;
  Result<std::vector<uint32_t>> shown = entry::LinesShown(area, filter);
  if (!shown.ok()) Die(shown.status().ToString());
  *matches = shown->size();
  app::MatchRows rows(area, std::move(*shown));
  app::TableColumns columns = app::ColumnsOf(area);
  BrowseGrid grid(rows, columns.columns, {4, 1, 22, 78});
  auto parsed = ParseKeys(keys);
  if (!parsed.ok()) Die("keys");
  backend->Feed(*parsed);
  grid.Run();
  return watch.Stop();
}

// F1 on the voucher number `value` of a form, answered "Könyvelt", on the
// posted lines fkforg26.dbf of `dir`: from the key to the browse's first
// screen, where Enter takes the line it opens on (the last one), which must
// be `last`.
Timing HelpOnVoucherNumber(const fs::path& dir, HeadlessBackend* backend, const std::string& value,
                           const std::string& last) {
  app::Run run;
  run.paths.SetDrive('X', dir);
  run.HKOZ = "X:\\";
  run.EV = "26";
  run.MUEV = "2026";
  app::TOMBOK(run);
  entry::BindHelpKeys(run);
  std::string bizszam = value;
  Form form;
  form.Text(4, 15, "XBIZSZAM", &bizszam);
  auto keys = ParseKeys("F1 Left Enter Enter");
  if (!keys.ok()) Die("keys");
  backend->Feed(*keys);
  Stopwatch watch;
  form.Read();
  const Timing t = watch.Stop();
  if (bizszam != last) Die("F1 took \"" + bizszam + "\", not the last line \"" + last + "\"");
  run.ws->CloseAll().IgnoreError();
  return t;
}

}  // namespace
}  // namespace zv::xbase::bench

int main(int argc, char** argv) {
  using namespace zv;
  using namespace zv::xbase;
  using namespace zv::xbase::bench;
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const fs::path dir = fs::temp_directory_path() / ("browse_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path table_path = dir / "fkforg26.dbf", sqlite_path = dir / "lines.sqlite";
  std::printf("browse_bench: %d posted lines\n", rows);
  AppendEngine(table_path, rows);
  AppendSqlite(sqlite_path, rows);

  HeadlessBackend* backend = InstallHeadlessConsole();
  Workspace ws;
  Check(ws.Select(1));
  Check(ws.Use(table_path, "fkforg", {.exclusive = true}));
  WorkArea& area = ws.Current();
  Table& table = *area.table();
  double share = 0;
  const std::string prefix = OnePercentPrefix(table, &share);
  entry::LineFilter filter;
  filter.account = prefix;
  std::printf("account filter \"%s\": %.2f%% of the lines\n", prefix.c_str(), share * 100);

  const int fok = table.FieldIndex("FOKSZAM"), ell = table.FieldIndex("ELLENSZLA");
  uint64_t sink = 0;
  const Timing raw = Best(3, [&] {
    Stopwatch watch;
    RecordScanner scan(table);
    while (scan.Next()) sink += static_cast<uint8_t>(scan.Raw(fok)[0]) + static_cast<uint8_t>(scan.Raw(ell)[0]);
    return watch.Stop();
  });
  size_t matches = 0;
  const Timing first = Best(3, [&] { return Browse(area, filter, backend, "Esc", &matches); });
  const Timing last = Best(3, [&] { return Browse(area, filter, backend, "Ctrl+PgDn Esc", &matches); });
  const int pages = static_cast<int>(matches / 19) + 1;
  const Timing all = Best(3, [&] { return Browse(area, filter, backend, "PgDn*" + std::to_string(pages) + " Esc", &matches); });

  size_t csv_bytes = 0;
  const Timing lines = Best(3, [&] {
    Stopwatch watch;
    Result<std::vector<std::string>> csv = entry::LinesCsv(table, filter, /*work_file_order=*/false);
    if (!csv.ok()) Die(csv.status().ToString());
    csv_bytes = 0;
    for (const std::string& piece : *csv) csv_bytes += piece.size();
    return watch.Stop();
  });

  size_t sqlite_rows = 0;
  const Timing sql = Best(3, [&] {
    Stopwatch watch;
    sqlite3* db = nullptr;
    if (sqlite3_open(sqlite_path.c_str(), &db) != SQLITE_OK) Die("sqlite open");
    const std::string q = "SELECT * FROM fkforw WHERE fokszam LIKE '" + prefix + "%' OR ellenszla LIKE '" + prefix + "%'";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db));
    sqlite_rows = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++sqlite_rows;
      for (int c = 0; c < n; ++c) sink += static_cast<uint64_t>(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) != nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return watch.Stop();
  });

  // F1 needs the posted lines shared: the benchmark's own exclusive open
  // goes first.
  const std::string voucher = "1234  ";
  const int biz = table.FieldIndex("BIZSZAM");
  size_t voucher_lines = 0;
  {
    RecordScanner scan(table);
    while (scan.Next()) voucher_lines += scan.Raw(biz).substr(0, 4) == "1234";
  }
  ws.CloseAll().IgnoreError();
  const Timing help = Best(3, [&] { return HelpOnVoucherNumber(dir, backend, voucher, "123499"); });

  std::printf("matches: %zu (SQLite: %zu), pages: %d, CSV %zu bytes\n", matches, sqlite_rows, pages, csv_bytes);
  std::printf("F1 on BIZSZAM \"1234\": %zu lines\n", voucher_lines);
  std::printf("%-14s %10s %10s %8s\n", "workload", "cpu s", "wall s", "ratio");
  auto row = [&](const char* name, Timing t, double base, const char* of) {
    std::printf("%-14s %10.3f %10.3f %7.2fx %s\n", name, t.cpu, t.wall, t.cpu / base, of);
  };
  row("raw read", raw, raw.cpu, "of the raw read");
  row("first screen", first, raw.cpu, "of the raw read (goal 2x)");
  row("last screen", last, raw.cpu, "of the raw read (goal 2x)");
  row("all pages", all, raw.cpu, "of the raw read (goal 3x)");
  row("F1 BIZSZAM", help, raw.cpu, "of the raw read (goal 2x)");
  row("lines (CSV)", lines, lines.cpu, "");
  row("SQLite", sql, lines.cpu, "of lines (goal 5x)");
  std::printf("(%llu)\n", static_cast<unsigned long long>(sink % 10));
  fs::remove_all(dir);
  return 0;
}
