// Shared by the report benchmarks: a company year of N voucher lines posted
// by the posting run, as a real ledger has them, and the same data for the
// peers: the postings as an indexed SQLite table and the transactions as a
// ledger journal.
//
//   const PostedYear year = PostedYearIn(scratch, 1000000);
//   ... year.year_dir (fkszam26, fkszfo26, fkforg26 ...), year.sqlite,
//   ... year.journal, year.busy, year.quiet
//
// The lines run over 2,000 accounts and 12 months; 40% of them have one
// side on one of ten busy accounts (banks, cash, customers, suppliers, VAT),
// the rest two of the 1,990 others.  The posting run (ledger::PostWorkFile)
// turns them into the chart's totals, the posted lines (fkforg26) and two
// postings a line (fkszfo26).  SQLite's `postings` holds the postings of
// fkszfo26 as they stand in the file (txn = the record number), indexed on
// (account, date, txn) and analysed before any timing; the ledger journal
// holds one transaction a line.
//
// Making it takes a minute or two at 1M lines, so it is made once under
// `scratch` (a folder per line count) and taken again as long as the stamp
// written last is there.  A benchmark of another report (the trial
// balance) takes the same year.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ledger/posting.h"
#include "store/catalog.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::bench {

struct PostedYear {
  std::filesystem::path year_dir;  // the company year, business year 2026 ("26")
  std::filesystem::path sqlite;    // postings(account, contra, month, date, txn, voucher, text, amount)
  std::filesystem::path journal;   // the same transactions for `ledger -f`
  long lines = 0;
  std::vector<std::string> accounts;  // the chart's 2,000 accounts (trimmed)
  std::vector<std::string> busy;      // the ten busy ones
  std::string quiet;                  // an account with an average share of the other lines
};

[[noreturn]] inline void PostedYearDie(const std::string& what) {
  std::fprintf(stderr, "posted year: %s\n", what.c_str());
  std::exit(1);
}

inline void PostedYearCheck(const Status& s, const char* what) {
  if (!s.ok()) PostedYearDie(std::string(what) + ": " + s.message());
}

// The chart: ten busy accounts and 1,990 others spread over the classes.
inline void PostedYearAccounts(PostedYear& y) {
  y.busy = {"38410", "38420", "38110", "31110", "31120", "45410", "45420", "46610", "46710", "46810"};
  std::set<std::string> taken(y.busy.begin(), y.busy.end());
  y.accounts = y.busy;
  for (int a = 0; y.accounts.size() < 2000; ++a) {
    std::string n = std::to_string(10000 + a * 37 % 89999);
    if (taken.insert(n).second) y.accounts.push_back(n);
  }
  y.quiet = y.accounts[10 + 995];
}

// The journal a line goes to by its busy account: banks 1, cash 2,
// customers and output VAT 5, suppliers and input VAT 6, the VAT
// settlement 3.
inline char PostedYearJournal(const std::string& busy) {
  if (busy.rfind("384", 0) == 0) return '1';
  if (busy.rfind("381", 0) == 0) return '2';
  if (busy.rfind("311", 0) == 0) return '5';
  if (busy.rfind("454", 0) == 0 || busy.rfind("466", 0) == 0) return '6';
  if (busy.rfind("467", 0) == 0) return '5';
  return '3';
}

// The work file, the chart and the journals of the year, and the ledger
// journal of the same lines.
inline void PostedYearLines(PostedYear& y) {
  namespace fs = std::filesystem;
  const store::LayoutContext lc{.year = 2026};
  auto path = [&](const char* base) { return y.year_dir / (std::string(base) + "26.dbf"); };
  for (const char* t : {"fkforw", "fkforg", "fkszam", "fkszfo", "fknagy"}) {
    auto fields = store::Layout(t, lc);
    if (!fields.ok()) PostedYearDie(fields.status().message());
    auto created = xbase::Table::Create(path(t), *fields);
    if (!created.ok()) PostedYearDie(created.status().message());
    PostedYearCheck((*created)->Close(), t);
  }
  {
    auto chart = xbase::Table::Open(path("fkszam"), {.exclusive = true});
    if (!chart.ok()) PostedYearDie(chart.status().message());
    for (size_t a = 0; a < y.accounts.size(); ++a) {
      PostedYearCheck((*chart)->Append(), "fkszam");
      PostedYearCheck((*chart)->Put("FOKSZAM", xbase::Value(y.accounts[a])), "fkszam");
      PostedYearCheck((*chart)->Put("FOKNEV", xbase::Value("Account " + y.accounts[a])), "fkszam");
    }
    PostedYearCheck((*chart)->Close(), "fkszam");
    auto journals = xbase::Table::Open(path("fknagy"), {.exclusive = true});
    if (!journals.ok()) PostedYearDie(journals.status().message());
    for (int j = 0; j <= 9; ++j) {
      PostedYearCheck((*journals)->Append(), "fknagy");
      PostedYearCheck((*journals)->Put("NAPLO", xbase::Value(std::to_string(j))), "fknagy");
    }
    PostedYearCheck((*journals)->Close(), "fknagy");
  }
  const char* texts[] = {"Vevo befizetes", "Szallito kiegyenlitese", "Bankkoltseg", "Arbevetel", "Anyagbeszerzes",
                         "Penztar kifizetes", "Afa atvezetes"};
  std::mt19937_64 rng(42);
  auto work = xbase::Table::Open(path("fkforw"), {.exclusive = true});
  if (!work.ok()) PostedYearDie(work.status().message());
  std::ofstream journal(y.journal);
  const size_t quiet_count = y.accounts.size() - y.busy.size();
  for (long i = 0; i < y.lines; ++i) {
    const int month = 1 + static_cast<int>(i * 12 / y.lines);
    const int day = 1 + static_cast<int>(i % 28);
    std::string debit = y.accounts[y.busy.size() + rng() % quiet_count];
    std::string credit = y.accounts[y.busy.size() + rng() % quiet_count];
    // The other lines go to the five everyday journals in turn: a
    // journal's page number has four digits, and one journal of 300,000
    // lines would run past it.
    char naplo = "12356"[i % 5];
    if (rng() % 100 < 40) {
      const std::string& busy = y.busy[rng() % y.busy.size()];
      naplo = PostedYearJournal(busy);
      (rng() % 2 ? debit : credit) = busy;
    }
    const int64_t cents = 100 + static_cast<int64_t>(rng() % 10000000);
    const char* text = texts[rng() % std::size(texts)];
    char ho[16], voucher[16];
    std::snprintf(ho, sizeof ho, "%02d", month);
    std::snprintf(voucher, sizeof voucher, "V%05ld", i % 99999);
    xbase::Table& w = **work;
    PostedYearCheck(w.Append(), "fkforw");
    w.Put("SORSZ", xbase::Value(PadLeft(std::to_string(i % 100000), 5))).IgnoreError();
    w.Put("HONAP", xbase::Value(std::string(ho))).IgnoreError();
    w.Put("NAPLO", xbase::Value(std::string(1, naplo))).IgnoreError();
    w.Put("BIZSZAM", xbase::Value(std::string(voucher))).IgnoreError();
    w.Put("JELL", xbase::Value("T")).IgnoreError();
    w.Put("FOKSZAM", xbase::Value(debit)).IgnoreError();
    w.Put("ELLENSZLA", xbase::Value(credit)).IgnoreError();
    w.Put("ERTEK", xbase::Value(Decimal::FromUnits(cents, 2))).IgnoreError();
    w.Put("SZOVEG", xbase::Value(std::string(text))).IgnoreError();
    w.Put("DATUM", xbase::Value(*Date::FromYmd(2026, month, day))).IgnoreError();
    char amount[32];
    std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    journal << "2026/" << ho << "/" << (day < 10 ? "0" : "") << day << " " << voucher << " " << text << "\n    "
            << debit << "  " << amount << "\n    " << credit << "\n\n";
  }
  PostedYearCheck((*work)->Close(), "fkforw");
  if (!journal.flush()) PostedYearDie("cannot write " + y.journal.string());
}

// The posting run over the whole year.
inline void PostedYearPost(const PostedYear& y) {
  class Quiet : public ledger::PostingQuestions {
   public:
    bool ContinueWithOtherJournals() override { return true; }
    void Message(std::string_view) override {}
  } quiet;
  ledger::PostingSettings settings;
  settings.year_dir = y.year_dir;
  settings.work_dir = y.year_dir;
  settings.EV = "26";
  settings.year = 2026;
  settings.HO = "12";
  settings.KDATE = *Date::FromYmd(2026, 12, 31);
  Result<ledger::PostingResult> posted = ledger::PostWorkFile(settings, quiet);
  if (!posted.ok()) PostedYearDie("posting run: " + posted.status().message());
  if (posted->outcome != ledger::PostingResult::Outcome::kPosted) PostedYearDie("posting run: nothing posted");
}

// SQLite's copy of the postings, indexed and analysed.
inline void PostedYearSqlite(const PostedYear& y) {
  std::filesystem::remove(y.sqlite);
  sqlite3* db = nullptr;
  if (sqlite3_open(y.sqlite.c_str(), &db) != SQLITE_OK) PostedYearDie("sqlite open");
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) PostedYearDie(sqlite3_errmsg(db));
  };
  exec("PRAGMA journal_mode=OFF");
  exec("PRAGMA synchronous=OFF");
  exec("CREATE TABLE postings (account TEXT, contra TEXT, month TEXT, date TEXT, txn INTEGER, voucher TEXT, "
       "text TEXT, amount INTEGER)");
  exec("BEGIN");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO postings VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr) != SQLITE_OK) {
    PostedYearDie(sqlite3_errmsg(db));
  }
  auto ledger_table = xbase::Table::Open(y.year_dir / "fkszfo26.dbf", {.read_only = true});
  if (!ledger_table.ok()) PostedYearDie(ledger_table.status().message());
  xbase::Table& t = **ledger_table;
  const int fok = t.FieldIndex("FOKSZAM"), ell = t.FieldIndex("ELLENSZLA"), honap = t.FieldIndex("HONAP"),
            datum = t.FieldIndex("DATUM"), biz = t.FieldIndex("BIZSZAM"), szoveg = t.FieldIndex("SZOVEG"),
            tart = t.FieldIndex("TARTOZIK"), kov = t.FieldIndex("KOVETEL");
  xbase::RecordScanner scan(t);
  while (scan.Next()) {
    if (scan.deleted()) continue;
    const std::string account = AllTrim(scan.Raw(fok)), contra = AllTrim(scan.Raw(ell)),
                      voucher = AllTrim(scan.Raw(biz)), text = AllTrim(scan.Raw(szoveg));
    const std::string_view month = scan.Raw(honap), date = scan.Raw(datum);
    Result<int64_t> d = scan.Units(tart), c = scan.Units(kov);
    if (!d.ok() || !c.ok()) PostedYearDie("fkszfo26: an amount");
    sqlite3_bind_text(st, 1, account.data(), static_cast<int>(account.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, contra.data(), static_cast<int>(contra.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, month.data(), static_cast<int>(month.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 4, date.data(), static_cast<int>(date.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 5, scan.recno());
    sqlite3_bind_text(st, 6, voucher.data(), static_cast<int>(voucher.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 7, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 8, *d - *c);
    if (sqlite3_step(st) != SQLITE_DONE) PostedYearDie(sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  PostedYearCheck(scan.status(), "fkszfo26");
  sqlite3_finalize(st);
  exec("COMMIT");
  exec("CREATE INDEX postings_account ON postings (account, date, txn)");
  exec("ANALYZE");
  sqlite3_close(db);
}

// The posted year of `lines` lines under `scratch`: made now, or taken as a
// previous run left it.
inline PostedYear PostedYearIn(const std::filesystem::path& scratch, long lines) {
  namespace fs = std::filesystem;
  PostedYear y;
  y.lines = lines;
  const fs::path dir = scratch / ("posted_year_" + std::to_string(lines));
  y.year_dir = dir / "2026";
  y.sqlite = dir / "postings.sqlite";
  y.journal = dir / "same.journal";
  PostedYearAccounts(y);
  const fs::path stamp = dir / "complete";
  if (fs::exists(stamp)) return y;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(y.year_dir);
  std::printf("making the posted year of %ld lines in %s ...\n", lines, dir.c_str());
  std::fflush(stdout);
  PostedYearLines(y);
  PostedYearPost(y);
  PostedYearSqlite(y);
  std::ofstream(stamp) << lines << "\n";
  return y;
}

}  // namespace zv::bench
