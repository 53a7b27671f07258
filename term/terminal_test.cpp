// The terminal backend on a real terminal: tmux runs terminal_probe, types
// keys, clicks, resizes, and reads the screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/testing.h"

namespace zv {
namespace {

using testing::RunProgram;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({"tmux", "-V"}) != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = "zvterm" + std::to_string(getpid());
    std::string probe = std::string(ZV_BINARY_DIR) + "/term/terminal_probe";
    ASSERT_EQ(Tmux({"new-session", "-d", "-x", "80", "-y", "25", "--", "env", "TERM=screen-256color",
                    "LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0", probe}),
              0);
    ASSERT_TRUE(WaitFor("ready")) << Capture(false);
  }
  void TearDown() override {
    if (!socket_.empty()) Tmux({"kill-server"});
  }
  int Tmux(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProgram(args, out);
  }
  std::string Capture(bool escapes) {
    std::string out;
    if (escapes) {
      Tmux({"capture-pane", "-p", "-e"}, &out);
    } else {
      Tmux({"capture-pane", "-p"}, &out);
    }
    return out;
  }
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 50; ++i) {
      if (Capture(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string socket_;
};

TEST_F(TerminalTest, ShowsCodePage852AndColours) {
  std::string screen = Capture(false);
  EXPECT_NE(screen.find("árvíztűrő ÁRVÍZTŰRŐ ő ű"), std::string::npos) << screen;
  EXPECT_NE(screen.find("░▒▓█ ─│┌┐└┘ ═║╔╗╚╝"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╔═══"), std::string::npos) << screen;
  EXPECT_NE(screen.find("► ˙"), std::string::npos) << screen;
  std::string colours = Capture(true);
  // gr+/b: bright yellow on blue; w/n*: white on dark grey.
  EXPECT_NE(colours.find("\x1b[93m\x1b[44m"), std::string::npos);
  EXPECT_NE(colours.find("\x1b[37m\x1b[100m"), std::string::npos);
}

TEST_F(TerminalTest, NamesFunctionKeysWithModifiersAltKeysAndClicks) {
  struct Case {
    const char* tmux_key;
    const char* name;
  } cases[] = {{"F1", "key F1"},          {"S-F5", "key Shift+F5"}, {"C-F10", "key Ctrl+F10"},
               {"M-F7", "key Alt+F7"},    {"M-x", "key Alt+X"},     {"C-w", "key Ctrl+W"},
               {"PPage", "key PgUp"},     {"NPage", "key PgDn"},    {"DC", "key Del"},
               {"Escape", "key Esc"},     {"BSpace", "key Backspace"}, {"S-Up", "key Shift+Up"},
               {"C-Right", "key Ctrl+Right"}, {"Enter", "key Enter"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Tmux({"send-keys", c.tmux_key}), 0);
    EXPECT_TRUE(WaitFor(c.name)) << c.tmux_key << "\n" << Capture(false);
  }
  ASSERT_EQ(Tmux({"send-keys", "-l", "ő"}), 0);
  EXPECT_TRUE(WaitFor("key ő")) << Capture(false);
  // Mouse reports as the terminal sends them: left press at column 1, row 6
  // (0-based 0, 5), and a right press.
  ASSERT_EQ(Tmux({"send-keys", "-l", "\x1b[M !&\x1b[M#!&"}), 0);
  EXPECT_TRUE(WaitFor("key Click(5,0)")) << Capture(false);
  ASSERT_EQ(Tmux({"send-keys", "-l", "\x1b[M\"(%\x1b[M#(%"}), 0);
  EXPECT_TRUE(WaitFor("key RClick(4,7)")) << Capture(false);
}

TEST_F(TerminalTest, ASmallTerminalGetsAMessageNotACutPicture) {
  ASSERT_EQ(Tmux({"resize-window", "-x", "70", "-y", "20"}), 0);
  ASSERT_EQ(Tmux({"send-keys", "x"}), 0);  // a key makes the probe draw again
  EXPECT_TRUE(WaitFor("túl kicsi: legalább 80×25 kell, most 70×20")) << Capture(false);
  EXPECT_EQ(Capture(false).find("árvíztűrő"), std::string::npos);
  ASSERT_EQ(Tmux({"resize-window", "-x", "80", "-y", "25"}), 0);
  EXPECT_TRUE(WaitFor("árvíztűrő ÁRVÍZTŰRŐ")) << Capture(false);
}

}  // namespace
}  // namespace zv
