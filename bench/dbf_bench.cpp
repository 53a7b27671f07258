// Table engine benchmark: the work file of a busy year.
//
// Appends N voucher lines of the 48-field work-file layout, then scans them
// summing ERTEK per FOKSZAM.  The same rows go into SQLite (one transaction)
// and are scanned from there, and the table file is read raw (bytes only, and
// bytes plus a hand-written parse of the two fields), all in this run, so
// the figures are ratios against peers on the same machine at the same time.
//
//   dbf_bench [rows=1000000] [directory=/tmp] [--keep | --scan-only]
//
// --keep leaves the two files behind; --scan-only scans files a --keep run
// left (for profiling the scan alone).
#include <fcntl.h>
#include <time.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::xbase {
namespace {

using Clock = std::chrono::steady_clock;

// fkforw, with quantities (MGI) and the template name (from 2016).
const std::vector<FieldDef> kFkforw = {
    {"SORSZ", Type::kChar, 5},       {"HONAP", Type::kChar, 2},       {"BIZSZAM", Type::kChar, 6},
    {"JELL", Type::kChar, 1},        {"FOKSZAM", Type::kChar, 8},     {"ELLENSZLA", Type::kChar, 8},
    {"KTGNEM", Type::kChar, 8},      {"VON", Type::kChar, 1},         {"ERTEK", Type::kNumeric, 14, 2},
    {"SZOVEG", Type::kChar, 30},     {"HOSSZUSZ", Type::kChar, 24},   {"SZAMSZ", Type::kChar, 6},
    {"DATUM", Type::kDate, 8},       {"EGYSEG", Type::kChar, 8},      {"BANKKISZ", Type::kChar, 4},
    {"GYUK", Type::kChar, 3},        {"MENNYI", Type::kNumeric, 11, 3}, {"MGME", Type::kNumeric, 7, 0},
    {"SZT", Type::kChar, 2},         {"AFAKULCS", Type::kChar, 2},    {"ALAD", Type::kChar, 3},
    {"BSE", Type::kChar, 3},         {"BSM", Type::kChar, 3},         {"PFE", Type::kChar, 1},
    {"AFAHO", Type::kChar, 2},       {"VELO", Type::kChar, 2},        {"BERUH", Type::kChar, 1},
    {"TELJDAT", Type::kDate, 8},     {"KIBDAT", Type::kDate, 8},      {"ESEDAT", Type::kDate, 8},
    {"VSZFOKSZ", Type::kChar, 8},    {"VSZNEV", Type::kChar, 40},     {"VADOSZAM", Type::kChar, 14},
    {"BT", Type::kChar, 1},          {"REND", Type::kChar, 1},        {"NAPLO", Type::kChar, 1},
    {"RIP", Type::kChar, 2},         {"DVZ", Type::kChar, 3},         {"DARF", Type::kNumeric, 8, 4},
    {"DEVERT", Type::kNumeric, 12, 2}, {"MDARF", Type::kNumeric, 8, 4}, {"KOR", Type::kChar, 2},
    {"ELOZMSZ", Type::kChar, 24},    {"F78", Type::kChar, 1},         {"EUO", Type::kChar, 2},
    {"ROGZDAT", Type::kDate, 8},     {"LEZAR", Type::kLogical, 1},    {"SABLONN", Type::kChar, 14},
};

// One generated voucher line, as the values of the 48 fields.
struct Line {
  std::vector<Value> values;
  std::string fokszam;
  int64_t cents = 0;
};

class Generator {
 public:
  Generator() {
    for (int i = 0; i < 500; ++i) accounts_.push_back(std::to_string(100 + (i * 7919) % 899) + std::to_string(i % 10));
    texts_ = {*Utf8ToCp852("Szállító számla kiegyenlítése"), *Utf8ToCp852("Vevő befizetés"),
              *Utf8ToCp852("Bankköltség"), *Utf8ToCp852("Árbevétel ÁFA 27%"), *Utf8ToCp852("Pénztár kifizetés")};
    partners_ = {*Utf8ToCp852("Kovács és Társa Kft."), *Utf8ToCp852("Őrség Tüzép Bt."), "Nagy Bt."};
  }
  uint64_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 17;
  }
  void Make(int i, Line* line) {
    auto& v = line->values;
    v.assign(kFkforw.size(), Value());
    const int month = 1 + static_cast<int>(Next() % 12);
    const Date date = *Date::FromYmd(2024, month, 1 + static_cast<int>(Next() % 28));
    line->fokszam = accounts_[Next() % accounts_.size()];
    line->cents = static_cast<int64_t>(Next() % 2000000000) - 1000000000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5d", i % 100000);
    v[0] = Value(std::string(buf));
    std::snprintf(buf, sizeof buf, "%02d", month);
    v[1] = Value(std::string(buf));
    std::snprintf(buf, sizeof buf, "%06d", i / 3);
    v[2] = Value(std::string(buf));
    v[3] = Value(Next() % 2 ? "T" : "K");
    v[4] = Value(line->fokszam);
    v[5] = Value(accounts_[Next() % accounts_.size()]);
    v[6] = Value("");
    v[7] = Value(" ");
    v[8] = Value(Decimal::FromUnits(line->cents, 2));
    v[9] = Value(texts_[Next() % texts_.size()]);
    std::snprintf(buf, sizeof buf, "SZ-2024/%06d", i);
    v[10] = Value(std::string(buf));
    v[11] = Value(std::string(buf).substr(std::strlen(buf) - 6));
    v[12] = Value(date);
    v[13] = Value("");
    v[14] = Value("12");
    v[15] = Value("");
    v[16] = Value(Decimal::FromUnits(static_cast<int64_t>(Next() % 100000), 3));
    v[17] = Value(Decimal::FromInt(1));
    v[18] = Value("S");
    v[19] = Value("27");
    v[20] = Value("FAL");
    v[21] = Value("");
    v[22] = Value("");
    v[23] = Value("");
    v[24] = Value(std::string(buf).substr(0, 2));
    v[25] = Value("");
    v[26] = Value("");
    v[27] = Value(date);
    v[28] = Value(date);
    v[29] = Value(date.AddDays(8));
    v[30] = Value(accounts_[Next() % accounts_.size()]);
    v[31] = Value(partners_[Next() % partners_.size()]);
    v[32] = Value("12345678214");
    v[33] = Value("B");
    v[34] = Value(" ");
    v[35] = Value("1");
    v[36] = Value("");
    v[37] = Value("HUF");
    v[38] = Value(Decimal::FromUnits(3950000, 4));
    v[39] = Value(Decimal::FromUnits(line->cents / 395, 2));
    v[40] = Value(Decimal::FromUnits(0, 4));
    v[41] = Value("");
    v[42] = Value("");
    v[43] = Value(" ");
    v[44] = Value("");
    v[45] = Value(date);
    v[46] = Value(Next() % 2 == 0);
    v[47] = Value("");
  }

 private:
  uint64_t state_ = 20240101;
  std::vector<std::string> accounts_, texts_, partners_;
};

// The machine may be shared: each workload is timed in wall-clock seconds and
// in CPU seconds of this process; the ratios use CPU time, which other
// processes do not disturb (the wall time also holds the fsync of the appends).
struct Timing {
  double wall = 0, cpu = 0;
};

double CpuNow() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class Stopwatch {
 public:
  Stopwatch() : wall_(Clock::now()), cpu_(CpuNow()) {}
  Timing Stop() const { return {std::chrono::duration<double>(Clock::now() - wall_).count(), CpuNow() - cpu_}; }

 private:
  Clock::time_point wall_;
  double cpu_;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "dbf_bench: %s\n", what.c_str());
  std::exit(1);
}

void Check(const Status& s) {
  if (!s.ok()) Die(s.ToString());
}

// FOKSZAM (its 8 stored bytes packed into a number) -> cents, in a small
// open-addressing table.  The same cheap aggregation for every contender, so
// that the figures measure the reading, not a hash map.
class Totals {
 public:
  Totals() : slots_(4096) {}
  int64_t& operator[](uint64_t key) {
    size_t i = (key * 0x9E3779B97F4A7C15ULL) >> 52;
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      auto& s = slots_[i];
      if (s.used && s.key == key) return s.sum;
      if (!s.used) {
        s.used = true;
        s.key = key;
        ++size_;
        return s.sum;
      }
    }
  }
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
  }
  size_t size() const { return size_; }
  std::map<uint64_t, int64_t> Sorted() const {
    std::map<uint64_t, int64_t> out;
    for (const auto& s : slots_) {
      if (s.used) out[s.key] = s.sum;
    }
    return out;
  }

 private:
  struct Slot {
    uint64_t key = 0;
    int64_t sum = 0;
    bool used = false;
  };
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

uint64_t Key(const char* bytes, size_t n) {
  uint64_t k = 0;
  std::memcpy(&k, bytes, std::min<size_t>(n, 8));
  return k;
}

int64_t Checksum(const Totals& t) {
  const std::map<uint64_t, int64_t> sorted = t.Sorted();
  int64_t sum = 0, i = 1;
  for (const auto& [k, v] : sorted) sum += v * (i++ % 97) + static_cast<int64_t>(k % 1000);
  return sum;
}

std::string Pad(const std::string& s, size_t width) {
  std::string out = s;
  out.resize(width, ' ');
  return out;
}

Timing AppendEngine(const std::filesystem::path& path, int rows) {
  Generator gen;
  Line line;
  Stopwatch watch;
  auto t = Table::Create(path, kFkforw);
  if (!t.ok()) Die(t.status().ToString());
  for (int i = 0; i < rows; ++i) {
    gen.Make(i, &line);
    Check((*t)->Append());
    for (size_t f = 0; f < line.values.size(); ++f) Check((*t)->Put(static_cast<int>(f), line.values[f]));
  }
  Check((*t)->Sync());
  Check((*t)->Close());
  return watch.Stop();
}

const char* SqlType(Type t) { return t == Type::kNumeric ? "INTEGER" : t == Type::kLogical ? "INTEGER" : "TEXT"; }

Timing AppendSqlite(const std::filesystem::path& path, int rows) {
  std::filesystem::remove(path);
  Generator gen;
  Line line;
  Stopwatch watch;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die("sqlite open");
  std::string create = "CREATE TABLE fkforw (", insert = "INSERT INTO fkforw VALUES (";
  for (size_t f = 0; f < kFkforw.size(); ++f) {
    create += (f ? ", " : "") + kFkforw[f].name + " " + SqlType(kFkforw[f].type);
    insert += f ? ", ?" : "?";
  }
  create += ")";
  insert += ")";
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db));
  std::vector<std::string> text(kFkforw.size());
  for (int i = 0; i < rows; ++i) {
    gen.Make(i, &line);
    for (size_t f = 0; f < kFkforw.size(); ++f) {
      const Value& v = line.values[f];
      const int col = static_cast<int>(f) + 1;
      switch (kFkforw[f].type) {
        case Type::kChar:
          text[f] = Pad(v.str(), static_cast<size_t>(kFkforw[f].width));  // fixed width, as in the table
          sqlite3_bind_text(st, col, text[f].data(), static_cast<int>(text[f].size()), SQLITE_STATIC);
          break;
        case Type::kNumeric:
          sqlite3_bind_int64(st, col, v.num().Round(kFkforw[f].decimals).units());
          break;
        case Type::kDate:
          text[f] = v.date().Dtos();
          sqlite3_bind_text(st, col, text[f].data(), 8, SQLITE_STATIC);
          break;
        case Type::kLogical:
          sqlite3_bind_int(st, col, v.logical() ? 1 : 0);
          break;
      }
    }
    if (sqlite3_step(st) != SQLITE_DONE) Die(sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return watch.Stop();
}

// The engine's fast forward scan (xbase/scan.h), as reports use it.
Timing ScanEngine(const std::filesystem::path& path, Totals* totals) {
  totals->clear();
  Stopwatch watch;
  auto t = Table::Open(path, {.read_only = true});
  if (!t.ok()) Die(t.status().ToString());
  const int fok = (*t)->FieldIndex("FOKSZAM"), ertek = (*t)->FieldIndex("ERTEK");
  RecordScanner scan(**t);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    auto amount = scan.Units(ertek);
    if (!amount.ok()) Die(amount.status().ToString());
    const std::string_view key = scan.Raw(fok);
    (*totals)[Key(key.data(), key.size())] += *amount;
  }
  Check(scan.status());
  return watch.Stop();
}

// The record-at-a-time interface: Table::Scan, then Get() per field.
Timing ScanEngineRecords(const std::filesystem::path& path, Totals* totals) {
  totals->clear();
  Stopwatch watch;
  auto t = Table::Open(path, {.read_only = true});
  if (!t.ok()) Die(t.status().ToString());
  const int fok = (*t)->FieldIndex("FOKSZAM"), ertek = (*t)->FieldIndex("ERTEK");
  const uint32_t n = (*t)->RecCount();
  for (uint32_t r = 1; r <= n; ++r) {
    Check((*t)->Scan(r));
    if ((*t)->Deleted()) continue;
    auto key = (*t)->Get(fok);
    auto amount = (*t)->Get(ertek);
    if (!key.ok() || !amount.ok()) Die("bad record");
    (*totals)[Key(key->str().data(), key->str().size())] += amount->num().units();
  }
  return watch.Stop();
}

Timing ScanSqlite(const std::filesystem::path& path, Totals* totals) {
  totals->clear();
  Stopwatch watch;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die("sqlite open");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT FOKSZAM, ERTEK FROM fkforw", -1, &st, nullptr) != SQLITE_OK) Die("prepare");
  while (sqlite3_step(st) == SQLITE_ROW) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    (*totals)[Key(k, static_cast<size_t>(sqlite3_column_bytes(st, 0)))] += sqlite3_column_int64(st, 1);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return watch.Stop();
}

// Reads the file with plain read() calls; `each` sees every chunk.
Timing RawRead(const std::filesystem::path& path, const std::function<void(const char*, size_t)>& each) {
  Stopwatch watch;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("open " + path.string());
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    each(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return watch.Stop();
}

// The fastest of a few runs (by CPU time): warm caches, least disturbed.
template <typename F>
Timing Best(int runs, F f) {
  Timing best{1e9, 1e9};
  for (int i = 0; i < runs; ++i) {
    Timing t = f();
    if (t.cpu < best.cpu) best = t;
  }
  return best;
}

int Main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const auto dbf = dir / "dbf_bench_fkforw.dbf";
  const auto sql = dir / "dbf_bench_fkforw.sqlite";

  const std::string mode = argc > 3 ? argv[3] : "";
  std::printf("%d voucher lines of %zu fields\n", rows, kFkforw.size());
  const bool scan_only = mode == "--scan-only";
  const Timing append_engine = scan_only ? Timing{0, 0} : AppendEngine(dbf, rows);
  const Timing append_sqlite = scan_only ? Timing{1, 1} : AppendSqlite(sql, rows);

  Totals engine_totals, records_totals, sqlite_totals, raw_totals;
  const Timing scan_engine = Best(3, [&] { return ScanEngine(dbf, &engine_totals); });
  const Timing scan_records = Best(3, [&] { return ScanEngineRecords(dbf, &records_totals); });
  const Timing scan_sqlite = Best(3, [&] { return ScanSqlite(sql, &sqlite_totals); });
  uint64_t sink = 0;
  const Timing raw = Best(3, [&] {
    return RawRead(dbf, [&](const char* p, size_t n) { sink += static_cast<unsigned char>(p[n - 1]); });
  });

  // Raw read plus a hand-written parse of the two fields.
  auto t = Table::Open(dbf, {.read_only = true});
  if (!t.ok()) Die(t.status().ToString());
  const size_t hlen = (*t)->header().header_length, rlen = (*t)->header().record_length;
  const FieldDef fok = (*t)->field((*t)->FieldIndex("FOKSZAM")), amt = (*t)->field((*t)->FieldIndex("ERTEK"));
  const uint32_t count = (*t)->RecCount();
  (void)(*t)->Close();
  const Timing raw_parse = Best(3, [&] {
    raw_totals.clear();
    std::string carry;
    uint64_t offset = 0, done = 0;
    return RawRead(dbf, [&](const char* p, size_t n) {
      carry.append(p, n);
      size_t pos = 0;
      if (offset == 0) pos = hlen;
      offset += n;
      while (done < count && pos + rlen <= carry.size()) {
        const char* rec = carry.data() + pos;
        if (rec[0] != '*') {
          int64_t v = 0;
          bool neg = false;
          for (int i = 0; i < amt.width; ++i) {
            const char c = rec[amt.offset + i];
            if (c == '-') neg = true;
            else if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
          }
          raw_totals[Key(rec + fok.offset, static_cast<size_t>(fok.width))] += neg ? -v : v;
        }
        pos += rlen;
        ++done;
      }
      carry.erase(0, pos);
    });
  });

  // SQLite keeps the same padded keys, so the three must agree exactly.
  const int64_t sum = Checksum(engine_totals);
  const bool agree = sum == Checksum(records_totals) && sum == Checksum(sqlite_totals) && sum == Checksum(raw_totals);
  const auto mb = static_cast<double>(std::filesystem::file_size(dbf)) / 1e6;
  std::printf("table file %.0f MB, SQLite file %.0f MB; %zu accounts; totals agree: %s\n", mb,
              static_cast<double>(std::filesystem::file_size(sql)) / 1e6, engine_totals.size(), agree ? "yes" : "NO");
  auto row = [](const char* what, Timing t) { std::printf("  %-32s %8.3f s wall %8.3f s CPU\n", what, t.wall, t.cpu); };
  row("append: engine", append_engine);
  row("append: SQLite, one transaction", append_sqlite);
  row("scan: engine (RecordScanner)", scan_engine);
  row("scan: engine (Table::Scan+Get)", scan_records);
  row("scan: SQLite", scan_sqlite);
  row("scan: raw read", raw);
  row("scan: raw read + hand parse", raw_parse);
  std::printf("ratios (CPU): append engine/SQLite %.2f   scan engine/raw read %.2f   engine/raw read+parse %.2f   "
              "engine/SQLite %.2f\n",
              append_engine.cpu / append_sqlite.cpu, scan_engine.cpu / raw.cpu, scan_engine.cpu / raw_parse.cpu,
              scan_engine.cpu / scan_sqlite.cpu);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink % 10));
  if (mode.empty()) {
    std::filesystem::remove(dbf);
    std::filesystem::remove(sql);
  }
  return agree ? 0 : 1;
}

}  // namespace
}  // namespace zv::xbase

int main(int argc, char** argv) { return zv::xbase::Main(argc, argv); }
