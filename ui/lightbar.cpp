#include "ui/lightbar.h"

#include <algorithm>

#include "term/console.h"
#include "util/cp852.h"

namespace zv {
namespace {

unsigned char FirstLetter(const std::string& text) {
  for (char c : text) {
    if (c != ' ') return Cp852Upper(static_cast<unsigned char>(c));
  }
  return 0;
}

void ShowHint(Screen& s, const LightBarOptions& o, const std::string& hint) {
  if (o.message_row < 0) return;
  s.Fill({o.message_row, 0, o.message_row, o.message_width - 1}, ' ', o.message_attr);
  if (hint.empty()) return;
  int col = std::max(0, (o.message_width - static_cast<int>(hint.size())) / 2);
  s.Put(o.message_row, col, hint, o.message_attr);
}

}  // namespace

LightBarResult RunLightBar(const std::vector<Prompt>& prompts, int start, const LightBarOptions& o) {
  Console& con = Console::Get();
  Screen& s = con.screen();
  ScreenName name(o.screen_name);
  LightBarResult result;
  if (prompts.empty()) {
    result.key = con.WaitKey({.accept_mouse = o.accept_mouse});
    return result;
  }
  const int n = static_cast<int>(prompts.size());
  int cur = std::clamp(start, 1, n);
  for (const Prompt& p : prompts) s.Put(p.row, p.col, p.text, o.normal);
  auto contains = [](const std::vector<KeyCode>& v, KeyCode c) { return std::find(v.begin(), v.end(), c) != v.end(); };
  for (;;) {
    const Prompt& p = prompts[static_cast<size_t>(cur - 1)];
    s.Put(p.row, p.col, p.text, o.selected);
    ShowHint(s, o, p.hint);
    s.SetCursor(p.row, p.col);
    Key k = con.WaitKey({.accept_mouse = o.accept_mouse});
    s.Put(p.row, p.col, p.text, o.normal);
    if (contains(o.ignore, k.code)) continue;
    if (contains(o.leave, k.code)) {
      result.key = k;
      return result;
    }
    int next = cur;
    switch (k.code) {
      case key::kUp:
      case key::kLeft: next = cur > 1 ? cur - 1 : (o.wrap ? n : 1); break;
      case key::kDown:
      case key::kRight: next = cur < n ? cur + 1 : (o.wrap ? 1 : n); break;
      case key::kHome: next = 1; break;
      case key::kEnd: next = n; break;
      case key::kEnter:
        s.Put(p.row, p.col, p.text, o.selected);
        result = {cur, k};
        return result;
      case key::kEsc:
      case key::kMouseRight: result.key = k; return result;
      case key::kMouseLeft:
      case key::kMouseDouble:
        for (int i = 0; i < n; ++i) {
          const Prompt& q = prompts[static_cast<size_t>(i)];
          if (k.row == q.row && k.col >= q.col && k.col < q.col + static_cast<int>(q.text.size())) {
            s.Put(q.row, q.col, q.text, o.selected);
            ShowHint(s, o, q.hint);
            return {i + 1, k};
          }
        }
        break;
      default:
        if (k.IsChar()) {
          unsigned char want = Cp852Upper(k.Char());
          for (int step = 1; step <= n; ++step) {
            int i = (cur - 1 + step) % n;
            const Prompt& q = prompts[static_cast<size_t>(i)];
            if (FirstLetter(q.text) == want) {
              s.Put(q.row, q.col, q.text, o.selected);
              ShowHint(s, o, q.hint);
              return {i + 1, k};
            }
          }
        }
        break;
    }
    cur = next;
  }
}

}  // namespace zv
