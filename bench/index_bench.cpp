// Index benchmark: the two indexes of the work file of a busy year.
//
// Writes N voucher lines of the 48-field work-file layout into a table and
// the same rows into SQLite, then
//  - builds fkfw1 (key honap+sorsz) and the account index (key fokszam, a
//    C 8 field) through WorkArea::CreateIndex, against SQLite's CREATE INDEX
//    on the same columns;
//  - seeks N random existing keys in each (WorkArea::Seek, exact, then the
//    record's ERTEK), against SQLite point lookups of the same keys through a
//    prepared statement that fetches the same record's ERTEK.
// All in this run, so the figures are ratios against a peer on the same
// machine at the same time (CPU seconds; see voucher_lines.h).
//
//   index_bench [rows=1000000] [directory=/tmp] [--keep | --reuse | --] [--sqlite-defaults]
//
// SQLite gets a 64 MB page cache and memory-mapped reads (its fastest
// set-up for this work) unless --sqlite-defaults is given.
//
// The files go into directory/zv_index_bench/.
//
// --keep leaves the files behind; --reuse works on files a --keep run left.
#include <sqlite3.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/voucher_lines.h"
#include "xbase/scan.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::xbase::bench {
namespace {

struct Keys {
  std::vector<Value> engine;                  // what WorkArea::Seek gets
  std::vector<std::string> first, second;     // the SQL parameters (second empty for one column)
};

// `count` keys of records picked at random (so every seek finds a record).
void PickKeys(const std::filesystem::path& dbf, size_t count, Keys* fkfw1, Keys* account) {
  auto t = Table::Open(dbf, {.read_only = true});
  if (!t.ok()) Die(t.status().ToString());
  const int honap = (*t)->FieldIndex("HONAP"), sorsz = (*t)->FieldIndex("SORSZ"), fok = (*t)->FieldIndex("FOKSZAM");
  std::vector<std::string> h, s, f;
  RecordScanner scan(**t);
  while (scan.Next()) {
    h.emplace_back(scan.Raw(honap));
    s.emplace_back(scan.Raw(sorsz));
    f.emplace_back(scan.Raw(fok));
  }
  Check(scan.status());
  if (h.empty()) Die("no records");
  uint64_t state = 42;
  for (size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t r = (state >> 20) % h.size();
    fkfw1->engine.emplace_back(h[r] + s[r]);
    fkfw1->first.push_back(h[r]);
    fkfw1->second.push_back(s[r]);
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t a = (state >> 20) % h.size();
    account->engine.emplace_back(f[a]);
    account->first.push_back(f[a]);
  }
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string what = err ? err : "?";
    sqlite3_free(err);
    Die(sql + ": " + what);
  }
}

// SQLite set up for reading fast unless asked for its defaults: a 64 MB page
// cache and the file memory-mapped, as one would tune it for this workload
// (the lookups also run inside one read transaction, in every set-up).
bool sqlite_defaults = false;

sqlite3* OpenSqlite(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die("sqlite open " + path.string());
  if (!sqlite_defaults) {
    Exec(db, "PRAGMA cache_size = -65536");
    Exec(db, "PRAGMA mmap_size = 2147483648");
  }
  return db;
}

Timing BuildEngine(const std::filesystem::path& dbf, const std::filesystem::path& cdx, const std::string& key) {
  Workspace ws;
  Check(ws.Use(dbf, "FKFORW", {.exclusive = true}));
  Stopwatch watch;
  IndexDef def;
  def.key = key;
  auto n = ws.Current().CreateIndex(cdx, def);
  if (!n.ok()) Die(n.status().ToString());
  const Timing t = watch.Stop();
  Check(ws.CloseAll());
  return t;
}

Timing BuildSqlite(const std::filesystem::path& sql, const std::string& name, const std::string& columns) {
  sqlite3* db = OpenSqlite(sql);
  Exec(db, "DROP INDEX IF EXISTS " + name);
  Stopwatch watch;
  Exec(db, "CREATE INDEX " + name + " ON fkforw(" + columns + ")");
  const Timing t = watch.Stop();
  sqlite3_close(db);
  return t;
}

// Seeks every key with the index files open in a work area; sums the record
// numbers and ERTEK of what it finds, for comparison with SQLite.
Timing SeekEngine(const std::filesystem::path& dbf, const std::vector<std::filesystem::path>& cdx, int order,
                  const Keys& keys, bool shared, int64_t* checksum) {
  Workspace ws;
  Check(ws.Use(dbf, "FKFORW", {.exclusive = !shared}));
  WorkArea& area = ws.Current();
  for (const auto& c : cdx) {
    auto n = area.OpenIndex(c);
    if (!n.ok()) Die(n.status().ToString());
  }
  Check(area.SetOrder(order));
  const int ertek = area.table()->FieldIndex("ERTEK");
  int64_t sum = 0;
  Stopwatch watch;
  for (const Value& key : keys.engine) {
    auto found = area.Seek(key, /*exact=*/true);
    if (!found.ok()) Die(found.status().ToString());
    if (!*found) Die("key not found: " + key.str());
    auto amount = area.table()->Get(ertek);
    if (!amount.ok()) Die(amount.status().ToString());
    sum += static_cast<int64_t>(area.recno()) + amount->num().units();
  }
  const Timing t = watch.Stop();
  Check(ws.CloseAll());
  *checksum = sum;
  return t;
}

Timing SeekSqlite(const std::filesystem::path& sql, const std::string& where, const Keys& keys, int64_t* checksum) {
  sqlite3* db = OpenSqlite(sql);
  sqlite3_stmt* st = nullptr;
  const std::string query = "SELECT rowid, ERTEK FROM fkforw WHERE " + where + " ORDER BY rowid LIMIT 1";
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db));
  int64_t sum = 0;
  Stopwatch watch;
  // One read transaction around the lookups: SQLite takes its file lock and
  // checks for a hot journal once, not once per statement.
  Exec(db, "BEGIN");
  for (size_t i = 0; i < keys.first.size(); ++i) {
    sqlite3_bind_text(st, 1, keys.first[i].data(), static_cast<int>(keys.first[i].size()), SQLITE_STATIC);
    if (!keys.second.empty()) {
      sqlite3_bind_text(st, 2, keys.second[i].data(), static_cast<int>(keys.second[i].size()), SQLITE_STATIC);
    }
    if (sqlite3_step(st) != SQLITE_ROW) Die("SQLite found no row for key " + keys.first[i]);
    sum += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1);
    sqlite3_reset(st);
  }
  Exec(db, "COMMIT");
  const Timing t = watch.Stop();
  sqlite3_finalize(st);
  sqlite3_close(db);
  *checksum = sum;
  return t;
}

// Runs one workload, telling stderr what it does (a run takes minutes).
template <typename F>
Timing Phase(const char* what, int runs, F f) {
  std::fprintf(stderr, "%s...\n", what);
  const Timing t = Best(runs, f);
  std::fprintf(stderr, "  %.3f s CPU\n", t.cpu);
  return t;
}

int Main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::filesystem::path dir = std::filesystem::path(argc > 2 ? argv[2] : "/tmp") / "zv_index_bench";
  const std::string mode = argc > 3 ? argv[3] : "";
  sqlite_defaults = argc > 4 && std::string(argv[4]) == "--sqlite-defaults";
  std::filesystem::create_directories(dir);
  const auto dbf = dir / "fkforw.dbf";
  const auto sql = dir / "fkforw.sqlite";
  const auto fkfw1 = dir / "fkfw1.cdx";
  const auto fkszla = dir / "fkszla.cdx";

  std::printf("%d voucher lines of %zu fields in %s; SQLite %s\n", rows, kFkforw.size(), dir.c_str(),
              sqlite_defaults ? "with its default settings" : "with a 64 MB page cache and memory-mapped reads");
  if (mode != "--reuse") {
    AppendEngine(dbf, rows);
    AppendSqlite(sql, rows);
  }
  Keys keys1, keys2;
  PickKeys(dbf, static_cast<size_t>(rows), &keys1, &keys2);

  // Each workload the better of two runs (the machine may be shared).
  const Timing build1 = Phase("build fkfw1, engine", 2, [&] { return BuildEngine(dbf, fkfw1, "honap+sorsz"); });
  const Timing build1_sql = Phase("build fkfw1, SQLite", 2, [&] { return BuildSqlite(sql, "fkfw1", "HONAP, SORSZ"); });
  const Timing build2 = Phase("build account index, engine", 2, [&] { return BuildEngine(dbf, fkszla, "fokszam"); });
  const Timing build2_sql = Phase("build account index, SQLite", 2, [&] { return BuildSqlite(sql, "fkszla", "FOKSZAM"); });

  int64_t c_engine1 = 0, c_sql1 = 0, c_engine2 = 0, c_sql2 = 0, c_shared = 0;
  const std::vector<std::filesystem::path> both = {fkfw1, fkszla};
  const Timing seek1 = Phase("seek fkfw1, engine", 2, [&] { return SeekEngine(dbf, both, 1, keys1, false, &c_engine1); });
  const Timing seek1_sql = Phase("seek fkfw1, SQLite", 2, [&] { return SeekSqlite(sql, "HONAP = ?1 AND SORSZ = ?2", keys1, &c_sql1); });
  const Timing seek2 = Phase("seek account, engine", 2, [&] { return SeekEngine(dbf, both, 2, keys2, false, &c_engine2); });
  const Timing seek2_sql = Phase("seek account, SQLite", 2, [&] { return SeekSqlite(sql, "FOKSZAM = ?1", keys2, &c_sql2); });
  const Timing seek1_shared = Phase("seek fkfw1, engine, shared", 1, [&] { return SeekEngine(dbf, both, 1, keys1, true, &c_shared); });

  const bool agree = c_engine1 == c_sql1 && c_engine2 == c_sql2 && c_shared == c_engine1;
  std::printf("table file %.0f MB, SQLite file with indexes %.0f MB; fkfw1.cdx %.1f MB, account index %.1f MB; "
              "%zu seeks each; engine and SQLite find the same records: %s\n",
              static_cast<double>(std::filesystem::file_size(dbf)) / 1e6,
              static_cast<double>(std::filesystem::file_size(sql)) / 1e6,
              static_cast<double>(std::filesystem::file_size(fkfw1)) / 1e6,
              static_cast<double>(std::filesystem::file_size(fkszla)) / 1e6, keys1.engine.size(),
              agree ? "yes" : "NO");
  auto row = [](const char* what, Timing t) { std::printf("  %-40s %8.3f s wall %8.3f s CPU\n", what, t.wall, t.cpu); };
  row("build fkfw1 (honap+sorsz): engine", build1);
  row("build fkfw1: SQLite CREATE INDEX", build1_sql);
  row("build account index (fokszam): engine", build2);
  row("build account index: SQLite CREATE INDEX", build2_sql);
  row("seek fkfw1: engine, exclusive", seek1);
  row("seek fkfw1: engine, shared", seek1_shared);
  row("seek fkfw1: SQLite", seek1_sql);
  row("seek account: engine, exclusive", seek2);
  row("seek account: SQLite", seek2_sql);
  const double n = static_cast<double>(keys1.engine.size());
  std::printf("per seek (CPU): fkfw1 %.2f us engine, %.2f us shared, %.2f us SQLite; account %.2f us engine, %.2f us SQLite\n",
              seek1.cpu / n * 1e6, seek1_shared.cpu / n * 1e6, seek1_sql.cpu / n * 1e6, seek2.cpu / n * 1e6,
              seek2_sql.cpu / n * 1e6);
  std::printf("ratios (CPU, engine/SQLite): build fkfw1 %.2f  build account %.2f  (goal <= 0.50)   "
              "seek fkfw1 %.2f  seek account %.2f  (goal <= 1.00)\n",
              build1.cpu / build1_sql.cpu, build2.cpu / build2_sql.cpu, seek1.cpu / seek1_sql.cpu,
              seek2.cpu / seek2_sql.cpu);
  if (mode.empty() || mode == "--") {
    std::filesystem::remove_all(dir);
  }
  return agree ? 0 : 1;
}

}  // namespace
}  // namespace zv::xbase::bench

int main(int argc, char** argv) { return zv::xbase::bench::Main(argc, argv); }
