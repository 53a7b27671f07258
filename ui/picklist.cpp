#include "ui/picklist.h"

#include <algorithm>

#include "term/console.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv {

int PickList(const std::vector<PickItem>& items, const PickListOptions& o) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  ScreenName name(o.screen_name);
  HotKeys::Suspend paging(con.hot_keys(), {key::kPgUp, key::kPgDn, key::kCtrl | key::kPgUp, key::kCtrl | key::kPgDn});
  ColorSetting c = ColorSetting::Of(o.colour);
  const int n = static_cast<int>(items.size());
  const int height = std::max(o.area.bottom - o.area.top + 1, 1);
  const int width = std::max(o.area.right - o.area.left + 1, 1);
  auto enabled = [&](int i) { return i >= 0 && i < n && items[static_cast<size_t>(i)].enabled; };
  auto next_enabled = [&](int from, int dir) {
    for (int i = from; i >= 0 && i < n; i += dir) {
      if (enabled(i)) return i;
    }
    return -1;
  };
  int cur = std::clamp(o.start, 1, std::max(n, 1)) - 1;
  if (!enabled(cur)) {
    int f = next_enabled(cur, +1);
    cur = f >= 0 ? f : next_enabled(cur, -1);
  }
  int top = 0;
  for (;;) {
    if (cur >= 0) {
      if (cur < top) top = cur;
      if (cur >= top + height) top = cur - height + 1;
    }
    for (int r = 0; r < height; ++r) {
      int i = top + r;
      std::string text = i < n ? PadRight(items[static_cast<size_t>(i)].text, width) : std::string(width, ' ');
      Attr a = i == cur ? c.enhanced : (i < n && !enabled(i) ? c.unselected : c.standard);
      scr.Put(o.area.top + r, o.area.left, text, a);
    }
    if (cur >= 0) scr.SetCursor(o.area.top + cur - top, o.area.left);
    Key k = con.WaitKey({.accept_mouse = true});
    if (k.code == key::kEsc || k.code == key::kMouseRight) return 0;
    if (cur < 0) continue;  // nothing can be chosen
    int moved = cur;
    switch (k.code) {
      case key::kUp: moved = next_enabled(cur - 1, -1); break;
      case key::kDown: moved = next_enabled(cur + 1, +1); break;
      case key::kPgUp: {
        moved = next_enabled(std::max(cur - height, 0), +1);
        if (moved >= cur || moved < 0) moved = next_enabled(cur - 1, -1);
        break;
      }
      case key::kPgDn: {
        moved = next_enabled(std::min(cur + height, n - 1), -1);
        if (moved <= cur) moved = next_enabled(cur + 1, +1);
        break;
      }
      case key::kHome:
      case key::kCtrl | key::kPgUp: moved = next_enabled(0, +1); break;
      case key::kEnd:
      case key::kCtrl | key::kPgDn: moved = next_enabled(n - 1, -1); break;
      case key::kEnter: return cur + 1;
      case key::kMouseLeft:
      case key::kMouseDouble: {
        int i = top + k.row - o.area.top;
        if (k.row >= o.area.top && k.row <= o.area.bottom && k.col >= o.area.left && k.col <= o.area.right &&
            enabled(i)) {
          return i + 1;
        }
        break;
      }
      default:
        if (k.IsChar()) {
          unsigned char want = Cp852Upper(k.Char());
          for (int step = 1; step <= n; ++step) {
            int i = (cur + step) % n;
            const std::string t = AllTrim(items[static_cast<size_t>(i)].text);
            if (enabled(i) && !t.empty() && Cp852Upper(static_cast<unsigned char>(t[0])) == want) {
              moved = i;
              break;
            }
          }
        }
        break;
    }
    if (moved >= 0) cur = moved;
  }
}

}  // namespace zv
