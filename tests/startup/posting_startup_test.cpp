// A posting run killed half-way, and the next start of the program: the run
// journal puts the year back as it was before the run, and the start tells
// the accountant to post again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "store/catalog.h"
#include "ledger/posting.h"
#include "tests/startup/fixture.h"
#include "util/cp852.h"
#include "util/os_file.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Record = std::map<std::string, xbase::Value>;

constexpr const char* kTables[] = {"fkforw", "fkforg", "fkszam", "fkszfo", "fknagy"};

// The five tables of a posting run, record by record.
std::map<std::string, std::vector<Record>> YearOf(const fs::path& dir) {
  std::map<std::string, std::vector<Record>> out;
  for (const char* t : kTables) out[t] = Installation::Records(dir / (std::string(t) + "26.dbf"));
  return out;
}

class PostingStartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::SetFixed(*Date::FromYmd(2026, 3, 15), "09:30:00"); }
  void TearDown() override { Clock::SetFixed(Date()); }

  // Accounts, journals and four lines of March in the fixture's year.
  void FillYear(const fs::path& dir) {
    auto fields = store::Layout("fkforg", {.year = 2026});
    ASSERT_TRUE(fields.ok());
    auto forg = xbase::Table::Create(dir / "fkforg26.dbf", *fields);
    ASSERT_TRUE(forg.ok()) << forg.status().ToString();
    ASSERT_TRUE((*forg)->Close().ok());
    for (const char* account : {"311", "381", "466", "911"}) {
      Installation::AddRecord(dir / "fkszam26.dbf", {{"FOKSZAM", account}});
    }
    for (const char* journal : {"2", "3"}) Installation::AddRecord(dir / "fknagy26.dbf", {{"NAPLO", journal}});
    struct Line {
      const char* NAPLO;
      const char* BIZSZAM;
      const char* FOKSZAM;
      const char* ELLENSZLA;
      int64_t ERTEK;
    } lines[] = {{"1", "B1", "384", "311", 1000}, {"2", "P1", "381", "311", 250},
                 {"3", "V1", "466", "384", 70},   {"1", "B2", "384", "911", 5}};
    int serial = 0;
    for (const Line& l : lines) {
      Installation::AddRecord(dir / "fkforw26.dbf",
                              {{"SORSZ", PadLeft(std::to_string(++serial), 5)},
                               {"HONAP", "03"},
                               {"NAPLO", l.NAPLO},
                               {"BIZSZAM", l.BIZSZAM},
                               {"JELL", "T"},
                               {"FOKSZAM", l.FOKSZAM},
                               {"ELLENSZLA", l.ELLENSZLA},
                               {"ERTEK", xbase::Value(Decimal::FromUnits(l.ERTEK * 100, 2))},
                               {"DATUM", xbase::Value(*Date::FromYmd(2026, 3, 10))}});
    }
  }

  // Where a test stops a run: before its first flush of the ledger
  // postings (util/os_file.h), when the marker and the run journal exist and
  // the postings and lines of the month are in the files.
  static bool AtFinalFlush(const FsCall& call) {
    return call.op == FsOp::kFlush && Lower(fs::path(call.path).filename().string()) == "fkszfo26.dbf";
  }
  enum class Stop { kNone, kKill, kPause };

  // Runs the posting in a child process: whole (kNone), killed at
  // AtFinalFlush (kKill), or stopped there (kPause): the child writes a
  // byte to `paused_fd` and goes on when a byte comes on `go_on_fd`.
  static void PostInChild(const fs::path& dir, Stop stop, int paused_fd = -1, int go_on_fd = -1) {
    const pid_t child = fork();
    if (child == 0) {
      SetFsHook([&](const FsCall& call) {
        if (stop == Stop::kNone || !AtFinalFlush(call)) return Status::Ok();
        if (stop == Stop::kKill) raise(SIGKILL);
        char c = 'p';
        (void)!write(paused_fd, &c, 1);
        (void)!read(go_on_fd, &c, 1);
        return Status::Ok();
      });
      struct Quiet : ledger::PostingQuestions {
        bool ContinueWithOtherJournals() override { return true; }
        void Message(std::string_view) override {}
      } quiet;
      ledger::PostingSettings s;
      s.year_dir = dir;
      s.work_dir = dir;
      s.EV = "26";
      s.year = 2026;
      s.HO = "03";
      s.KDATE = *Date::FromYmd(2026, 3, 15);
      auto r = ledger::PostWorkFile(s, quiet);
      _exit(r.ok() && r->outcome == ledger::PostingResult::Outcome::kPosted ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (stop == Stop::kKill) {
      EXPECT_TRUE(WIFSIGNALED(status)) << "the run was not killed at its final flush";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run did not post";
    }
  }
};

TEST_F(PostingStartupTest, RunKilledHalfWayIsUndoneAtTheNextStart) {
  Installation inst;
  const fs::path dir = inst.year_dir();
  FillYear(dir);
  const auto before = YearOf(dir);
  ASSERT_EQ(before.at("fkforw").size(), 4u);

  // A whole run, on a copy of the year.
  const fs::path copy = inst.drive() / "masolat";
  fs::copy(dir, copy, fs::copy_options::recursive);
  PostInChild(copy, Stop::kNone);
  ASSERT_NE(YearOf(copy), before) << "a whole run changes the year";

  // Killed half-way: the marker and the run journal stay, and the year is
  // neither before nor after.
  PostInChild(dir, Stop::kKill);
  ASSERT_TRUE(fs::exists(dir / "konyv.baj"));
  ASSERT_TRUE(fs::exists(dir / "konyv.jnl"));
  ASSERT_NE(YearOf(dir), before) << "killed before anything was written";

  app::Run run;
  StartResult r = StartProgram(run, inst, dir, "00101", "2026", "Enter Enter Home Ctrl+Y \"03\" Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_TRUE(r.Showed(Cp852ToUtf8(ledger::RolledBackMessage()), 24));
  EXPECT_FALSE(r.Showed("A könyvelés közepette leállt a gép!"));
  EXPECT_FALSE(fs::exists(dir / "konyv.baj"));
  EXPECT_FALSE(fs::exists(dir / "konyv.jnl"));
  EXPECT_EQ(YearOf(dir), before);
  // The month offered is that of the lines put back.
  EXPECT_TRUE(r.Showed("Mely havi forgalom:"));
}

// The program started on another workstation while a run is going (the
// run stopped half-way by the test): the start says that a run is in
// progress and touches nothing; the run then ends as if alone.
TEST_F(PostingStartupTest, StartDuringARunLeavesTheRunAlone) {
  Installation inst;
  const fs::path dir = inst.year_dir();
  FillYear(dir);
  const fs::path copy = inst.drive() / "masolat";
  fs::copy(dir, copy, fs::copy_options::recursive);
  PostInChild(copy, Stop::kNone);
  const auto after = YearOf(copy);

  int paused[2], go_on[2];
  ASSERT_EQ(pipe(paused), 0);
  ASSERT_EQ(pipe(go_on), 0);
  std::thread runner([&] { PostInChild(dir, Stop::kPause, paused[1], go_on[0]); });
  char c = 0;
  ASSERT_EQ(read(paused[0], &c, 1), 1);
  ASSERT_TRUE(fs::exists(dir / "konyv.baj"));
  app::Run run;
  StartResult r = StartProgram(run, inst, dir, "00101", "2026", "Enter Enter Home Ctrl+Y \"03\" Enter Esc Esc Esc");
  EXPECT_TRUE(r.Showed(Cp852ToUtf8(ledger::RunInProgressMessage()), 24));
  EXPECT_FALSE(r.Showed(Cp852ToUtf8(ledger::RolledBackMessage()), 24));
  EXPECT_FALSE(r.Showed("A könyvelés közepette leállt a gép!"));
  EXPECT_TRUE(fs::exists(dir / "konyv.baj"));
  ASSERT_EQ(write(go_on[1], &c, 1), 1);
  runner.join();
  for (int fd : {paused[0], paused[1], go_on[0], go_on[1]}) close(fd);
  EXPECT_FALSE(fs::exists(dir / "konyv.baj"));
  EXPECT_FALSE(fs::exists(dir / "konyv.jnl"));
  EXPECT_EQ(YearOf(dir), after);
}

// Two batch posting runs of the real program started on one year at
// nearly the same moment (one accountant posting while another posts or
// starts): whatever the timing, the year is posted exactly once and left
// sound, and neither run undoes the other.
TEST_F(PostingStartupTest, TwoBatchRunsAtOnceBookTheYearOnce) {
  Clock::SetFixed(Date());
  TempDir tmp;
  const fs::path root = tmp / "KORVANT";
  ASSERT_EQ(RunProgram({ZV_INSTALLER, root.string()}), 0);
  ASSERT_EQ(RunProgram({ZV_INSTALLER, root.string(), "--company", "Minta Kft.", "--dir", "MINTA", "--year", "2026",
                        "--demo"}),
            0);
  const fs::path year = root / "REZUZUR" / "MINTA" / "2026";
  const size_t lines = Installation::Records(year / "fkforw26.dbf").size();
  ASSERT_GT(lines, 100u);
  const fs::path saved = tmp / "saved";
  fs::copy(year, saved, fs::copy_options::recursive);
  ASSERT_EQ(setenv("KORVANT_DRIVE_C", tmp.path().c_str(), 1), 0);
  for (int delay_ms : {0, 3, 10, 30, 80, 200}) {
    fs::remove_all(year);
    fs::copy(saved, year, fs::copy_options::recursive);
    int rc[2] = {-1, -1};
    auto post = [&](int i) { rc[i] = RunProgram({ZV_PROGRAM, "--batch", "post", "00101", "2026"}); };
    std::thread first(post, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    std::thread second(post, 1);
    first.join();
    second.join();
    for (int i : {0, 1}) EXPECT_TRUE(rc[i] == 0 || rc[i] == 2) << "run " << i << " after " << delay_ms << " ms: " << rc[i];
    EXPECT_TRUE(rc[0] == 0 || rc[1] == 0) << delay_ms;
    EXPECT_FALSE(fs::exists(year / "konyv.baj")) << delay_ms;
    EXPECT_FALSE(fs::exists(year / "konyv.jnl")) << delay_ms;
    const auto posted = Installation::Records(year / "fkforg26.dbf");
    const auto left = Installation::Records(year / "fkforw26.dbf");
    EXPECT_EQ(posted.size() + left.size(), lines) << delay_ms;
    EXPECT_GT(posted.size(), 0u);
    Decimal debit = Decimal::FromUnits(0, 2), credit = Decimal::FromUnits(0, 2);
    for (auto& p : Installation::Records(year / "fkszfo26.dbf")) {
      debit += p["TARTOZIK"].num();
      credit += p["KOVETEL"].num();
    }
    EXPECT_EQ(debit, credit) << delay_ms;
    EXPECT_FALSE(debit.IsZero()) << delay_ms;
  }
  unsetenv("KORVANT_DRIVE_C");
}

}  // namespace
}  // namespace zv::testing
