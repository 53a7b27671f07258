/*
 * Tests the batch command and the menu entry against real installations made by the installer
 * binary. The fixture installs a year, points drive C at it and builds argument lists for the main
 * binary; Spawn and Wait run several processes at once, each writing stdout and stderr into one
 * file. One test seeds 200 accounts with 100 postings each and runs two full-year sheets at the
 * same time. Another checks the refusal for an empty range. The last one drives the program in
 * tmux and compares the print file made from the screen with the batch command's.
 */
#include "reports/szamlalap_ops.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/installed_year.h"
#include "tests/support/tables.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"
#include "util/cp852.h"
#include "util/date.h"
#include "xbase/table.h"

// Passed to posix_spawn so the children inherit the test's environment, including the drive C
// setting.
extern char** environ;

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

// An installation made by the installer, drive C on its directory, and
// `zarevov --batch szamlalap` run on it.
class SzamlaLapBatchTest : public ::testing::Test {
 protected:
  // A failed installation stops each test before it touches the files.
  void SetUp() override { ASSERT_TRUE(inst_.ok()); }
  fs::path root() const { return inst_.root(); }
  fs::path company() const { return root() / "REZUZUR" / "MINTA"; }
  fs::path year() const { return company() / "2026"; }
  std::vector<std::string> Args(std::vector<std::string> words) const {
    // Puts the main binary's path and --batch in front of the command words.
    words.insert(words.begin(), {bin_ + "/main/zarevov", "--batch"});
    return words;
  }

  const std::string bin_ = ZV_BINARY_DIR;
  // Members initialize in declaration order, so the installation exists before drive C is pointed
  // at its drive.
  testing::InstalledYear inst_{bin_ + "/tools/zarevov-install"};
  testing::ScopedDriveC drive_c_{inst_.drive()};
  const fs::path drive_ = inst_.drive();
};

pid_t Spawn(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdout is truncated and stderr appended to the same file, so both streams end up in one
  // capture.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a full path; a failure returns -1, which
  // the ASSERT_GT catches.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  // Gives -1 when waiting fails or the child did not exit normally, for example when a signal
  // killed it.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Two runs of the whole year's sheet on one company year at once: each
// writes its own complete print file and CSV, the export table comes out
// whole (written aside and renamed), and nothing is left beside it.
TEST_F(SzamlaLapBatchTest, TwoRunsAtOnceEachWriteTheirOwnCompleteOutput) {
  // 200 × 100 = 20000 ledger lines, hence 20001 CSV lines with the header and 20000 export
  // records.
  constexpr int kAccounts = 200, kLinesEach = 100;
  {
    // Opened exclusively and closed again before the runs are spawned, so the batch processes can
    // open the tables.
    auto chart = xbase::Table::Open(year() / "fkszam26.dbf", {.exclusive = true});
    ASSERT_TRUE(chart.ok()) << chart.status().message();
    auto ledger = xbase::Table::Open(year() / "fkszfo26.dbf", {.exclusive = true});
    ASSERT_TRUE(ledger.ok()) << ledger.status().message();
    for (int a = 0; a < kAccounts; ++a) {
      // The accounts run from 31191000 to 31191199; all start with "3119", so --from 3119 --to
      // 3119 (filled to 31199999) covers every one.
      const std::string account = "3119" + std::to_string(1000 + a);
      ASSERT_TRUE((*chart)->Append().ok());
      ASSERT_TRUE((*chart)->Put("FOKSZAM", Value(account)).ok());
      ASSERT_TRUE((*chart)->Put("FOKNEV", Value("Vevo " + std::to_string(a))).ok());
      // 1000 = 100 lines × 10 debit, so the stored total matches the postings and the "nem ennyi"
      // warning must not be printed.
      ASSERT_TRUE((*chart)->Put("HALMTART", Value(Decimal::FromInt(kLinesEach * 10))).ok());
      for (int l = 0; l < kLinesEach; ++l) {
        ASSERT_TRUE((*ledger)->Append().ok());
        ASSERT_TRUE((*ledger)->Put("FOKSZAM", Value(account)).ok());
        ASSERT_TRUE((*ledger)->Put("ELLENSZLA", Value("911")).ok());
        // Without month options the runs cover the business year, which makes them full-period
        // runs that write the export table.
        ASSERT_TRUE((*ledger)->Put("HONAP", Value(l < 50 ? "03" : "07")).ok());
        // 1 + l % 28 keeps the day between 1 and 28, valid in every month.
        ASSERT_TRUE((*ledger)->Put("DATUM", Value(*Date::FromYmd(2026, l < 50 ? 3 : 7, 1 + l % 28))).ok());
        ASSERT_TRUE((*ledger)->Put("BIZSZAM", Value("K" + std::to_string(l))).ok());
        ASSERT_TRUE((*ledger)->Put("NAPLO", Value("5")).ok());
        ASSERT_TRUE((*ledger)->Put("TARTOZIK", Value(Decimal::FromInt(10))).ok());
      }
    }
    ASSERT_TRUE((*chart)->Close().ok());
    ASSERT_TRUE((*ledger)->Close().ok());
  }
  const fs::path out[2] = {drive_ / "a.txt", drive_ / "b.txt"};
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    const std::string n = i == 0 ? "a" : "b";
    // The two runs differ only in their output names, so their CSVs must match byte for byte.
    pids[i] = Spawn(Args({"szamlalap", "00101", "2026", "--from", "3119", "--to", "3119", "--out", (drive_ / (n + ".prn")).string(),
                          "--csv", (drive_ / (n + ".csv")).string()}),
                    out[i]);
    ASSERT_GT(pids[i], 0);
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Wait(pids[i]), 0) << testing::ReadFileBytes(out[i]);

  const fs::path xls = company() / ExportFileName(Clock::Today());
  for (const char* n : {"a", "b"}) {
    const std::string prn = testing::ReadFileBytes(drive_ / (std::string(n) + ".prn"));
    EXPECT_EQ(prn.rfind("\x1bP\x0f", 0), 0u) << n << ": elite off, condensed";
    EXPECT_EQ(prn.substr(prn.size() - 3), "\x1bP\x12") << n << ": the end, no form feed";
    // Samples every 37th account: 0, 37, 74, 111, 148 and 185.
    for (int a = 0; a < kAccounts; a += 37) {
      EXPECT_NE(prn.find("3119" + std::to_string(1000 + a) + "  Vevo " + std::to_string(a)), std::string::npos) << n;
    }
    EXPECT_EQ(prn.find(testing::H("A főkönyvi számon nem ennyi van!")), std::string::npos) << n;
    const std::string csv = testing::ReadFileBytes(drive_ / (std::string(n) + ".csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kAccounts * kLinesEach + 1) << n;
    // The capture holds stdout, where the batch prints the export table's path.
    EXPECT_NE(testing::ReadFileBytes(drive_ / (std::string(n) + ".txt")).find(xls.string()), std::string::npos);
  }
  EXPECT_EQ(testing::ReadFileBytes(drive_ / "a.csv"), testing::ReadFileBytes(drive_ / "b.csv"));
  EXPECT_EQ(testing::ReadRecords(xls).size(), static_cast<size_t>(kAccounts * kLinesEach));
  // Only the year directory and the export table may remain; a leftover side file from either run
  // would show up here.
  for (const auto& e : fs::directory_iterator(company())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "2026" || name == xls.filename().string()) << "left in the company directory: " << name;
  }
  // With --out given, the default print file must not be created.
  EXPECT_FALSE(fs::exists(year() / "szlala00.prn")) << "--out names the print file";
}

TEST_F(SzamlaLapBatchTest, NoAccountInTheRangeIsARefusal) {
  std::string out;
  // The shell merges stderr into stdout and closes stdin before running the binary.
  const int exit = testing::RunProgram(
      {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 </dev/null", bin_ + "/main/zarevov", "--batch", "szamlalap", "00101",
       "2026", "--from", "0", "--to", "0"},
      &out);
  EXPECT_EQ(exit, 2) << out;
  // The upper bound "0" is filled with 9s to "09999999", which gives the refusal text.
  EXPECT_NE(out.find("Nincs! 0 - 09999999"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(year() / "szlala00.prn"));
}

// The real program in a terminal, as a new user tries it on the demo year
// once posted: Kimutatások / "1  Főkönyvi számlalap", "Képernyőre", months
// 01-06 and the bank account alone.  The viewer shows the sheet; the print
// file is the one the batch command writes for the same answers.
TEST(SzamlaLapInTerminal, TheBankAccountsFirstHalfYearOnTheScreen) {
  // Skipped where tmux is missing instead of failing.
  if (!testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = ZV_BINARY_DIR;
  testing::InstalledYear inst(bin + "/tools/zarevov-install", {"--demo"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  testing::ScopedDriveC drive_c(inst.drive());
  // The demo year is posted first so the ledger has lines to list.
  ASSERT_EQ(testing::RunProgram({bin + "/main/zarevov", "--batch", "post", "00101", "2026", "--no-journal"}), 0);

  testing::TmuxWindow tmux(inst.TerminalCommand(bin + "/main/zarevov"));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.PassStartScreen()) << tmux.Screen();
  // The top bar opens on Forgalom; Kimutatások is two to the right.
  tmux.Keys({"Right", "Right", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("1  Főkönyvi számlalap")) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitForBottom("Képernyőre")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForBottom("Hónap:")) << tmux.Screen();
  // "0106" fills HO1 with "01" and HO2 with "06"; each full field moves on by itself.
  tmux.Type("0106");  // each month fills its field and moves on
  // Five digits do not fill the eight-wide field, so Enter moves on; the second account is the
  // upper bound.
  tmux.Type("38401");
  tmux.Keys({"Enter"});
  tmux.Type("38401");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Esc - kilépés")) << tmux.Screen();
  const std::string shown = tmux.Screen();
  // The title runs past the 80 columns: "... 01 - 06.hónap" from column 45.
  EXPECT_NE(shown.find("Főkönyvi számlalap 2026.év   01 - 0"), std::string::npos) << shown;
  EXPECT_NE(shown.find("38401"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nyitó:"), std::string::npos) << shown;
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("1  Főkönyvi számlalap")) << tmux.Screen();
  // Up to four more Escapes while the shell has not yet shown EXIT=.
  for (int i = 0; i < 4 && !tmux.WaitFor("EXIT=", 1); ++i) tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

  // The screen run writes szlala00.prn in the year directory.
  const std::string sheet = testing::ReadFileBytes(year_dir / "szlala00.prn");
  ASSERT_FALSE(sheet.empty());
  EXPECT_NE(sheet.find("\r\n01 01."), std::string::npos) << "January's lines are on the sheet";
  EXPECT_NE(sheet.find("\r\n06 06."), std::string::npos) << "and June's";
  const fs::path batch = inst.drive() / "batch.prn";
  ASSERT_EQ(testing::RunProgram({bin + "/main/zarevov", "--batch", "szamlalap", "00101", "2026", "--from-month", "01",
                                 "--to-month", "06", "--from", "38401", "--to", "38401", "--out", batch.string()}),
            0);
  EXPECT_EQ(sheet, testing::ReadFileBytes(batch)) << "the menu's sheet is the batch command's";
}

}  // namespace
}  // namespace zv::reports
