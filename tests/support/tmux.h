// Driving the real program in a real terminal: a tmux server of the test's
// own with one 80x25 window running a command, its screen read back as
// text and keys sent to it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testing.h"

namespace zv::testing {

inline bool HaveTmux() { return RunProgram({"tmux", "-V"}) == 0; }

class TmuxWindow {
 public:
  // `command` runs in the window through the shell (the tests build it from
  // their own fixed parts).
  explicit TmuxWindow(const std::string& command)
      : socket_("zvtest" + std::to_string(getpid()) + "_" + std::to_string(counter_++)) {
    started_ = RunProgram({"tmux", "-L", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "zv", "-x", "80",
                           "-y", "25", command}) == 0;
  }
  ~TmuxWindow() { RunProgram({"tmux", "-L", socket_, "kill-server"}); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;
  bool started() const { return started_; }

  // The window's text, one line per row.
  std::string Screen() {
    std::string out;
    RunProgram({"tmux", "-L", socket_, "capture-pane", "-p", "-t", "zv"}, &out);
    return out;
  }
  // Row `row` (0-based).
  std::string Line(int row) {
    std::istringstream in(Screen());
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line); ++i) {
    }
    return line;
  }
  // The last line of the window (the message row).
  std::string Bottom() {
    std::string s = Screen();
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.rfind('\n') + 1);
  }
  // Waits until the window (the message row) shows `text`; false after `seconds`.
  bool WaitFor(const std::string& text, int seconds = 20) { return Until(text, seconds, false); }
  bool WaitForBottom(const std::string& text, int seconds = 10) { return Until(text, seconds, true); }

  // The program: the child of the window's shell.
  pid_t ProgramPid() {
    std::string out;
    RunProgram({"tmux", "-L", socket_, "list-panes", "-t", "zv", "-F", "#{pane_pid}"}, &out);
    const std::string shell = out.substr(0, out.find('\n'));
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }
  // Keys by tmux's names ("Enter", "Left", "F9", "C-y") or single characters.
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"tmux", "-L", socket_, "send-keys", "-t", "zv"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    RunProgram(argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Text typed literally.
  void Type(const std::string& text) {
    RunProgram({"tmux", "-L", socket_, "send-keys", "-t", "zv", "-l", text});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void Enters(int n) {
    for (int i = 0; i < n; ++i) Keys({"Enter"});
  }
  // After a choice the program empties the keyboard: the next keys wait
  // until it has.
  void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

  // The start screen passed as a user does: the working date offered taken
  // with Enter, then the month (two digits; "" takes the one offered) and
  // Enter.  True once the main menu's top bar shows; false (the screen
  // left as it is, for the failure's message) when a step did not come.
  bool PassStartScreen(const std::string& month = "") {
    if (!WaitFor("A könyvelés dátuma:")) return false;
    Keys({"Enter"});
    if (!WaitFor("Mely havi forgalom:")) return false;
    std::vector<std::string> keys;
    for (char c : month) keys.emplace_back(1, c);
    keys.emplace_back("Enter");
    Keys(keys);
    return WaitFor("Vége");
  }

 private:
  bool Until(const std::string& text, int seconds, bool bottom) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if ((bottom ? Bottom() : Screen()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static inline int counter_ = 0;
  std::string socket_;
  bool started_ = false;
};

}  // namespace zv::testing
