// The console: the one screen of the program, its keyboard queue, its hot
// keys and the backend that shows it (a real terminal or a headless one for
// tests).  It is the only process-wide object of the program.
//
// Drawing goes into screen(); the backend is brought up to date whenever the
// program waits for a key (or on Refresh()).  Keys come from the program's
// own queue first (keys it pushed: pre-loaded Enters, typed texts), then
// from the backend.  Widgets read keys through WaitKey(), which runs the
// operation bound to a hot key before the widget sees anything.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/keys.h"
#include "term/screen.h"
#include "util/status.h"

namespace zv {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Prepares the device for a screen of rows x cols.
  virtual Status Open(int rows, int cols) = 0;
  // Gives the device back (the terminal as it was).
  virtual void Close() = 0;
  // Brings the device up to the screen.
  virtual void Present(const Screen& screen) = 0;
  // The next key the user presses.  timeout_ms < 0 waits as long as it
  // takes; otherwise nothing comes back when no key arrives in time.
  // `screen_name` says what is waiting, for backends that report it.
  virtual std::optional<Key> ReadKey(int timeout_ms, std::string_view screen_name) = 0;
  // Drops keys the user typed ahead.
  virtual void FlushTypeAhead() {}
  virtual void Beep(int hz, int ms) = 0;
  virtual void SetTitle(std::string_view /*title*/) {}
};

// What a hot key's operation may know about the field being edited, and
// how it types into it.  Forms implement it; menus pass none.
class EditTarget {
 public:
  virtual ~EditTarget() = default;
  // The name of the variable the field edits, upper case ("XSZOVEG").
  virtual std::string VariableName() const = 0;
  // 'C' text, 'N' number, 'D' date, 'L' logical.
  virtual char Type() const = 0;
  // Width of the variable's value (characters).
  virtual int Width() const = 0;
  // The text in the edit buffer now.
  virtual std::string Text() const = 0;
  // Puts a value into the field (cut to its width) and moves the cursor to
  // its end, as if it had been typed.
  virtual void Assign(std::string_view text) = 0;
  // Row and column of the field on the screen.
  virtual int Row() const = 0;
  virtual int Col() const = 0;

  // The other fields of the form, by the name of the variable each edits
  // (upper case, "XHOSSZUSZ"); a look-up that fills a companion field (the
  // settlement after a postcode) works through these.  FieldText gives a
  // text field's value as its variable holds it, a date field's as
  // "yyyymmdd" (blanks when empty); nothing for a field the form does not
  // have or of another kind.  SetFieldText puts a text into a text field
  // (cut or padded to its width) and shows it; false when there is none.
  virtual std::optional<std::string> FieldText(std::string_view /*variable*/) const { return std::nullopt; }
  virtual bool SetFieldText(std::string_view /*variable*/, std::string_view /*text*/) { return false; }
};

class Console;

struct HotKeyContext {
  Console& console;
  Key key;
  // The field being edited, or nullptr while a menu or a list waits.
  EditTarget* target;
  // The name of the waiting screen ("TMENUZ 2", "form ...").
  std::string_view waiting_in;
};

using HotKeyHandler = std::function<void(HotKeyContext&)>;

// Keys bound to operations.
class HotKeys {
 public:
  struct Binding {
    std::string operation;  // the operation's own name, "PGDN"
    HotKeyHandler handler;
    bool running = false;
  };

  void Bind(KeyCode code, std::string operation, HotKeyHandler handler);
  void Unbind(KeyCode code);
  bool IsBound(KeyCode code) const { return bindings_.count(code) != 0; }
  // The operation bound to a key, or "".
  std::string OperationOf(KeyCode code) const;

  // Unbinds some keys for a while and binds them again as they were when it
  // goes out of scope (a browse that takes over PgUp and PgDn).
  class Suspend {
   public:
    Suspend(HotKeys& keys, std::vector<KeyCode> codes);
    ~Suspend();
    Suspend(const Suspend&) = delete;
    Suspend& operator=(const Suspend&) = delete;

   private:
    HotKeys& keys_;
    std::vector<std::pair<KeyCode, std::shared_ptr<Binding>>> saved_;
  };

 private:
  friend class Console;
  std::map<KeyCode, std::shared_ptr<Binding>> bindings_;
};

struct WaitOptions {
  // Mouse clicks end the wait; otherwise they are dropped.
  bool accept_mouse = false;
  // The field being edited, handed to hot keys.
  EditTarget* target = nullptr;
  // Hot keys are looked up (a widget reading a raw key turns this off).
  bool hot_keys = true;
  // Asked after each hot-key operation: true makes the wait return a key of
  // code 0 (the widget was ended by the operation).
  std::function<bool()> stop = {};
};

class Console {
 public:
  // The program's console.  Before Install() it has a 25x80 screen and no
  // backend: reading a key then is a programming error.
  static Console& Get();

  // Puts a backend in place with a screen of rows x cols, closing the one
  // before.  The screen is cleared; the keyboard queue and the hot keys
  // are emptied.
  Status Install(std::unique_ptr<ConsoleBackend> backend, int rows, int cols);
  // Closes the backend (the terminal is given back).
  void Shutdown();
  ConsoleBackend* backend() { return backend_.get(); }

  Screen& screen() { return *screen_; }
  int rows() const { return screen_->rows(); }
  int cols() const { return screen_->cols(); }

  // Brings the device up to date now (progress displays that do not wait).
  void Refresh();

  // --- keyboard queue -------------------------------------------------
  void PushKey(Key k) { queue_.push_back(k); }
  void PushKeys(const std::vector<Key>& keys) { queue_.insert(queue_.end(), keys.begin(), keys.end()); }
  // Types a text (code page 852) character by character.
  void PushText(std::string_view text);
  // Empties the queue and drops what the user typed ahead.
  void ClearKeys();
  size_t PendingKeys() const { return queue_.size(); }

  // The next key for a widget: hot keys run first (their keys do not come
  // back), mouse clicks only when asked for.  Waits as long as it takes.
  Key WaitKey(const WaitOptions& options = {});
  // A key within timeout_ms, or nothing: the wait that a key press ends
  // early.  Hot keys are not run here.
  std::optional<Key> Inkey(int timeout_ms);
  // The last key handed to the program.
  Key last_key() const { return last_key_; }
  // Sets what LASTKEY reports, for widgets that finish on a key of their own.
  void set_last_key(Key k) { last_key_ = k; }

  HotKeys& hot_keys() { return hot_keys_; }

  // --- the rest ---------------------------------------------------------
  void Beep(int hz, int ms);
  void SetTitle(std::string_view title);

  // The name of the screen that is waiting, for failure reports.
  const std::string& screen_name() const { return screen_name_; }
  void set_screen_name(std::string name) { screen_name_ = std::move(name); }

 private:
  Console();
  std::optional<Key> NextRaw(int timeout_ms);

  std::unique_ptr<ConsoleBackend> backend_;
  std::unique_ptr<Screen> screen_;
  std::deque<Key> queue_;
  HotKeys hot_keys_;
  Key last_key_;
  std::string screen_name_;
  uint64_t presented_generation_ = ~0ULL;
};

// Names the waiting screen while it lives; the name before comes back after.
class ScreenName {
 public:
  explicit ScreenName(std::string name);
  ~ScreenName();
  ScreenName(const ScreenName&) = delete;
  ScreenName& operator=(const ScreenName&) = delete;

 private:
  std::string before_;
};

}  // namespace zv
