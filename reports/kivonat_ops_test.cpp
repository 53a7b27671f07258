/*
 * Exercises the trial balance and its summary four ways: batch runs spawned as separate processes,
 * refused batch options, a property check on random posted years, and the menu questions on a
 * headless console and in a real terminal. KivonatCsvCells and ReadKivonatCsv turn an exported CSV
 * into per-account figures and its whole text. KivonatSpawn and KivonatWait start a batch run
 * without waiting, so two can overlap. The fixtures install a year and point drive C at it for the
 * test's life. The property test compares two runs of the program with each other and with
 * ledger's balance of the same transactions.
 */
#include "reports/kivonat_ops.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/operations.h"
#include "print/printer_setup.h"
#include "store/karban.h"
#include "term/console.h"
#include "term/headless.h"
#include "term/keys.h"
#include "tests/support/company_year.h"
#include "tests/support/golden.h"
#include "tests/support/installed_year.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/text.h"
#include "xbase/table.h"

// Handed to posix_spawn so each child runs with this process's environment.
extern char** environ;

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

// The build directory; the program is under main/ and the installer under tools/.
const std::string kKivonatBin = ZV_BINARY_DIR;

// The cells of a CSV line (quoted cells may hold commas).
std::vector<std::string> KivonatCsvCells(const std::string& line) {
  // Starts with one empty cell, so an empty line gives one cell and a trailing comma gives a
  // trailing empty one: `a,"b,c",` gives {"a", "b,c", ""}.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes a doubled quote is one literal quote and its second character is skipped:
      // `"x""y"` gives x"y.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else {
        // Every other quote only switches quoting on or off and is not kept.
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      // A comma splits cells only outside quotes.
      cells.emplace_back();
    } else if (c != '\r') {
      cells.back() += c;
    }
  }
  return cells;
}

// The account lines of a trial balance's CSV: account -> debit balance -
// credit balance, and the whole text of the lines.
struct KivonatCsv {
  // Keyed by the account text of the second column; a repeated account keeps its last line.
  std::map<std::string, Decimal> balances;
  // Debit turnover and credit turnover, from the fourth and fifth columns.
  std::map<std::string, std::pair<Decimal, Decimal>> turnover;
  // Every line after the header, joined with "\n", so two exports can be compared whole, subtotal
  // lines included.
  std::string text;
};

KivonatCsv ReadKivonatCsv(const fs::path& csv) {
  KivonatCsv out;
  // Read in binary so the file's own line ends reach KivonatCsvCells, which drops the "\r".
  std::ifstream in(csv, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    out.text += line + "\n";
    const std::vector<std::string> c = KivonatCsvCells(line);
    // Only lines of exactly seven cells with an empty first cell are account lines; class and
    // total lines go into text alone.
    if (c.size() != 7 || !c[0].empty()) continue;
    // Debit balance minus credit balance, so a credit balance comes out negative.
    out.balances[c[1]] = *Decimal::Parse(c[5]) - *Decimal::Parse(c[6]);
    out.turnover[c[1]] = {*Decimal::Parse(c[3]), *Decimal::Parse(c[4])};
  }
  return out;
}

// Starts args[0] by its path, with no PATH search, and returns without waiting; the pid on
// success, -1 if the spawn failed.
pid_t KivonatSpawn(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output creates the file or empties it first.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error opens the same file for appending, so its messages do not overwrite from the
  // file's start.
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The child's exit code; -1 if waitpid fails or the child ended without exiting, for example by a
// signal.
int KivonatWait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An installed year, drive C on its directory, the program run on it.
class KivonatBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(inst_.ok()); }
  fs::path year() const { return inst_.year_dir(); }
  // Puts the program's path and "--batch" before the words.
  std::vector<std::string> Args(std::vector<std::string> words) const {
    words.insert(words.begin(), {kKivonatBin + "/main/zarevov", "--batch"});
    return words;
  }
  // Standard output and standard error together into *out.
  int Zarevov(std::vector<std::string> words, std::string* out) {
    // The program and its words reach the shell as $0 and $@, so nothing needs quoting; exec keeps
    // the exit code the program's own, 2>&1 merges the two outputs, and /dev/null as input means a
    // question cannot wait for a key.
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 </dev/null"};
    for (const std::string& a : Args(std::move(words))) argv.push_back(a);
    return testing::RunProgram(argv, out);
  }

  // Declared before drive_c_, which is built from inst_.drive(): members are built in declaration
  // order.
  testing::InstalledYear inst_{kKivonatBin + "/tools/zarevov-install"};
  testing::ScopedDriveC drive_c_{inst_.drive()};
};

// Two workstations run trial balances of different months at once: each
// sums into a copy of its own and prints its own figures; the day's
// exports come out whole, from one of them.
TEST_F(KivonatBatchTest, TwoPeriodTrialBalancesAtOnceGetTheirOwnFigures) {
  // 150 accounts of 120 lines each give 18,000 ledger lines.
  constexpr int kAccounts = 150, kLinesEach = 120;
  {
    auto chart = xbase::Table::Open(year() / "fkszam26.dbf", {.exclusive = true});
    ASSERT_TRUE(chart.ok()) << chart.status().message();
    auto ledger = xbase::Table::Open(year() / "fkszfo26.dbf", {.exclusive = true});
    ASSERT_TRUE(ledger.ok()) << ledger.status().message();
    for (int a = 0; a < kAccounts; ++a) {
      // Accounts 31191000 to 31191149, all in class 3, which --class 3 selects.
      const std::string account = "3119" + std::to_string(1000 + a);
      ASSERT_TRUE((*chart)->Append().ok());
      ASSERT_TRUE((*chart)->Put("FOKSZAM", Value(account)).ok());
      ASSERT_TRUE((*chart)->Put("FOKNEV", Value("Vevo " + std::to_string(a))).ok());
      for (int l = 0; l < kLinesEach; ++l) {
        // The first half in March at 10 each, the second in July at 7.
        const bool march = l < kLinesEach / 2;
        ASSERT_TRUE((*ledger)->Append().ok());
        ASSERT_TRUE((*ledger)->Put("FOKSZAM", Value(account)).ok());
        ASSERT_TRUE((*ledger)->Put("HONAP", Value(march ? "03" : "07")).ok());
        ASSERT_TRUE((*ledger)->Put("NAPLO", Value("5")).ok());
        // Only the debit is filled, so every account's credit turnover is 0: 60 lines × 10 in
        // March and 60 × 7 in July.
        ASSERT_TRUE((*ledger)->Put("TARTOZIK", Value(Decimal::FromInt(march ? 10 : 7))).ok());
      }
    }
    ASSERT_TRUE((*chart)->Close().ok());
    ASSERT_TRUE((*ledger)->Close().ok());
  }
  struct Run {
    const char* period;
    int each;  // the debit of every account
  };
  // 10 × 120 / 2 = 600 for 01-06 and 7 × 120 / 2 = 420 for 07-12; a run that summed the other's
  // months would show the other figure.
  const Run runs[2] = {{"01-06", 10 * kLinesEach / 2}, {"07-12", 7 * kLinesEach / 2}};
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    // Each run writes its own print file, CSV and output text under the drive, numbered by its
    // index.
    pids[i] = KivonatSpawn(Args({"kivonat", "00101", "2026", "--period", runs[i].period, "--class", "3", "--out",
                                 (inst_.drive() / (n + ".prn")).string(), "--csv",
                                 (inst_.drive() / (n + ".csv")).string()}),
                           inst_.drive() / (n + ".txt"));
    ASSERT_GT(pids[i], 0);
  }
  for (int i = 0; i < 2; ++i) {
    // The run's own output is shown when it failed.
    EXPECT_EQ(KivonatWait(pids[i]), 0) << testing::ReadFileBytes(inst_.drive() / (std::to_string(i) + ".txt"));
  }
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].period);
    const KivonatCsv csv = ReadKivonatCsv(inst_.drive() / (std::to_string(i) + ".csv"));
    // Every account shows up once in each export.
    ASSERT_EQ(csv.turnover.size(), static_cast<size_t>(kAccounts));
    for (const auto& [account, figures] : csv.turnover) {
      ASSERT_EQ(figures.first, Decimal::FromInt(runs[i].each)) << account;
    }
    const std::string prn = testing::ReadFileBytes(inst_.drive() / (std::to_string(i) + ".prn"));
    // The period appears in the printed title.
    EXPECT_NE(prn.find(testing::H("Főkönyvi kivonat  2026.") + runs[i].period + testing::H(". hó")), std::string::npos);
    for (int a = 0; a < kAccounts; ++a) {
      // The expected day's export of each run: account, name, debit, 0, tab-separated, CRLF lines,
      // in account order.
      texts[i] += "3119" + std::to_string(1000 + a) + "\tVevo " + std::to_string(a) + "\t" +
                  std::to_string(runs[i].each) + "\t0\r\n";
    }
  }
  // The day's export is named "fk" and today's date string without its first two characters.
  const std::string exported = testing::ReadFileBytes(inst_.company_dir() / ("fk" + Clock::Today().Dtos().substr(2) + ".txt"));
  // Whichever run wrote it last, the file must be that run's text whole, not a mix of both.
  EXPECT_TRUE(exported == texts[0] || exported == texts[1]) << exported.substr(0, 200);
  // No work table is left behind in the year directory.
  EXPECT_FALSE(fs::exists(year() / "tempfksz.dbf"));
}

TEST_F(KivonatBatchTest, WrongOptionsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each case must exit with 2 and print its message; the kivossz and napfogy cases get their
  // usage text.
  const Case cases[] = {
      {{"kivonat", "00101", "2026", "--period", "3-5"}, "--period takes full, MM-MM or no-closing"},
      {{"kivonat", "00101", "2026", "--period", "05-03"}, "Rossz hónap! Az üzleti év hónapjai: 01-13"},
      {{"kivonat", "00101", "2026", "--class", "45"}, "--class takes one digit"},
      {{"kivonat", "00101", "2026", "--currency"}, "the company keeps no foreign currency"},
      {{"kivonat", "00101", "2026", "--unit", "1?"}, "the company keeps no units"},
      {{"kivonat", "00101", "2026", "--opening", "maybe"}, "--opening takes yes or no"},
      {{"kivossz", "00101", "2026", "--class", "4"}, "usage: zarevov --batch kivossz"},
      {{"napfogy", "00101", "2026", "--period", "01-03"}, "usage: zarevov --batch napfogy"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The last word names the failing case.
    EXPECT_EQ(Zarevov(c.args, &out), 2) << c.args.back();
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args.back() << ": " << out;
  }
  // Refused runs leave no print file under the default names.
  EXPECT_FALSE(fs::exists(year() / "kivona00.prn"));
  EXPECT_FALSE(fs::exists(year() / "kivoss00.prn"));
}

// A random year of voucher lines (opening and closing journals among
// them), posted; the accounts' opening typed on the chart when `NYBE`.
class RandomPostedYear {
 public:
  // Reads the chart's accounts, types the openings when NYBE, then appends 400 lines to
  // fkforw26.dbf while building the same transactions as a ledger journal.
  RandomPostedYear(const testing::InstalledYear& inst, unsigned seed, bool NYBE) : rng_(seed) {
    // The accounts of the installed chart.
    for (const testing::Record& r : testing::ReadRecords(inst.year_dir() / "fkszam26.dbf")) {
      accounts_.push_back(AllTrim(r.at("FOKSZAM").str()));
    }
    if (NYBE) TypeOpenings(inst.year_dir() / "fkszam26.dbf");
    auto work = xbase::Table::Open(inst.year_dir() / "fkforw26.dbf", {.exclusive = true});
    EXPECT_TRUE(work.ok()) << work.status().message();
    // If the work table does not open, the year has no lines; the EXPECT above already reports it.
    if (!work.ok()) return;
    constexpr int kLines = 400;
    for (int i = 1; i <= kLines; ++i) {
      const int month = Pick(12) + 1;
      const std::string journal = i <= 20 ? "0" : i > kLines - 20 ? "7" : std::string(1, "3356"[Pick(4)]);
      const std::string account = accounts_[Pick(accounts_.size())];
      const std::string contra = journal == "0" ? "491" : journal == "7" ? "492" : accounts_[Pick(accounts_.size())];
      const bool debit = Pick(2) == 0;
      // 0.01 to 50,000.00: FromUnits of 1 to 5,000,000 with two decimals.
      const Decimal amount = Decimal::FromUnits(static_cast<int64_t>(Pick(5000000)) + 1, 2);
      char month_text[3];
      // Two digits and the terminator fit the three bytes; months are 1 to 12.
      std::snprintf(month_text, sizeof month_text, "%02d", month);
      auto put = [&](const char* f, Value v) { EXPECT_TRUE((*work)->Put(f, std::move(v)).ok()) << f; };
      EXPECT_TRUE((*work)->Append().ok());
      put("SORSZ", Value(PadLeft(std::to_string(i), 5)));
      put("HONAP", Value(std::string(month_text)));
      put("BIZSZAM", Value("R" + std::to_string(i)));
      put("JELL", Value(debit ? "T" : "K"));
      put("FOKSZAM", Value(account));
      put("ELLENSZLA", Value(contra));
      put("ERTEK", Value(amount));
      // Days 1 to 28 exist in every month.
      put("DATUM", Value(*Date::FromYmd(2026, month, 1 + Pick(28))));
      put("ROGZDAT", Value(*Date::FromYmd(2026, month, 1)));
      put("NAPLO", Value(journal));
      // The same transaction for ledger.
      const std::string& to = debit ? account : contra;
      const std::string& from = debit ? contra : account;
      journal_ += "2026/" + std::string(month_text) + "/01 R" + std::to_string(i) + "\n    A:" + to + "  " +
                  amount.ToString(2) + "\n    A:" + from + "\n";
    }
    EXPECT_TRUE((*work)->Close().ok());
  }
  const std::string& journal() const { return journal_; }

 private:
  // Uniform over 0 to n-1; n must be at least 1.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // Openings typed on every fifth account, the cumulative figures equal to
  // them as the account form leaves them; ledger gets them as an opening
  // transaction.
  void TypeOpenings(const fs::path& chart) {
    auto t = xbase::Table::Open(chart, {.exclusive = true});
    ASSERT_TRUE(t.ok()) << t.status().message();
    std::string opening = "2026/01/01 Nyitás\n";
    // Records 1, 6, 11 and so on.
    for (uint32_t r = 1; r <= (*t)->RecCount(); r += 5) {
      ASSERT_TRUE((*t)->Go(r).ok());
      // Debit and credit each from 0.00 to 9,999.99.
      const Decimal debit = Decimal::FromUnits(static_cast<int64_t>(Pick(1000000)), 2);
      const Decimal credit = Decimal::FromUnits(static_cast<int64_t>(Pick(1000000)), 2);
      // The opening and the cumulative figure get the same value.
      for (const char* f : {"NYTART", "HALMTART"}) ASSERT_TRUE((*t)->Put(f, Value(debit)).ok());
      for (const char* f : {"NYKOV", "HALMKOV"}) ASSERT_TRUE((*t)->Put(f, Value(credit)).ok());
      // Each account's net opening; the "Equity" posting without the A: prefix takes the balancing
      // amount, and the ^A: query later leaves it out.
      opening += "    A:" + AllTrim((*t)->Text("FOKSZAM")) + "  " + (debit - credit).ToString(2) + "\n";
    }
    opening += "    Equity\n";
    journal_ += opening;
    ASSERT_TRUE((*t)->Close().ok());
  }

  // One seeded generator draws everything in order, openings first, so a seed and the NYBE switch
  // fix the whole year.
  std::mt19937 rng_;
  std::vector<std::string> accounts_;
  std::string journal_;
};

// On random posted years the trial balance of all the months with the
// opening is the trial balance of the year as posted, line for line, and
// ledger's balance of the same transactions agrees with it account for
// account; with the opening typed on the accounts and without.
TEST(KivonatProperty, AllTheMonthsWithTheOpeningAreTheYearAsPosted) {
  // Four years: two seeds, with the opening on the accounts and without.
  for (const bool NYBE : {false, true}) {
    for (const unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(NYBE ? "opening on the accounts" : "opening journal") + ", seed " +
                   std::to_string(seed));
      testing::InstalledYear inst(kKivonatBin + "/tools/zarevov-install");
      ASSERT_TRUE(inst.ok());
      testing::ScopedDriveC drive_c(inst.drive());
      if (NYBE) {
        // Turns CNYBE on in the company register, so the program reads the openings from the
        // chart.
        auto reg = xbase::Table::Open(inst.root() / "REZUZUR" / "FOKCEG.dbf", {.exclusive = true});
        ASSERT_TRUE(reg.ok());
        ASSERT_TRUE((*reg)->Put("CNYBE", Value(true)).ok());
        ASSERT_TRUE((*reg)->Close().ok());
      }
      const RandomPostedYear year(inst, seed, NYBE);
      const std::string zarevov = kKivonatBin + "/main/zarevov";
      std::string out;
      // Posts the year with closing, without printing the journal.
      ASSERT_EQ(testing::RunProgram({zarevov, "--batch", "post", "00101", "2026", "--no-journal", "--closing", "yes"},
                                    &out),
                0)
          << out;
      const fs::path full = inst.drive() / "full.csv", months = inst.drive() / "months.csv";
      // With no --period, the year as posted.
      ASSERT_EQ(testing::RunProgram({zarevov, "--batch", "kivonat", "00101", "2026", "--csv", full.string()}, &out), 0);
      ASSERT_EQ(testing::RunProgram({zarevov, "--batch", "kivonat", "00101", "2026", "--period", "01-12", "--opening",
                                     "yes", "--csv", months.string()},
                                    &out),
                0);
      const KivonatCsv posted = ReadKivonatCsv(full), summed = ReadKivonatCsv(months);
      // More than 50 account lines, so a nearly empty year cannot pass.
      ASSERT_GT(posted.turnover.size(), 50u);
      // The two exports must match line for line, totals included.
      EXPECT_EQ(summed.text, posted.text);

      const fs::path journal = inst.drive() / "same.journal";
      std::ofstream(journal, std::ios::binary) << year.journal();
      std::string balances;
      // One flat line per account, account and total tab-separated, no grand total, only accounts
      // matching ^A:.
      ASSERT_EQ(testing::RunProgram({"ledger", "-f", journal.string(), "balance", "--flat", "--no-total", "--format",
                                     "%(account)\t%(display_total)\n", "^A:"},
                                    &balances),
                0);
      std::map<std::string, Decimal> by_ledger;
      std::istringstream lines(balances);
      for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const Decimal d = *Decimal::Parse(line.substr(tab + 1));
        // substr(2, ...) drops the "A:" prefix; zero balances are dropped on both sides, since one
        // side may list a zero account and the other not.
        if (!d.IsZero()) by_ledger[line.substr(2, tab - 2)] = d;
      }
      std::map<std::string, Decimal> by_us;
      for (const auto& [account, balance] : posted.balances) {
        if (!balance.IsZero()) by_us[account] = balance;
      }
      EXPECT_GT(by_ledger.size(), 50u);
      // Every nonzero debit-minus-credit balance equals ledger's sum for the account.
      EXPECT_EQ(by_us, by_ledger);
    }
  }
}

// The rows of the screen that the questions use, at every picture shown.
class KivonatQuestionRows : public HeadlessBackend {
 public:
  // Keeps rows 22 and 24 of every frame shown, the third row from the bottom and the bottom row of
  // the 25-row screen.
  void Present(const Screen& screen) override {
    HeadlessBackend::Present(screen);
    third_from_bottom.push_back(screen.RowText(22));
    bottom.push_back(screen.RowText(24));
  }
  // Whether any recorded frame's row contains the text.
  bool Showed(const std::vector<std::string>& rows, const std::string& text) const {
    for (const std::string& r : rows) {
      if (r.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> third_from_bottom, bottom;
};

// The questions on the console for a company that types its opening on
// the accounts and is not simplified: a period without the opening ("Nyitó
// is:" on the third row from the bottom, the opening left out in the
// title) and without the cost-type class ("5 is:" Nem at column 20).
class KivonatScreenTest : public testing::CompanyYearTest {
 protected:
  void SetUp() override {
    // A non-demo 2026 year.
    Install(2026, /*demo=*/false);
    auto backend = std::make_unique<KivonatQuestionRows>();
    // The pointer is kept before the move; afterwards the console owns the backend.
    rows_ = backend.get();
    // A 25 × 80 screen, the size the row numbers above assume.
    ASSERT_TRUE(Console::Get().Install(std::move(backend), 25, 80).ok());
    run_.CN = "Minta Kft.";
    run_.KDATE = *Date::FromYmd(2026, 3, 15);
    run_.printer = *print::PrinterSetup("W", " ");
    // Runs KARBAN on the new year before the test's questions.
    ASSERT_TRUE(store::KARBAN(run_, false, false, true, &no_wait_).ok());
  }
  KivonatQuestionRows* rows_ = nullptr;
};

TEST_F(KivonatScreenTest, APeriodWithoutTheOpeningAndWithoutClassFive) {
  app::Run& run = run_;
  KivonatQuestionRows* rows = rows_;
  // A company that types its opening on the accounts and is not simplified is asked "Nyitó is:"
  // and "5 is:".
  run.company.NYBE = true;
  run.company.EGYSZ = false;
  app::Operations ops = app::BuiltInOperations();
  RegisterKivonatOperations(ops);
  // No delivery; "Adott időszak" 01-03; "Nyitó is:" Nem; all classes;
  // "5 is:" Nem; "Részletes".
  rows->Feed(*ParseKeys("Esc Right Enter 0 1 0 3 Right Enter Enter Right Enter Enter"));
  ASSERT_TRUE(ops.Call(run, "KIVONAT"));
  // Every fed key was used: no question was left out or added.
  EXPECT_EQ(rows->KeysLeft(), 0u);
  EXPECT_TRUE(rows->Showed(rows->third_from_bottom, testing::H("Nyitó is:")));
  EXPECT_TRUE(rows->Showed(rows->bottom, testing::H("Adott hó:")));
  EXPECT_TRUE(rows->Showed(rows->bottom, testing::H("Számlaosztály:")));
  bool five_at_20 = false;
  // Column 20, counted from zero, of the bottom row.
  for (const std::string& r : rows->bottom) five_at_20 |= r.substr(20, 5) == "5 is:";
  EXPECT_TRUE(five_at_20);
  const std::string printed = testing::ReadFileBytes(Year("kivona00.prn"));
  EXPECT_NE(printed.find(testing::H("Főkönyvi kivonat  2026.01-03. hó   nyitó nélkül")), std::string::npos);
  // Class heading lines start a line with the class digit and spaces.
  EXPECT_NE(printed.find("\r\n4      "), std::string::npos) << "class 4 is there";
  EXPECT_EQ(printed.find("\r\n5      "), std::string::npos) << "class 5 is left out";
  EXPECT_NE(printed.find("\r\n6      "), std::string::npos) << "class 6 is there";
}

// The real program in a terminal on the posted demo year: the trial
// balance of months 01-03 shown in the viewer, then the summary.
TEST(KivonatInTerminal, ThePeriodTrialBalanceAndTheSummaryOnTheScreen) {
  // Skipped where tmux is missing.
  if (!testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // A demo year with one month.
  testing::InstalledYear inst(kKivonatBin + "/tools/zarevov-install", {"--demo", "--months", "1"});
  ASSERT_TRUE(inst.ok());
  {
    // Drive C is set only for the posting run.
    testing::ScopedDriveC drive_c(inst.drive());
    ASSERT_EQ(testing::RunProgram({kKivonatBin + "/main/zarevov", "--batch", "post", "00101", "2026", "--no-journal"}),
              0);
  }
  testing::TmuxWindow tmux(inst.TerminalCommand(kKivonatBin + "/main/zarevov"));
  ASSERT_TRUE(tmux.started());
  // The start-up questions: the posting date is accepted and month 01 chosen.
  ASSERT_TRUE(tmux.WaitFor("A könyvelés dátuma:")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mely havi forgalom:")) << tmux.Screen();
  tmux.Keys({"0", "1", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Vége")) << tmux.Screen();
  // Kimutatások / 2 Főkönyvi kivonat.
  tmux.Keys({"Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("2  Főkönyvi kivonat")) << tmux.Screen();
  tmux.Keys({"2"});
  ASSERT_TRUE(tmux.WaitForBottom("Képernyőre")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Adott időszak")) << tmux.Screen();
  tmux.Keys({"Right", "Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Adott hó:")) << tmux.Screen();
  // Types both months, 01 and 03.
  tmux.Type("0103");
  // The form ends when its last field fills up.
  if (!tmux.WaitForBottom("Számlaosztály:", 2)) tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Számlaosztály:")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Részletes")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Esc - kilépés")) << tmux.Screen();
  std::string screen = tmux.Screen();
  // The viewer shows the first 80 columns.
  EXPECT_NE(screen.find("Főkönyvi kivonat  2026.01-03. h"), std::string::npos) << screen;
  EXPECT_NE(screen.find("1      összesen"), std::string::npos) << screen;
  const std::string printed = testing::ReadFileBytes(inst.year_dir() / "kivona00.prn");
  // The print file holds the full line beyond the viewer's width.
  EXPECT_NE(printed.find(testing::H("       Összesen")), std::string::npos);
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("3  Főkönyvi kivonat összesítő")) << tmux.Screen();
  // 3 Főkönyvi kivonat összesítő, the year as posted.
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.WaitForBottom("Képernyőre")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Teljes")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Esc - kilépés")) << tmux.Screen();
  screen = tmux.Screen();
  EXPECT_NE(screen.find("Főkönyvi kivonat összesítő  2026.01."), std::string::npos) << screen;
  EXPECT_NE(screen.find("3   számlaosztály"), std::string::npos) << screen;
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("3  Főkönyvi kivonat összesítő")) << tmux.Screen();
  // No "EXIT=" on the screen: the program is still running after both reports.
  EXPECT_EQ(tmux.Screen().find("EXIT="), std::string::npos) << tmux.Screen();
  EXPECT_NE(testing::ReadFileBytes(inst.year_dir() / "kivoss00.prn").find(testing::H("1-9 számlaosztály")),
            std::string::npos);
  // No work table is left behind after the two reports.
  EXPECT_FALSE(fs::exists(inst.year_dir() / "tempfksz.dbf"));
}

}  // namespace
}  // namespace zv::reports
