// A console without a terminal, for tests: keys come from a script, the
// screen is kept for inspection, beeps are counted and time is virtual.
//
// When the program waits for a key and the script has none left, the wait
// fails at once with KeysExhausted naming the waiting screen and showing
// it; it never hangs.  Timed waits (Inkey) take keys only from the timed
// script, so a script of menu keys is not eaten by a lock's retry loop.
#pragma once

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "term/console.h"

namespace zv {

class KeysExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessBackend : public ConsoleBackend {
 public:
  Status Open(int rows, int cols) override;
  void Close() override {}
  void Present(const Screen& screen) override;
  std::optional<Key> ReadKey(int timeout_ms, std::string_view screen_name) override;
  void Beep(int hz, int ms) override;
  void SetTitle(std::string_view title) override { title_ = std::string(title); }

  // Keys the user will press when the program waits.
  void Feed(const std::vector<Key>& keys) { script_.insert(script_.end(), keys.begin(), keys.end()); }
  // Keys that arrive during timed waits.
  void FeedTimed(const std::vector<Key>& keys) { timed_.insert(timed_.end(), keys.begin(), keys.end()); }
  size_t KeysLeft() const { return script_.size(); }

  struct BeepEvent {
    int hz;
    int ms;
  };
  const std::vector<BeepEvent>& beeps() const { return beeps_; }
  // Virtual milliseconds spent in timed waits that no key ended.
  long long waited_ms() const { return waited_ms_; }
  int presents() const { return presents_; }
  const std::string& title() const { return title_; }
  // The screen as last presented (what the user saw when a key was read).
  const Screen* last_presented() const { return last_.get(); }

 private:
  std::deque<Key> script_;
  std::deque<Key> timed_;
  std::vector<BeepEvent> beeps_;
  long long waited_ms_ = 0;
  int presents_ = 0;
  std::string title_;
  std::unique_ptr<Screen> last_;
  std::string screen_text_;  // for the failure report
};

// Installs a headless console of rows x cols and returns its backend (owned
// by the console).
HeadlessBackend* InstallHeadlessConsole(int rows = 25, int cols = 80);

}  // namespace zv
