// The one file of the program that talks to ncurses.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "term/ncurses_console.h"

#include <ncursesw/curses.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "util/cp852.h"

namespace zv {
namespace {

// Our codes for modified keys, handed to define_key(); above every ncurses
// key code.
constexpr int kDefinedBase = 0x3000;

// PC colour order (black blue green cyan red magenta brown white) to curses.
constexpr std::array<short, 8> kVgaToCurses = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalBackend : public ConsoleBackend {
 public:
  ~TerminalBackend() override { Close(); }

  Status Open(int rows, int cols) override {
    if (!isatty(0) || !isatty(1)) return Unsupported("the screen needs a terminal on standard input and output");
    std::setlocale(LC_ALL, "");
    term_ = newterm(nullptr, stdout, stdin);
    if (!term_) return Unsupported("the terminal type (TERM) is unknown");
    set_term(term_);
    rows_ = rows;
    cols_ = cols;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    if (has_colors()) {
      start_color();
      colors16_ = COLORS >= 16;
    }
    mouseinterval(200);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON1_DOUBLE_CLICKED | BUTTON3_CLICKED | BUTTON3_PRESSED,
              nullptr);
    DefineModifiedKeys();
    shadow_.assign(static_cast<size_t>(rows * cols), Cell{0, 0});
    shadow_valid_.assign(shadow_.size(), false);
    open_ = true;
    return Status::Ok();
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    curs_set(1);
    endwin();
    delscreen(term_);
    term_ = nullptr;
  }

  void Present(const Screen& screen) override {
    int lines = 0, columns = 0;
    getmaxyx(stdscr, lines, columns);
    if (lines < rows_ || columns < cols_) {
      ShowTooSmall(lines, columns);
      return;
    }
    if (too_small_shown_) {
      too_small_shown_ = false;
      clear();
      std::fill(shadow_valid_.begin(), shadow_valid_.end(), false);
    }
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < cols_; ++c) {
        size_t i = static_cast<size_t>(r * cols_ + c);
        const Cell& cell = screen.at(r, c);
        if (shadow_valid_[i] && shadow_[i] == cell) continue;
        PutCell(r, c, cell);
        shadow_[i] = cell;
        shadow_valid_[i] = true;
      }
    }
    switch (screen.cursor_shape()) {
      case CursorShape::kHidden: curs_set(0); break;
      case CursorShape::kNormal: curs_set(1); break;
      case CursorShape::kInsert: curs_set(2); break;
    }
    if (screen.Contains(screen.cursor_row(), screen.cursor_col())) move(screen.cursor_row(), screen.cursor_col());
    refresh();
    last_ = &screen;
  }

  std::optional<Key> ReadKey(int timeout_ms, std::string_view /*screen_name*/) override {
    for (;;) {
      timeout(timeout_ms);
      wint_t ch = 0;
      int r = get_wch(&ch);
      if (r == ERR) {
        if (timeout_ms >= 0) return std::nullopt;
        continue;
      }
      if (r == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          clearok(stdscr, TRUE);
          std::fill(shadow_valid_.begin(), shadow_valid_.end(), false);
          if (last_) Present(*last_);
          continue;
        }
        if (ch == KEY_MOUSE) {
          std::optional<Key> k = Mouse();
          if (k) return k;
          if (timeout_ms >= 0) return std::nullopt;
          continue;
        }
        std::optional<Key> k = FromKeyCode(static_cast<int>(ch));
        if (k) return k;
        continue;
      }
      // A character.
      if (ch == 27) {
        timeout(30);
        wint_t next = 0;
        int r2 = get_wch(&next);
        if (r2 == OK && next >= 32 && next < 127) {
          if (next >= 'a' && next <= 'z') next -= 32;
          return Key(key::kAlt | static_cast<KeyCode>(next));
        }
        if (r2 == KEY_CODE_YES) {
          std::optional<Key> k = FromKeyCode(static_cast<int>(next));
          if (k && k->code > 0xFF) return Key(k->code | key::kAlt);
        }
        return Key(key::kEsc);
      }
      if (ch == '\r' || ch == '\n') return Key(key::kEnter);
      if (ch == 127 || ch == 8) return Key(key::kBackspace);
      if (ch < 32) return Key(static_cast<KeyCode>(ch));
      unsigned char byte = 0;
      if (UnicodeToCp852(static_cast<char32_t>(ch), &byte)) return Key(byte);
      // A character the code page lacks is not typed.
    }
  }

  void FlushTypeAhead() override {
    if (open_) flushinp();
  }

  void Beep(int /*hz*/, int /*ms*/) override {
    if (open_) beep();
  }

  void SetTitle(std::string_view title) override {
    if (!open_) return;
    std::string utf8 = Cp852ToUtf8(title);
    std::fprintf(stdout, "\033]0;%s\007", utf8.c_str());
    std::fflush(stdout);
  }

 private:
  short PairFor(Attr attr, attr_t* extra) {
    int fg = AttrFg(attr);
    int bg = AttrBg(attr);
    *extra = A_NORMAL;
    short cfg = kVgaToCurses[fg & 7];
    short cbg = kVgaToCurses[bg & 7];
    if (colors16_) {
      if (fg & 8) cfg = static_cast<short>(cfg + 8);
      if (bg & 8) cbg = static_cast<short>(cbg + 8);
    } else if (fg & 8) {
      *extra = A_BOLD;
    }
    int key = cfg * 16 + cbg;
    auto it = pairs_.find(key);
    if (it != pairs_.end()) return it->second;
    if (!has_colors() || next_pair_ >= COLOR_PAIRS) return 0;
    short pair = static_cast<short>(next_pair_++);
    init_pair(pair, cfg, cbg);
    pairs_[key] = pair;
    return pair;
  }

  void PutCell(int r, int c, const Cell& cell) {
    attr_t extra = A_NORMAL;
    short pair = PairFor(cell.attr, &extra);
    wchar_t text[2] = {static_cast<wchar_t>(ScreenGlyph(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, text, extra, pair, nullptr);
    mvadd_wch(r, c, &cc);
  }

  void ShowTooSmall(int lines, int columns) {
    too_small_shown_ = true;
    std::fill(shadow_valid_.begin(), shadow_valid_.end(), false);
    attrset(A_NORMAL);
    erase();
    char msg[200];
    std::snprintf(msg, sizeof msg, "A képernyő túl kicsi: legalább %d×%d kell, most %d×%d.", cols_, rows_, columns,
                  lines);
    mvaddstr(0, 0, msg);
    mvaddstr(1, 0, "Nagyobbítsa az ablakot!");
    curs_set(0);
    refresh();
  }

  std::optional<Key> Mouse() {
    MEVENT ev;
    if (getmouse(&ev) != OK || too_small_shown_) return std::nullopt;
    if (ev.bstate & BUTTON1_DOUBLE_CLICKED) return Key(key::kMouseDouble, ev.y, ev.x);
    if (ev.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED)) return Key(key::kMouseLeft, ev.y, ev.x);
    if (ev.bstate & (BUTTON3_CLICKED | BUTTON3_PRESSED)) return Key(key::kMouseRight, ev.y, ev.x);
    return std::nullopt;
  }

  // xterm's sequences for keys with modifiers, as our own codes.
  void DefineModifiedKeys() {
    static const KeyCode kMods[8] = {0, 0, key::kShift, key::kAlt, key::kShift | key::kAlt, key::kCtrl,
                                     key::kCtrl | key::kShift, key::kCtrl | key::kAlt};
    struct Final {
      char c;
      KeyCode code;
    };
    static const Final kLetters[] = {{'A', key::kUp},   {'B', key::kDown},   {'C', key::kRight}, {'D', key::kLeft},
                                     {'H', key::kHome}, {'F', key::kEnd},    {'P', key::F(1)},   {'Q', key::F(2)},
                                     {'R', key::F(3)},  {'S', key::F(4)}};
    struct Tilde {
      int n;
      KeyCode code;
    };
    static const Tilde kTildes[] = {{2, key::kIns},   {3, key::kDel},   {5, key::kPgUp},  {6, key::kPgDn},
                                    {15, key::F(5)},  {17, key::F(6)},  {18, key::F(7)},  {19, key::F(8)},
                                    {20, key::F(9)},  {21, key::F(10)}, {23, key::F(11)}, {24, key::F(12)}};
    char seq[32];
    for (int m = 2; m <= 7; ++m) {
      for (const auto& f : kLetters) {
        std::snprintf(seq, sizeof seq, "\033[1;%d%c", m, f.c);
        Define(seq, kMods[m] | f.code);
      }
      for (const auto& t : kTildes) {
        std::snprintf(seq, sizeof seq, "\033[%d;%d~", t.n, m);
        Define(seq, kMods[m] | t.code);
      }
    }
    // Plain keys some terminals send in forms terminfo may not list.
    Define("\033[1~", key::kHome);
    Define("\033[4~", key::kEnd);
    Define("\033[H", key::kHome);
    Define("\033[F", key::kEnd);
    Define("\033OH", key::kHome);
    Define("\033OF", key::kEnd);
    Define("\033[11~", key::F(1));
    Define("\033[12~", key::F(2));
    Define("\033[13~", key::F(3));
    Define("\033[14~", key::F(4));
  }

  void Define(const char* seq, KeyCode code) {
    int ours = kDefinedBase + static_cast<int>(defined_.size());
    defined_.push_back(code);
    define_key(seq, ours);
  }

  std::optional<Key> FromKeyCode(int code) {
    if (code >= kDefinedBase && code < kDefinedBase + static_cast<int>(defined_.size())) {
      return Key(defined_[static_cast<size_t>(code - kDefinedBase)]);
    }
    if (code >= KEY_F(1) && code <= KEY_F(63)) {
      int n = code - KEY_F(0);
      static const KeyCode kGroups[6] = {0, key::kShift, key::kCtrl, key::kCtrl | key::kShift, key::kAlt,
                                         key::kAlt | key::kShift};
      int group = (n - 1) / 12;
      int f = (n - 1) % 12 + 1;
      if (group > 5) return std::nullopt;
      return Key(kGroups[group] | key::F(f));
    }
    switch (code) {
      case KEY_UP: return Key(key::kUp);
      case KEY_DOWN: return Key(key::kDown);
      case KEY_LEFT: return Key(key::kLeft);
      case KEY_RIGHT: return Key(key::kRight);
      case KEY_HOME: return Key(key::kHome);
      case KEY_END: return Key(key::kEnd);
      case KEY_LL: return Key(key::kEnd);
      case KEY_PPAGE: return Key(key::kPgUp);
      case KEY_NPAGE: return Key(key::kPgDn);
      case KEY_IC: return Key(key::kIns);
      case KEY_DC: return Key(key::kDel);
      case KEY_BACKSPACE: return Key(key::kBackspace);
      case KEY_ENTER: return Key(key::kEnter);
      case KEY_BTAB: return Key(key::kShift | key::kTab);
      case KEY_SR: return Key(key::kShift | key::kUp);
      case KEY_SF: return Key(key::kShift | key::kDown);
      case KEY_SLEFT: return Key(key::kShift | key::kLeft);
      case KEY_SRIGHT: return Key(key::kShift | key::kRight);
      case KEY_SHOME: return Key(key::kShift | key::kHome);
      case KEY_SEND: return Key(key::kShift | key::kEnd);
      case KEY_SIC: return Key(key::kShift | key::kIns);
      case KEY_SDC: return Key(key::kShift | key::kDel);
      case KEY_SPREVIOUS: return Key(key::kShift | key::kPgUp);
      case KEY_SNEXT: return Key(key::kShift | key::kPgDn);
      default: return std::nullopt;
    }
  }

  SCREEN* term_ = nullptr;
  bool open_ = false;
  bool colors16_ = false;
  bool too_small_shown_ = false;
  int rows_ = 25;
  int cols_ = 80;
  int next_pair_ = 1;
  std::map<int, short> pairs_;
  std::vector<Cell> shadow_;
  std::vector<bool> shadow_valid_;
  std::vector<KeyCode> defined_;
  const Screen* last_ = nullptr;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace zv
