// The account sheet against SQLite's indexed window query and `ledger
// register`, and the trial balance against SQLite's GROUP BY and `ledger
// balance`, on the same postings.
//
//   report_bench [LINES] [--scratch DIR] [--no-ledger] [--sheet-only N [quiet]]
//
// Takes the posted year of LINES voucher lines (default 1,000,000; see
// bench/posted_year.h: made once under DIR, default $TMPDIR/zv_report_bench,
// and kept there for the next run) and times, for a busy account (the first
// bank account) and for a quiet one, one after the other in this process:
//   sheet    the account sheet's core (DoSzamlaLap), the whole business
//            year of that account as the menu runs it: its print file, and
//            the export table a full-year run writes
//   + rows   the same as the batch command runs it: the printed lines also
//            handed back (for its CSV, which is not written)
//   SQLite   SELECT ..., SUM(amount) OVER (ORDER BY date, txn) FROM postings
//            WHERE account = ? ORDER BY date, txn, over the index on
//            (account, date, txn), every row written to a file
//   ledger   `ledger -f same.journal register ^ACCOUNT$` (Debian's ledger),
//            its output to a file, in a child process
// then the trial balance of the year:
//   Teljes   DoKivonat over the chart's cumulative figures (what the
//            posting run keeps), its print file, no exports
//   01-12    ADOTT "Adott időszak" 01-12 (every posting read and summed per
//            account into the run's copy of the chart), then DoKivonat
//   SQLite   SELECT account, SUM(debit), SUM(credit) ... WHERE month BETWEEN
//            '01' AND '12' GROUP BY account, the rows written to a file
//   ledger   `ledger -f same.journal balance -b 2026/01/01 -e 2027/01/01`
// and prints the wall and CPU seconds (the best of three runs; ledger once),
// ledger's peak memory and this process's
// and the ratios.  Everything runs on the processor the benchmark started
// on.  --sheet-only N runs the busy (or the quiet) account's sheet N times
// and nothing else (for `perf record`).  Not a test: it never fails the build.
#include <sched.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/posted_year.h"
#include "bench/voucher_lines.h"
#include "print/printer_setup.h"
#include "reports/adott.h"
#include "reports/kivonat.h"
#include "reports/szamlalap.h"

namespace zv::bench {
namespace {

namespace fs = std::filesystem;
using xbase::bench::Best;
using xbase::bench::Stopwatch;
using xbase::bench::Timing;

class QuietSheet : public reports::SzamlaLapQuestions {
 public:
  void Message(std::string_view text) override { std::fprintf(stderr, "sheet: %.*s\n", static_cast<int>(text.size()), text.data()); }
};

// What every report's settings share here: the year's tables, the print
// file in `out`, the company and the working date of the posted year.
template <typename Settings>
void FillCommon(Settings& s, store::YearTables& tables, print::SavedLists& stnames, const fs::path& out,
                const char* print_file) {
  s.tables = &tables;
  s.print_file = out / print_file;
  s.company_dir = out;
  s.report.printer = *print::PrinterSetup("1", "");
  s.report.CN = "Minta Kft.";
  s.report.KDATE = *Date::FromYmd(2026, 12, 31);
  s.report.directory = out;
  s.stnames = &stnames;
  s.MUEV = "2026";
}

// The account sheet of `account` for the whole business year, as the menu
// runs it or, with `rows`, as the batch command does (the printed lines
// handed back for its CSV).
Timing Sheet(const PostedYear& y, const std::string& account, const fs::path& out, bool rows, size_t* lines) {
  Stopwatch watch;
  store::YearTables tables{y.year_dir, "26"};
  print::SavedLists stnames;
  reports::SzamlaLapSettings s;
  FillCommon(s, tables, stnames, out, "szlala00.prn");
  s.keep_lines = rows;
  QuietSheet questions;
  Result<reports::SzamlaLapOutcome> r =
      reports::DoSzamlaLap(s, {.from_account = account, .to_account = account}, questions);
  if (!r.ok()) PostedYearDie("account sheet: " + r.status().message());
  if (r->outcome != reports::SzamlaLapOutcome::Outcome::kListed) PostedYearDie("account sheet refused");
  if (rows) *lines = r->lines.size();
  return watch.Stop();
}

// SQLite's window query over the index, the rows written to `file`.
Timing Sqlite(const PostedYear& y, const std::string& account, const fs::path& file, size_t* rows) {
  Stopwatch watch;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(y.sqlite.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) PostedYearDie("sqlite open");
  sqlite3_stmt* st = nullptr;
  const char* q =
      "SELECT month, date, voucher, contra, text, amount, SUM(amount) OVER (ORDER BY date, txn) "
      "FROM postings WHERE account = ? ORDER BY date, txn";
  if (sqlite3_prepare_v2(db, q, -1, &st, nullptr) != SQLITE_OK) PostedYearDie(sqlite3_errmsg(db));
  sqlite3_bind_text(st, 1, account.data(), static_cast<int>(account.size()), SQLITE_STATIC);
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) PostedYearDie("cannot write " + file.string());
  *rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++*rows;
    std::fprintf(out, "%s %s %-6s %-8s %-30s %14lld %16lld\n", sqlite3_column_text(st, 0), sqlite3_column_text(st, 1),
                 sqlite3_column_text(st, 2), sqlite3_column_text(st, 3), sqlite3_column_text(st, 4),
                 static_cast<long long>(sqlite3_column_int64(st, 5)), static_cast<long long>(sqlite3_column_int64(st, 6)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::fclose(out);
  return watch.Stop();
}

// `ledger -f JOURNAL args...` in a child process, its output to `file`.
Timing Ledger(const PostedYear& y, std::vector<std::string> args, const fs::path& file, int* status) {
  std::fflush(stdout);
  args.insert(args.begin(), {"ledger", "-f", y.journal.string()});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(file.c_str(), "w", stdout)) _exit(126);
    execvp("ledger", argv.data());
    _exit(127);
  }
  struct rusage usage {};
  wait4(pid, status, 0, &usage);
  std::printf("%-24s peak memory %.0f MB\n", ("  ledger " + args[3]).c_str(), static_cast<double>(usage.ru_maxrss) / 1024.0);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          secs(usage.ru_utime) + secs(usage.ru_stime)};
}

class QuietTrial : public reports::AdottQuestions, public reports::KivonatQuestions {
 public:
  void Message(std::string_view text) override { std::fprintf(stderr, "trial: %.*s\n", static_cast<int>(text.size()), text.data()); }
};

// The trial balance of all classes, "Teljes" (`period` false: the chart's
// cumulative figures) or "Adott időszak" 01-12 (every posting summed).
Timing Trial(const PostedYear& y, const fs::path& out, bool period, size_t* rows) {
  Stopwatch watch;
  store::YearTables tables{y.year_dir, "26"};
  print::SavedLists stnames;
  reports::KivonatSettings s;
  FillCommon(s, tables, stnames, out, "kivona00.prn");
  s.HO = "12";
  s.exports = false;
  QuietTrial questions;
  reports::AdottOutcome basis;
  basis.KHO = basis.VHO = "  ";
  if (period) {
    reports::AdottSettings a;
    a.tables = &tables;
    a.scratch = out;
    Result<reports::AdottOutcome> summed =
        reports::ADOTT(a, {.basis = reports::AdottBasis::kAdott, .KHO = "01", .VHO = "12"}, questions);
    if (!summed.ok()) PostedYearDie("period sums: " + summed.status().message());
    if (summed->refused) PostedYearDie("period sums refused");
    basis = *summed;
  }
  Result<reports::KivonatOutcome> r = reports::DoKivonat(s, {}, basis, questions);
  if (period) reports::DropPeriodCopy(basis);
  if (!r.ok()) PostedYearDie("trial balance: " + r.status().message());
  if (r->refused) PostedYearDie("trial balance refused");
  *rows = r->rows.size();
  return watch.Stop();
}

// SQLite's sums per account over the months, the rows written to `file`.
Timing SqliteSums(const PostedYear& y, const fs::path& file, size_t* rows) {
  Stopwatch watch;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(y.sqlite.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) PostedYearDie("sqlite open");
  sqlite3_stmt* st = nullptr;
  const char* q =
      "SELECT account, SUM(CASE WHEN amount > 0 THEN amount ELSE 0 END), "
      "SUM(CASE WHEN amount < 0 THEN -amount ELSE 0 END) FROM postings "
      "WHERE month BETWEEN '01' AND '12' GROUP BY account ORDER BY account";
  if (sqlite3_prepare_v2(db, q, -1, &st, nullptr) != SQLITE_OK) PostedYearDie(sqlite3_errmsg(db));
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) PostedYearDie("cannot write " + file.string());
  *rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++*rows;
    std::fprintf(out, "%-8s %16lld %16lld\n", sqlite3_column_text(st, 0), static_cast<long long>(sqlite3_column_int64(st, 1)),
                 static_cast<long long>(sqlite3_column_int64(st, 2)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::fclose(out);
  return watch.Stop();
}

size_t LinesOf(const fs::path& file) {
  FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return 0;
  size_t n = 0;
  for (int c; (c = std::fgetc(in)) != EOF;) n += c == '\n';
  std::fclose(in);
  return n;
}

}  // namespace
}  // namespace zv::bench

int main(int argc, char** argv) {
  using namespace zv;
  using namespace zv::bench;
  long lines = 1000000;
  fs::path scratch = fs::temp_directory_path() / "zv_report_bench";
  bool run_ledger = true;
  int sheet_only = 0;
  bool quiet_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scratch" && i + 1 < argc) {
      scratch = argv[++i];
    } else if (a == "--no-ledger") {
      run_ledger = false;
    } else if (a == "--sheet-only" && i + 1 < argc) {
      sheet_only = std::atoi(argv[++i]);
      if (i + 1 < argc && std::string(argv[i + 1]) == "quiet") quiet_only = (++i, true);
    } else if (!a.empty() && a[0] != '-') {
      lines = std::atol(a.c_str());
    } else {
      std::fprintf(stderr, "usage: report_bench [LINES] [--scratch DIR] [--no-ledger] [--sheet-only N [quiet]]\n");
      return 2;
    }
  }
  if (const int cpu = sched_getcpu(); cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    std::printf("on processor %d\n", cpu);
  }
  const PostedYear year = PostedYearIn(scratch, lines);
  const fs::path out = scratch / ("out_" + std::to_string(getpid()));
  fs::create_directories(out);
  std::printf("%ld lines posted over %zu accounts (%s)\n", lines, year.accounts.size(), year.year_dir.c_str());
  if (sheet_only > 0) {
    size_t n = 0;
    const std::string& account = quiet_only ? year.quiet : year.busy[0];
    const Timing t = Best(sheet_only, [&] { return Sheet(year, account, out, false, &n); });
    std::printf("sheet of %s: %zu lines, best %.3f s wall, %.3f s CPU\n", account.c_str(), n, t.wall, t.cpu);
    fs::remove_all(out);
    return 0;
  }
  std::printf("%-24s %7s %9s %9s %9s\n", "account / contender", "rows", "wall s", "cpu s", "/ sheet");
  for (const auto& [label, account] : {std::pair<const char*, std::string>{"busy", year.busy[0]}, {"quiet", year.quiet}}) {
    size_t sheet_lines = 0, sql_rows = 0;
    const Timing sheet = Best(3, [&] { return Sheet(year, account, out, false, &sheet_lines); });
    const Timing with_rows = Best(3, [&] { return Sheet(year, account, out, true, &sheet_lines); });
    const Timing sql = Best(3, [&] { return Sqlite(year, account, out / "sqlite.txt", &sql_rows); });
    auto row = [&](const std::string& who, size_t n, Timing t) {
      std::printf("%-24s %7zu %9.3f %9.3f %8.2fx\n", who.c_str(), n, t.wall, t.cpu, t.wall / sheet.wall);
    };
    std::printf("%s account %s\n", label, account.c_str());
    row("  sheet", sheet_lines, sheet);
    row("  sheet + rows", sheet_lines, with_rows);
    row("  SQLite window query", sql_rows, sql);
    if (run_ledger) {
      int status = 0;
      const Timing led = Ledger(year, {"register", "^" + account + "$"}, out / "ledger.txt", &status);
      row(std::string("  ledger register") + (status == 0 ? "" : " (failed)"), LinesOf(out / "ledger.txt"), led);
    }
  }
  {
    size_t full_rows = 0, period_rows = 0, sql_rows = 0;
    const Timing full = Best(3, [&] { return Trial(year, out, false, &full_rows); });
    const Timing period = Best(3, [&] { return Trial(year, out, true, &period_rows); });
    const Timing sql = Best(3, [&] { return SqliteSums(year, out / "sqlite_sums.txt", &sql_rows); });
    auto row = [&](const std::string& who, size_t n, Timing t) {
      std::printf("%-24s %7zu %9.3f %9.3f %8.2fx\n", who.c_str(), n, t.wall, t.cpu, t.wall / period.wall);
    };
    std::printf("trial balance (ratios against 01-12)\n");
    row("  Teljes", full_rows, full);
    row("  01-12", period_rows, period);
    row("  SQLite GROUP BY", sql_rows, sql);
    if (run_ledger) {
      int status = 0;
      const Timing led =
          Ledger(year, {"balance", "-b", "2026/01/01", "-e", "2027/01/01"}, out / "ledger_balance.txt", &status);
      row(std::string("  ledger balance") + (status == 0 ? "" : " (failed)"), LinesOf(out / "ledger_balance.txt"), led);
    }
  }
  struct rusage self {};
  getrusage(RUSAGE_SELF, &self);
  std::printf("peak memory of this process (sheets, trial balances, SQLite): %.0f MB\n",
              static_cast<double>(self.ru_maxrss) / 1024.0);
  std::error_code ec;
  fs::remove_all(out, ec);
  return 0;
}
