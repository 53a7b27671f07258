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

#include "bench/voucher_lines.h"
#include "util/decimal.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::xbase::bench {
namespace {

// FOKSZAM (its 8 stored bytes packed into a number) -> cents, in a small
// open-addressing table.  The same cheap aggregation for every contender, so
// that the figures measure the reading, not a hash map: 16-byte slots (a
// few hundred accounts stay in the first-level cache), key 0 marks a free
// slot (and is kept aside), and the table doubles past a quarter full.  The
// keys are account numbers that differ in a few low bytes, so the hash mixes
// twice: with one multiplication they clustered, and the probes' mispredicted
// branches cost more than parsing the amount.
class Totals {
 public:
  Totals() { Reset(10); }
  int64_t& operator[](uint64_t key) {
    if (key == 0) {
      has_zero_ = true;
      return zero_sum_;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key);; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.key == key) return s.sum;
      if (s.key == 0) {
        if (4 * (size_ + 1) > slots_.size()) {
          Grow();
          return (*this)[key];
        }
        s.key = key;
        ++size_;
        return s.sum;
      }
    }
  }
  void clear() { Reset(10); }
  size_t size() const { return size_ + (has_zero_ ? 1 : 0); }
  std::map<uint64_t, int64_t> Sorted() const {
    std::map<uint64_t, int64_t> out;
    for (const auto& s : slots_) {
      if (s.key != 0) out[s.key] = s.sum;
    }
    if (has_zero_) out[0] = zero_sum_;
    return out;
  }

 private:
  struct Slot {
    uint64_t key = 0;
    int64_t sum = 0;
  };
  size_t Hash(uint64_t key) const {
    uint64_t h = key * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return static_cast<size_t>(h >> (64 - bits_));
  }
  void Reset(int bits) {
    bits_ = bits;
    slots_.assign(size_t{1} << bits, Slot{});
    size_ = 0;
    has_zero_ = false;
    zero_sum_ = 0;
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    const bool has_zero = has_zero_;
    const int64_t zero_sum = zero_sum_;
    Reset(bits_ + 1);
    for (const auto& s : old) {
      if (s.key != 0) (*this)[s.key] = s.sum;
    }
    has_zero_ = has_zero;
    zero_sum_ = zero_sum;
  }
  std::vector<Slot> slots_;
  int bits_ = 10;
  size_t size_ = 0;
  bool has_zero_ = false;
  int64_t zero_sum_ = 0;
};

// The first eight bytes of a key as one number (an 8-byte field is loaded
// at once).
inline uint64_t Key(const char* bytes, size_t n) {
  uint64_t k = 0;
  if (n >= 8) std::memcpy(&k, bytes, 8);
  else std::memcpy(&k, bytes, n);
  return k;
}

int64_t Checksum(const Totals& t) {
  const std::map<uint64_t, int64_t> sorted = t.Sorted();
  int64_t sum = 0, i = 1;
  for (const auto& [k, v] : sorted) sum += v * (i++ % 97) + static_cast<int64_t>(k % 1000);
  return sum;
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
}  // namespace zv::xbase::bench

int main(int argc, char** argv) { return zv::xbase::bench::Main(argc, argv); }
