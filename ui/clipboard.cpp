#include "ui/clipboard.h"

#include <unistd.h>

#include "term/headless.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv {
namespace {

std::string Base64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 | static_cast<uint8_t>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The terminal gets the copy only when the program draws on one.
void WriteToTerminal(std::string_view sequence) {
  ConsoleBackend* backend = Console::Get().backend();
  if (backend == nullptr || dynamic_cast<HeadlessBackend*>(backend) != nullptr) return;
  if (!isatty(STDOUT_FILENO)) return;
  size_t done = 0;
  while (done < sequence.size()) {
    ssize_t n = write(STDOUT_FILENO, sequence.data() + done, sequence.size() - done);
    if (n <= 0) return;  // the terminal's copy is only an offer
    done += static_cast<size_t>(n);
  }
}

// A number as the field's typing takes it: digits, a sign and a decimal
// point ("1.234,56" -> "1234.56").
std::string TypedNumber(std::string_view text) {
  const bool comma_decimal = text.find(',') != std::string_view::npos;
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      out += c;
    } else if (c == '-' && out.empty()) {
      out += c;
    } else if ((comma_decimal && c == ',') || (!comma_decimal && c == '.')) {
      out += '.';
    }
  }
  return out;
}

}  // namespace

void Clipboard::set_text(std::string text) {
  text_ = std::move(text);
  const std::string seq = Osc52Sequence(text_);
  if (sink_) {
    sink_(seq);
  } else {
    WriteToTerminal(seq);
  }
}

std::string Osc52Sequence(std::string_view cp852_text) {
  return "\x1b]52;c;" + Base64(Cp852ToUtf8(cp852_text)) + "\x07";
}

bool ClipboardTextOf(const EditTarget& field, std::string* text) {
  switch (field.Type()) {
    case 'C': *text = AllTrim(field.Text()); return true;
    case 'D': *text = field.Text(); return true;
    case 'N': {
      text->clear();
      for (char c : field.Text()) {
        if (c != ' ') *text += c;
      }
      return true;
    }
    default: return false;
  }
}

void SMITC(Clipboard& clipboard, EditTarget* field) {
  std::string text;
  if (field == nullptr || !ClipboardTextOf(*field, &text)) return;
  clipboard.set_text(text);
  Console& con = Console::Get();
  Screen& scr = con.screen();
  const int row = con.rows() - 1;
  const SavedRegion saved = scr.Save({row, 0, row, con.cols() - 1});
  const std::string label = Cp852Literal("A vágólap:");
  scr.Fill({row, 0, row, con.cols() - 1}, ' ', StdAttr("w"));
  scr.Put(row, 0, label, StdAttr("r"));
  scr.Put(row, static_cast<int>(label.size()) + 1, text, StdAttr("w"));
  // For a second, unless keys are already waiting; a key pressed meanwhile
  // ends the wait and is kept for the field.
  if (con.PendingKeys() == 0) {
    ScreenName name("SMITC");
    if (std::optional<Key> k = con.Inkey(1000)) con.PushKey(*k);
  }
  scr.Restore(saved);
}

void SMITV(const Clipboard& clipboard, EditTarget* field) {
  if (field == nullptr || clipboard.text().empty()) return;
  std::string typed;
  switch (field->Type()) {
    case 'C': typed = clipboard.text(); break;
    case 'D':
      for (char c : clipboard.text()) {
        if (c >= '0' && c <= '9') typed += c;
      }
      break;
    case 'N': typed = TypedNumber(clipboard.text()); break;
    default: typed = clipboard.text().substr(0, 1); break;
  }
  Console::Get().PushText(Left(typed, field->Width()));
}

std::shared_ptr<Clipboard> BindClipboardKeys() {
  auto clipboard = std::make_shared<Clipboard>();
  HotKeys& keys = Console::Get().hot_keys();
  keys.Bind(key::Alt('C'), "SMITC", [clipboard](HotKeyContext& ctx) { SMITC(*clipboard, ctx.target); });
  keys.Bind(key::Alt('V'), "SMITV", [clipboard](HotKeyContext& ctx) { SMITV(*clipboard, ctx.target); });
  return clipboard;
}

}  // namespace zv
