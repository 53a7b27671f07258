// Shared by the benchmarks: the voucher lines of a busy year's work file
// (fkforw, 48 fields), written into a table and into SQLite, and timing.
#pragma once

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "xbase/table.h"

namespace zv::xbase::bench {
using WallClock = std::chrono::steady_clock;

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
  // One Value per field of kFkforw, in the same order; Make refills it with assign, so one Line
  // can be reused for every row.
  std::vector<Value> values;
  // The same account string that Make stores in field 4 (FOKSZAM).
  std::string fokszam;
  // The amount in hundredths, also stored in ERTEK; Make draws it from -1,000,000,000 to
  // 999,999,999.
  int64_t cents = 0;
};

// Deterministic: the seed is fixed, so every Generator yields the same rows for the same indices.
// AppendEngine and AppendSqlite therefore each build their own and write identical data.
class Generator {
 public:
  Generator() {
    // 500 four-character codes. (i * 7919) % 899 gives 100 to 998, and the last digit of i is
    // appended; for example, i = 1 gives 727 + "1" = "8271". Since 7919 and 899 share no factor,
    // the 500 codes are distinct.
    for (int i = 0; i < 500; ++i) accounts_.push_back(std::to_string(100 + (i * 7919) % 899) + std::to_string(i % 10));
    // Stored as code page 852 bytes; the dereference relies on each conversion succeeding.
    texts_ = {*Utf8ToCp852("Szállító számla kiegyenlítése"), *Utf8ToCp852("Vevő befizetés"),
              *Utf8ToCp852("Bankköltség"), *Utf8ToCp852("Árbevétel ÁFA 27%"), *Utf8ToCp852("Pénztár kifizetés")};
    partners_ = {*Utf8ToCp852("Kovács és Társa Kft."), *Utf8ToCp852("Őrség Tüzép Bt."), "Nagy Bt."};
  }
  // A linear congruential step modulo 2^64. The shift keeps the upper 47 bits, whose low bits
  // cycle less quickly than the state's own low bits.
  uint64_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 17;
  }
  // Fills the fields by position. The order of the Next calls fixes every value, so reordering
  // them changes all later rows.
  void Make(int i, Line* line) {
    auto& v = line->values;
    v.assign(kFkforw.size(), Value());
    // Days stop at 28, so the date is valid in every month.
    const int month = 1 + static_cast<int>(Next() % 12);
    const Date date = *Date::FromYmd(2024, month, 1 + static_cast<int>(Next() % 28));
    line->fokszam = accounts_[Next() % accounts_.size()];
    // Fits ERTEK's 14,2 width: the extremes are -10,000,000.00 and 9,999,999.99.
    line->cents = static_cast<int64_t>(Next() % 2000000000) - 1000000000;
    char buf[32];
    // Right-aligned in SORSZ's five characters, wrapping at 100000; for example, i = 123456 gives
    // " 23456".
    std::snprintf(buf, sizeof buf, "%5d", i % 100000);
    v[0] = Value(std::string(buf));
    std::snprintf(buf, sizeof buf, "%02d", month);
    v[1] = Value(std::string(buf));
    // Three consecutive lines share one voucher number; for example, i = 0, 1 and 2 all give
    // "000000".
    std::snprintf(buf, sizeof buf, "%06d", i / 3);
    v[2] = Value(std::string(buf));
    v[3] = Value(Next() % 2 ? "T" : "K");
    v[4] = Value(line->fokszam);
    v[5] = Value(accounts_[Next() % accounts_.size()]);
    v[6] = Value("");
    v[7] = Value(" ");
    v[8] = Value(Decimal::FromUnits(line->cents, 2));
    v[9] = Value(texts_[Next() % texts_.size()]);
    // buf now holds the invoice text, and fields 11 and 24 are cut from it, so they must follow
    // this call. For example, i = 42 gives "SZ-2024/000042", then "000042" and "SZ".
    std::snprintf(buf, sizeof buf, "SZ-2024/%06d", i);
    v[10] = Value(std::string(buf));
    v[11] = Value(std::string(buf).substr(std::strlen(buf) - 6));
    v[12] = Value(date);
    v[13] = Value("");
    v[14] = Value("12");
    v[15] = Value("");
    // Quantity from 0 to 99.999.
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
    // The due date is eight days after the line's date.
    v[29] = Value(date.AddDays(8));
    v[30] = Value(accounts_[Next() % accounts_.size()]);
    v[31] = Value(partners_[Next() % partners_.size()]);
    v[32] = Value("12345678214");
    v[33] = Value("B");
    v[34] = Value(" ");
    v[35] = Value("1");
    v[36] = Value("");
    v[37] = Value("HUF");
    // Field 38 is 395.0000. Field 39 is the amount divided by 395, truncated toward zero; for
    // example, 100000 cents gives 253, shown as 2.53.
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
  // Both in seconds, measured from a Stopwatch's construction.
  double wall = 0, cpu = 0;
};

// Counts CPU time of this process only, never that of child processes.
inline double CpuNow() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class Stopwatch {
 public:
  // Starts at construction; each Stop measures from that moment, so Stop can be called more than
  // once.
  Stopwatch() : wall_(WallClock::now()), cpu_(CpuNow()) {}
  Timing Stop() const { return {std::chrono::duration<double>(WallClock::now() - wall_).count(), CpuNow() - cpu_}; }

 private:
  WallClock::time_point wall_;
  double cpu_;
};

// The message is prefixed with the program's short name, a glibc variable. std::exit flushes stdio
// before ending.
[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

inline void Check(const Status& s) {
  if (!s.ok()) Die(s.ToString());
}

// resize also truncates: a longer string is cut to width.
inline std::string Pad(const std::string& s, size_t width) {
  std::string out = s;
  out.resize(width, ' ');
  return out;
}

// The timed span holds the row generation, the file creation and the final Sync and Close.
// AppendSqlite times the generation too, so the two timings carry the same generator cost.
inline Timing AppendEngine(const std::filesystem::path& path, int rows) {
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

// Numerics become INTEGER holding scaled units, and logicals become 0 or 1.
inline const char* SqlType(Type t) { return t == Type::kNumeric ? "INTEGER" : t == Type::kLogical ? "INTEGER" : "TEXT"; }

inline Timing AppendSqlite(const std::filesystem::path& path, int rows) {
  // Starts from a new file, so CREATE TABLE finds no table already there.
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
  // All inserts share one transaction, so there is a single commit at the end.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db));
  // One buffer per column. SQLITE_STATIC does not copy the text, so each bound string must stay
  // unchanged until sqlite3_step; a single shared buffer would overwrite earlier columns.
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
          // Rounded to the field's decimals, then stored as whole units; for example, ERTEK 12.34
          // becomes 1234 and DARF 395.0000 becomes 3950000.
          sqlite3_bind_int64(st, col, v.num().Round(kFkforw[f].decimals).units());
          break;
        case Type::kDate:
          // Dtos gives the eight characters YYYYMMDD, matching the bound length of 8.
          text[f] = v.date().Dtos();
          sqlite3_bind_text(st, col, text[f].data(), 8, SQLITE_STATIC);
          break;
        case Type::kLogical:
          sqlite3_bind_int(st, col, v.logical() ? 1 : 0);
          break;
      }
    }
    if (sqlite3_step(st) != SQLITE_DONE) Die(sqlite3_errmsg(db));
    // reset keeps the bindings, but every column is rebound on the next row anyway.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return watch.Stop();
}


// The fastest of a few runs, wall and CPU time each on its own: warm
// caches, least disturbed.
template <typename F>
Timing Best(int runs, F f) {
  // With runs at zero or below, the 1e9 pair comes back unchanged. The wall and CPU minima may
  // come from different runs.
  Timing best{1e9, 1e9};
  for (int i = 0; i < runs; ++i) {
    const Timing t = f();
    best.wall = std::min(best.wall, t.wall);
    best.cpu = std::min(best.cpu, t.cpu);
  }
  return best;
}

}  // namespace zv::xbase::bench
