// The posting run against ledger-cli on the same transactions.
//
// Generates N work-file lines (default 1,000,000) over 2,000 accounts and 12
// months into a company year made from the catalogue's layouts, writes the
// same transactions as a ledger journal, then runs in child processes, one
// after the other:
//   - the posting run (PostWorkFile, no journal print),
//   - `ledger -f same.journal balance`,
// and prints the wall time and the peak memory (maximum resident set) of
// each, and the ratios.
//
//   posting_bench [LINES] [--no-ledger]
//
// The files go under $TMPDIR (/tmp by default): TMPDIR=/dev/shm measures
// the run without the disk.  --no-ledger runs the posting run only (for
// profiling).
//
// Both children run on the processor the benchmark started on: the two
// processors of the machine measured ran the same posting run in 1.4 and in
// 2.0 seconds, and the ratio is only fair with both on the same one.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "store/catalog.h"
#include "ledger/posting.h"
#include "util/text.h"
#include "xbase/table.h"

namespace fs = std::filesystem;
using namespace zv;

namespace {

struct Measured {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system
  double system_seconds = 0;
  long page_faults = 0;  // minor ones: the pages the run touched first
  long max_rss_kb = 0;
  int status = 0;
};

// Runs `body` in a child process and measures it from outside.
Measured InChild(const std::function<int()>& body) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Measured m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.max_rss_kb = usage.ru_maxrss;
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  m.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  m.system_seconds = secs(usage.ru_stime);
  m.page_faults = usage.ru_minflt;
  m.status = status;
  return m;
}

class Quiet : public ledger::PostingQuestions {
 public:
  bool ContinueWithOtherJournals() override { return true; }
  void Message(std::string_view) override {}
};

int Fail(const Status& s) {
  std::fprintf(stderr, "%s\n", s.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (const int cpu = sched_getcpu(); cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    std::printf("on processor %d\n", cpu);
  }
  const bool run_ledger = !(argc > 2 && std::string(argv[2]) == "--no-ledger");
  const int accounts = 2000;
  const fs::path dir = fs::temp_directory_path() / ("posting_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const store::LayoutContext lc{.year = 2026};
  auto path = [&](const char* base) { return dir / (std::string(base) + "26.dbf"); };
  for (const char* t : {"fkforw", "fkforg", "fkszam", "fkszfo", "fknagy"}) {
    auto fields = store::Layout(t, lc);
    if (!fields.ok()) return Fail(fields.status());
    auto created = xbase::Table::Create(path(t), *fields);
    if (!created.ok()) return Fail(created.status());
    if (!(*created)->Close().ok()) return 1;
  }
  std::vector<std::string> names;
  {
    auto t = xbase::Table::Open(path("fkszam"), {.exclusive = true});
    for (int a = 0; a < accounts; ++a) {
      names.push_back(std::to_string(10000 + a * 37 % 89999));
      if (!(*t)->Append().ok() || !(*t)->Put("FOKSZAM", names.back()).ok()) return 1;
    }
    auto n = xbase::Table::Open(path("fknagy"), {.exclusive = true});
    for (int j = 0; j <= 9; ++j) {
      if (!(*n)->Append().ok() || !(*n)->Put("NAPLO", std::to_string(j)).ok()) return 1;
    }
  }
  std::mt19937_64 rng(42);
  {
    auto t = xbase::Table::Open(path("fkforw"), {.exclusive = true});
    std::ofstream journal(dir / "same.journal");
    for (long i = 0; i < lines; ++i) {
      const int month = 1 + static_cast<int>(i * 12 / lines);
      const std::string& debit = names[rng() % accounts];
      const std::string& credit = names[rng() % accounts];
      const int64_t cents = 100 + static_cast<int64_t>(rng() % 10000000);
      char ho[3];
      std::snprintf(ho, sizeof ho, "%02d", month);
      xbase::Table& w = **t;
      if (!w.Append().ok()) return 1;
      w.Put("SORSZ", PadLeft(std::to_string(i % 100000), 5)).IgnoreError();
      w.Put("HONAP", std::string(ho)).IgnoreError();
      w.Put("NAPLO", std::to_string(1 + i % 6)).IgnoreError();
      w.Put("BIZSZAM", std::to_string(i % 999999)).IgnoreError();
      w.Put("JELL", "T").IgnoreError();
      w.Put("FOKSZAM", debit).IgnoreError();
      w.Put("ELLENSZLA", credit).IgnoreError();
      w.Put("ERTEK", Decimal::FromUnits(cents, 2)).IgnoreError();
      w.Put("DATUM", *Date::FromYmd(2026, month, 1 + static_cast<int>(i % 28))).IgnoreError();
      journal << "2026/" << ho << "/" << (1 + i % 28) << " V" << i % 999999 << "\n    " << debit << "  "
              << cents / 100 << "." << (cents % 100 < 10 ? "0" : "") << cents % 100 << "\n    " << credit << "\n\n";
    }
    if (!(*t)->Close().ok()) return 1;
  }
  std::printf("%ld lines over %d accounts, 12 months\n", lines, accounts);

  ledger::PostingSettings settings;
  settings.year_dir = dir;
  settings.work_dir = dir;
  settings.EV = "26";
  settings.year = 2026;
  settings.HO = "12";
  settings.KDATE = *Date::FromYmd(2026, 12, 31);
  const Measured post = InChild([&] {
    Quiet q;
    auto r = ledger::PostWorkFile(settings, q);
    if (!r.ok()) return Fail(r.status());
    return r->outcome == ledger::PostingResult::Outcome::kPosted ? 0 : 2;
  });
  const std::string journal_path = (dir / "same.journal").string();
  Measured ledger;
  if (run_ledger) ledger = InChild([&] {
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    execlp("ledger", "ledger", "-f", journal_path.c_str(), "balance", static_cast<char*>(nullptr));
    return 127;
  });
  std::printf("posting run : %8.2f s (%.2f s CPU)  %8ld KB peak  (exit %d)  system %.2f s, %ld page faults\n",
              post.seconds, post.cpu_seconds, post.max_rss_kb, WEXITSTATUS(post.status), post.system_seconds,
              post.page_faults);
  if (run_ledger) {
    std::printf("ledger bal. : %8.2f s (%.2f s CPU)  %8ld KB peak  (exit %d)\n", ledger.seconds,
                ledger.cpu_seconds, ledger.max_rss_kb, WEXITSTATUS(ledger.status));
  }
  if (run_ledger && post.seconds > 0 && post.max_rss_kb > 0) {
    std::printf("ledger / posting: wall time %.2fx, CPU %.2fx, peak memory %.2fx\n", ledger.seconds / post.seconds,
                post.cpu_seconds > 0 ? ledger.cpu_seconds / post.cpu_seconds : 0.0,
                static_cast<double>(ledger.max_rss_kb) / static_cast<double>(post.max_rss_kb));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
