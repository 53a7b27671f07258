// The real program in a terminal: tmux runs it in a detached 80x25 window
// against a product root made in a temporary directory; the test reads the
// window's text and types keys into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/startup/fixture.h"
#include "tests/support/tmux.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

using Tmux = TmuxWindow;

// Runs the program in the year directory, then prints its exit status and
// whether the terminal was left in raw mode, and keeps the window open.
std::string Command(const Installation& inst) {
  // The program is started from the year directory with the drive root as drive C. After it ends,
  // the shell prints its exit status, and it prints TTY=RAW if stty lists -icanon or -echo: tr
  // puts each flag on its own line so that grep -x matches whole flags. The sleep keeps the window
  // open for reading.
  return "cd '" + inst.year_dir().string() + "' && env TERM=screen KORVANT_DRIVE_C='" + inst.drive().string() +
         "' '" + std::string(ZV_PROGRAM) +
         "' 00101 2026; echo EXIT=$?; "
         "if stty -a | tr ' ;' '\\n\\n' | grep -qx -e -icanon -e -echo; then echo TTY=RAW; else echo TTY=SANE; fi; "
         "sleep 60";
}

// Tests are skipped rather than failed on a machine without tmux.
TEST(StartupInTerminal, StartScreenMainScreenAndASaneEnd) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Installation inst;
  Tmux tmux(Command(inst));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("F Ő K Ö N Y V I   K Ö N Y V E L É S")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Minta Kft."), std::string::npos);
  EXPECT_NE(tmux.Screen().find("A könyvelés dátuma:"), std::string::npos);
  // Enter accepts the date. The month digits are then sent as separate keys.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mely havi forgalom:")) << tmux.Screen();
  tmux.Keys({"0", "5", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Zarevov 2026.05. Teszt Elek")) << tmux.Screen();
  EXPECT_EQ(tmux.Line(0).rfind("Zarevov 2026.05. Teszt Elek", 0), 0u) << tmux.Line(0);
  EXPECT_NE(tmux.Line(0).find("Minta Kft."), std::string::npos);
  // Finding the menu text shows that the main screen was drawn.
  EXPECT_NE(tmux.Screen().find("Vége"), std::string::npos);
  tmux.Keys({"Escape"});
  // Waiting for the exit status first makes sure the stty check has run before TTY= is looked for.
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("TTY=")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("TTY=SANE"), std::string::npos) << tmux.Screen();
  EXPECT_FALSE(fs::exists(inst.year_dir() / "gond.baj"));
}

TEST(StartupInTerminal, UnexpectedFailureLeavesTheReportExitCodeOneAndASaneTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Installation inst;
  { std::ofstream(inst.year_dir() / "log.dbf", std::ios::trunc) << "no table at all"; }
  Tmux tmux(Command(inst));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("A könyvelés dátuma:")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mely havi forgalom:")) << tmux.Screen();
  tmux.Keys({"0", "3", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Quit")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Error DBF/"), std::string::npos) << tmux.Screen();
  // Enter chooses Quit, after which the program should end with status 1.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("TTY=")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("TTY=SANE"), std::string::npos) << tmux.Screen();
  // The report's lines also went to the error output.
  EXPECT_NE(tmux.Screen().find("Called from  KEZDKEP"), std::string::npos) << tmux.Screen();

  std::ifstream in(inst.year_dir() / "hiba.prn", std::ios::binary);
  std::stringstream report;
  report << in.rdbuf();
  // Each calling routine starts a line of its own after a CR LF.
  EXPECT_NE(report.str().find("\r\nCalled from  KEZDKEP ("), std::string::npos) << report.str();
  EXPECT_NE(report.str().find("\r\nCalled from  REZUZUR ("), std::string::npos) << report.str();
}

TEST(StartupInTerminal, SignalsGiveTheTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    int sig;
    const char* exit;
    bool report;
  };
  // SIGSEGV must end the run with status 1 and a report. SIGTERM must end it with status 143, the
  // shell's 128 plus 15, and no report.
  for (const Case& c : {Case{SIGSEGV, "EXIT=1", true}, Case{SIGTERM, "EXIT=143", false}}) {
    Installation inst;
    Tmux tmux(Command(inst));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitFor("A könyvelés dátuma:")) << tmux.Screen();
    // The signal is sent once the start screen shows, which means the terminal has already been
    // switched for the program.
    const pid_t pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.sig), 0);
    ASSERT_TRUE(tmux.WaitFor(c.exit)) << c.sig << "\n" << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("TTY=")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("TTY=SANE"), std::string::npos) << c.sig << "\n" << tmux.Screen();
    // If the report file does not exist, the string read from it stays empty.
    std::ifstream in(inst.year_dir() / "hiba.prn", std::ios::binary);
    std::stringstream report;
    report << in.rdbuf();
    if (c.report) {
      EXPECT_EQ(report.str().rfind("Error SIGNAL/11  Segmentation fault\r\nCalled from  KEZDKEP (", 0), 0u)
          << report.str();
    } else {
      EXPECT_TRUE(report.str().empty()) << "being told to stop is no failure";
    }
  }
}

}  // namespace
}  // namespace zv::testing
