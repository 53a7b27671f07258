// terminal_probe: draws a few cells of every kind on the real terminal and
// names each key and click it reads, until "q".  The terminal tests drive it
// in tmux.
#include <cstdio>
#include <string>

#include "term/console.h"
#include "term/ncurses_console.h"
#include "util/cp852.h"

int main() {
  zv::Console& con = zv::Console::Get();
  zv::Status st = con.Install(zv::MakeTerminalBackend(), 25, 80);
  if (!st.ok()) {
    std::fprintf(stderr, "terminal_probe: %s\n", st.message().c_str());
    return 1;
  }
  zv::Screen& s = con.screen();
  auto cp = [](const char* utf8) { return zv::Utf8ToCp852Lossy(utf8).value_or("?"); };
  s.Box({1, 2, 6, 50}, zv::kFrameDouble, *zv::ParseColorPair("gr+/b"), ' ');
  s.Put(2, 4, cp("árvíztűrő ÁRVÍZTŰRŐ ő ű"), *zv::ParseColorPair("gr+/b"));
  s.Put(3, 4, cp("░▒▓█ ─│┌┐└┘ ═║╔╗╚╝"), *zv::ParseColorPair("w/n*"));
  s.PutChar(4, 4, zv::kChSubmenu, *zv::ParseColorPair("n/w"));
  s.PutChar(4, 6, zv::kChDotAbove, *zv::ParseColorPair("n+/n"));
  s.Put(24, 0, "ready", 0x07);
  int line = 0;
  for (;;) {
    zv::Key k = con.WaitKey({.accept_mouse = true, .hot_keys = false});
    if (k.code == 'q') break;
    s.Put(8 + line, 4, std::string(40, ' '), 0x07);
    s.Put(8 + line, 4, "key " + zv::Utf8ToCp852Lossy(zv::KeyName(k)).value_or("?"), 0x07);
    line = (line + 1) % 14;
  }
  con.Shutdown();
  return 0;
}
