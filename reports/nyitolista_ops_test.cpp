#include "reports/nyitolista_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "app/operations.h"
#include "print/printer_setup.h"
#include "store/karban.h"
#include "term/console.h"
#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/company_year.h"
#include "tests/support/golden.h"
#include "tests/support/installed_year.h"
#include "tests/support/testing.h"
#include "tests/support/tmux.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using testing::H;

// Gives accounts of an installed chart opening balances: `debit` and
// `credit` by account number (the chart opened exclusively, nobody else in).
void SetOpeningBalances(const fs::path& chart, const std::vector<std::tuple<std::string, int, int>>& balances) {
  auto t = xbase::Table::Open(chart, {.exclusive = true});
  ASSERT_TRUE(t.ok()) << t.status().message();
  size_t found = 0;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    ASSERT_TRUE((*t)->Go(r).ok());
    for (const auto& [account, debit, credit] : balances) {
      if (AllTrim((*t)->Text("FOKSZAM")) != account) continue;
      ASSERT_TRUE((*t)->Put("NYTART", xbase::Value::Int(debit)).ok());
      ASSERT_TRUE((*t)->Put("NYKOV", xbase::Value::Int(credit)).ok());
      ++found;
    }
  }
  ASSERT_EQ(found, balances.size()) << "accounts missing from the installed chart";
  ASSERT_TRUE((*t)->Close().ok());
}

// The bottom row of every screen shown (the running count shows between
// waits for keys).
class BottomRecorder : public HeadlessBackend {
 public:
  void Present(const Screen& screen) override {
    HeadlessBackend::Present(screen);
    bottom.push_back(screen.RowText(24));
  }
  std::vector<std::string> bottom;
};

// An installed company year (no demo lines) with three opening balances,
// opened as start-up leaves it on a single workstation.
class NyitoListaScreenTest : public testing::CompanyYearTest {
 protected:
  void SetUp() override {
    Install(2026, /*demo=*/false);
    SetOpeningBalances(Year("fkszam26.dbf"), {{"311", 1000, 0}, {"454", 0, 250}, {"384", 70, 0}});
    auto backend = std::make_unique<BottomRecorder>();
    recorder_ = backend.get();
    ASSERT_TRUE(Console::Get().Install(std::move(backend), 25, 80).ok());
    run_.CN = "Minta Kft.";
    run_.KDATE = *Date::FromYmd(2026, 3, 15);
    run_.printer = *print::PrinterSetup("W", " ");
    ASSERT_TRUE(store::KARBAN(run_, false, false, true, &no_wait_).ok());
    ops_ = app::BuiltInOperations();
    store::RegisterMaintenanceOperations(ops_);
    RegisterNyitoListaOperations(ops_);
  }
  void Keys(std::string_view keys) { recorder_->Feed(*ParseKeys(keys)); }
  std::string Printed() const { return testing::ReadFileBytes(Year("nyitol00.prn")); }
  // Live records of the chart.
  uint32_t Accounts() {
    xbase::WorkArea* chart = run_.ws->Find("fkszam");
    return chart == nullptr ? 0 : chart->RecCount();
  }

  BottomRecorder* recorder_ = nullptr;
  app::Operations ops_;
};

// On a single workstation the chart is the run's alone: the list lets it
// go, and the year is open again afterwards.  "Képernyőre" shows the list
// in the viewer; Esc at the target writes it without showing it.
TEST_F(NyitoListaScreenTest, TheListIsWrittenShownThroughTheRunsOwnOpenOfTheChart) {
  ASSERT_TRUE(ops_.Ready("NYITOLISTA"));
  const uint32_t accounts = Accounts();
  ASSERT_GT(accounts, 3u);
  Keys("Enter");
  const Screen* shown = testing::ScreenWhenWaiting(recorder_, [&] { ops_.Call(run_, "NYITOLISTA"); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(testing::MatchesGolden("nyitolista_viewer", *shown));
  bool counted = false;
  for (const std::string& row : recorder_->bottom) {
    if (row.size() == 80 && row.substr(75) == PadLeft(std::to_string(accounts), 5)) counted = true;
  }
  EXPECT_TRUE(counted) << "the running count of the accounts at the right of the bottom row";

  fs::remove(Year("nyitol00.prn"));
  // The list reads through the run's own open of the chart, whose record
  // stays where it was.
  const xbase::Table* held = run_.ws->Find("fkszam")->table();
  ASSERT_TRUE(run_.ws->Find("fkszam")->table()->Go(2).ok());
  Keys("Esc");
  ASSERT_TRUE(ops_.Call(run_, "NYITOLISTA"));
  EXPECT_EQ(recorder_->KeysLeft(), 0u);
  const std::string printed = Printed();
  EXPECT_NE(printed.find(H("Nyitó adatok")), std::string::npos);
  for (const char* account : {"311     ", "384     ", "454     "}) {
    EXPECT_NE(printed.find(std::string("\r\n") + account), std::string::npos) << account;
  }
  xbase::WorkArea* chart = run_.ws->Find("fkszam");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->table(), held);
  EXPECT_EQ(chart->table()->recno(), 2u);
  EXPECT_EQ(Accounts(), accounts);
  EXPECT_NE(run_.ws->Find("fkszfo"), nullptr);
}

// In network mode the tables are shared and the list reads the chart
// beside the run's own open of it, which stays as it was.
TEST_F(NyitoListaScreenTest, InNetworkModeTheListReadsBesideTheRunsOpen) {
  ASSERT_TRUE(run_.ws->CloseAll().ok());
  run_.HALO = true;
  ASSERT_TRUE(store::KARBAN(run_, true, false, false, &no_wait_).ok());
  const xbase::Table* before = run_.ws->Find("fkszam")->table();
  ASSERT_FALSE(before->exclusive());
  Keys("Esc");
  ASSERT_TRUE(ops_.Call(run_, "NYITOLISTA"));
  EXPECT_EQ(run_.ws->Find("fkszam")->table(), before);
  EXPECT_NE(Printed().find("\r\n454     "), std::string::npos);
}

// An installation made by the installer, drive C on its directory, and
// `zarevov --batch` run on it.
class NyitoListaBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(inst_.ok()); }
  fs::path root() const { return inst_.root(); }
  fs::path year() const { return root() / "REZUZUR" / "MINTA" / "2026"; }
  // Standard output into *out, with standard error too when `errors`.
  int Zarevov(std::vector<std::string> args, std::string* out, bool errors = false) {
    args.insert(args.begin(), {bin_ + "/main/zarevov", "--batch"});
    if (errors) args.insert(args.begin(), {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 </dev/null"});
    return testing::RunProgram(args, out);
  }

  const std::string bin_ = ZV_BINARY_DIR;
  testing::InstalledYear inst_{bin_ + "/tools/zarevov-install"};
  testing::ScopedDriveC drive_c_{inst_.drive()};
  const fs::path drive_ = inst_.drive();
};

TEST_F(NyitoListaBatchTest, PrintFilePdfAndCsvOfTheListedAccounts) {
  SetOpeningBalances(year() / "fkszam26.dbf", {{"454", 0, 250}, {"311", 1000, 0}, {"384", 0, 0}});
  const fs::path prn = drive_ / "lista.prn", csv = drive_ / "lista.csv";
  std::string out;
  ASSERT_EQ(Zarevov({"nyitolista", "00101", "2026", "--out", prn.string(), "--pdf", "--csv", csv.string()}, &out), 0)
      << out;
  const fs::path pdf = drive_ / "lista.pdf";
  EXPECT_EQ(out, prn.string() + "\n" + pdf.string() + "\n" + csv.string() + "\n");
  // The workstation's printer (ESC/P) sets the pitch of the list.
  EXPECT_EQ(testing::ReadFileBytes(prn).rfind("\x1bM\r", 0), 0u);
  EXPECT_EQ(testing::ReadFileBytes(pdf).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(testing::ReadFileBytes(csv),
            "FOKSZAM,FOKNEV,NYTART,NYKOV\r\n"
            "311,Belföldi követelések (vevők),1000.00,0.00\r\n"
            "454,Belföldi szállítók,0.00,250.00\r\n");
  EXPECT_FALSE(fs::exists(year() / "nyitol00.prn")) << "--out names the print file";
}

TEST_F(NyitoListaBatchTest, WrongCommandLinesAndMissingYearsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"nyitolista", "00101"}, "usage: zarevov --batch nyitolista WHERE ATEV"},
      {{"nyitolista", "00101", "2026", "--csv"}, "usage: zarevov --batch nyitolista"},
      {{"nyitolista", "00101", "2026", "--landscape"}, "usage: zarevov --batch nyitolista"},
      {{"nyitolista", "00101", "2026", "--pdf", "--pdf"}, "usage: zarevov --batch nyitolista"},
      {{"nyitolista", "00101", "2026", "--out", "a.prn", "--csv", "a.prn"}, "must be three files"},
      {{"nyitolista", "00101", "2025"}, "no data of 2025"},
      {{"nyitolista", "00901", "2026"}, "no company 9"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Zarevov(c.args, &out, /*errors=*/true), 2) << c.args.back();
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args.back() << ": " << out;
  }
  EXPECT_FALSE(fs::exists(year() / "nyitol00.prn"));
}

// The real program in a terminal: the menu item on a demo year, the list
// delivered to the screen.
TEST(NyitoListaInTerminal, TheMenuItemShowsTheListOnTheScreen) {
  if (!testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string bin = ZV_BINARY_DIR;
  testing::InstalledYear inst(bin + "/tools/zarevov-install", {"--demo", "--months", "1"});
  ASSERT_TRUE(inst.ok());
  const fs::path year_dir = inst.year_dir();
  SetOpeningBalances(year_dir / "fkszam26.dbf", {{"311", 1234567, 0}, {"454", 0, 1234567}});
  testing::TmuxWindow tmux(inst.TerminalCommand(bin + "/main/zarevov"));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.PassStartScreen("01")) << tmux.Screen();
  // Törzsadatok / 1 Főkönyvi számok / 4 Nyitó adatok listája.
  tmux.Keys({"Left", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("1  Főkönyvi számok")) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitFor("4  Nyitó adatok listája")) << tmux.Screen();
  tmux.Keys({"4"});
  ASSERT_TRUE(tmux.WaitForBottom("Képernyőre")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Esc - kilépés")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Nyitó adatok"), std::string::npos) << screen;
  EXPECT_NE(screen.find("1.234.567,00"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Összesen:"), std::string::npos) << screen;
  EXPECT_TRUE(fs::exists(year_dir / "nyitol00.prn"));
  // Back in the chart's menu, which works on.
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("4  Nyitó adatok listája")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("EXIT="), std::string::npos) << tmux.Screen();
}

}  // namespace
}  // namespace zv::reports
