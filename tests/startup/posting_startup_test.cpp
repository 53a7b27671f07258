// A posting run killed half-way, and the next start of the program: the run
// journal puts the year back as it was before the run, and the start tells
// the accountant to post again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/catalog.h"
#include "store/konyvel.h"
#include "tests/startup/fixture.h"
#include "util/cp852.h"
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

  // Runs the posting in a child process and returns the number of writes a
  // whole run makes, or kills the child before write `kill_at`.
  static uint64_t PostInChild(const fs::path& dir, uint64_t kill_at) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_fd[0]);
      uint64_t writes = 0;
      store::SetPostingWriteHook([&](uint64_t n) {
        writes = n;
        if (n == kill_at) raise(SIGKILL);
      });
      struct Quiet : store::PostingQuestions {
        bool ContinueWithOtherJournals() override { return true; }
        void Message(std::string_view) override {}
      } quiet;
      store::PostingSettings s;
      s.year_dir = dir;
      s.work_dir = dir;
      s.EV = "26";
      s.year = 2026;
      s.HO = "03";
      s.KDATE = *Date::FromYmd(2026, 3, 15);
      auto r = store::PostWorkFile(s, quiet);
      (void)!write(pipe_fd[1], &writes, sizeof writes);
      _exit(r.ok() && r->outcome == store::PostingResult::Outcome::kPosted ? 0 : 3);
    }
    close(pipe_fd[1]);
    uint64_t writes = 0;
    const bool told = read(pipe_fd[0], &writes, sizeof writes) == sizeof writes;
    close(pipe_fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (kill_at == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the whole run did not post";
      return told ? writes : 0;
    }
    EXPECT_TRUE(WIFSIGNALED(status)) << "the run was not killed at write " << kill_at;
    return 0;
  }
};

TEST_F(PostingStartupTest, RunKilledHalfWayIsUndoneAtTheNextStart) {
  Installation inst;
  const fs::path dir = inst.year_dir();
  FillYear(dir);
  const auto before = YearOf(dir);
  ASSERT_EQ(before.at("fkforw").size(), 4u);

  // How many writes a whole run makes, on a copy of the year.
  const fs::path copy = inst.drive() / "masolat";
  fs::copy(dir, copy, fs::copy_options::recursive);
  const uint64_t writes = PostInChild(copy, 0);
  ASSERT_GT(writes, 6u);
  ASSERT_NE(YearOf(copy), before) << "a whole run changes the year";

  // Killed half-way: the marker and the run journal stay, and the year is
  // neither before nor after.
  PostInChild(dir, writes / 2);
  ASSERT_TRUE(fs::exists(dir / "konyv.baj"));
  ASSERT_TRUE(fs::exists(dir / "konyv.jnl"));
  ASSERT_NE(YearOf(dir), before) << "killed before anything was written";

  app::Run run;
  StartResult r = StartProgram(run, inst, dir, "00101", "2026", "Enter Enter Home Ctrl+Y \"03\" Enter Esc");
  EXPECT_EQ(r.exit_code, app::kExitNormal);
  EXPECT_TRUE(r.Showed(Cp852ToUtf8(store::RolledBackMessage()), 24));
  EXPECT_FALSE(r.Showed("A könyvelés közepette leállt a gép!"));
  EXPECT_FALSE(fs::exists(dir / "konyv.baj"));
  EXPECT_FALSE(fs::exists(dir / "konyv.jnl"));
  EXPECT_EQ(YearOf(dir), before);
  // The month offered is that of the lines put back.
  EXPECT_TRUE(r.Showed("Mely havi forgalom:"));
}

}  // namespace
}  // namespace zv::testing
