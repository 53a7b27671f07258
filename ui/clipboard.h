// The clipboard keys of every edit field: Alt+C copies the field (SMITC),
// Alt+V types the clipboard into it (SMITV).
//
// The clipboard lives inside the program; a copy is also handed to the
// terminal's clipboard with the OSC 52 sequence when the program runs on a
// real terminal, so that the text can be pasted into other programs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "term/console.h"

namespace zv {

class Clipboard {
 public:
  // Receives the OSC 52 sequence for the terminal (UTF-8 text, base64).
  using TerminalSink = std::function<void(std::string_view sequence)>;

  // The text on the clipboard, code page 852.
  const std::string& text() const { return text_; }
  void set_text(std::string text);

  // Where the terminal's copy goes: by default to standard output when the
  // console is a real terminal and standard output is one, nowhere
  // otherwise.  Tests put their own sink here.
  void set_terminal_sink(TerminalSink sink) { sink_ = std::move(sink); }

 private:
  std::string text_;
  TerminalSink sink_;
};

// The OSC 52 sequence that puts `cp852_text` on a terminal's clipboard.
std::string Osc52Sequence(std::string_view cp852_text);

// The text Alt+C copies from a field: a text trimmed, a date as shown, a
// number without blanks; nothing for a logical field.
bool ClipboardTextOf(const EditTarget& field, std::string* text);

// SMITC: copies the field to the clipboard and shows "A vágólap:" and the
// text on the bottom row for a second.  Nothing without a field.
void SMITC(Clipboard& clipboard, EditTarget* field);
// SMITV: types the clipboard into the field (a date's digits, a number in
// the form the field's typing takes, as much as the field holds).
void SMITV(const Clipboard& clipboard, EditTarget* field);

// Binds Alt+C and Alt+V for the whole run to one clipboard, which it
// returns.
std::shared_ptr<Clipboard> BindClipboardKeys();

}  // namespace zv
