#include "ui/dialogs.h"

#include <algorithm>

#include "term/console.h"
#include "ui/lightbar.h"
#include "ui/toolkit.h"

namespace zv {

int MessageBox(const ScreenSettings& s, const std::vector<std::string>& lines,
               const std::vector<std::string>& buttons, int start, const std::string& colour) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  ColorSetting c = ColorSetting::Of(colour);
  int buttons_width = 0;
  for (const std::string& b : buttons) buttons_width += static_cast<int>(b.size()) + 2 + 2;
  buttons_width = std::max(buttons_width - 2, 0);
  int inner = buttons_width;
  for (const std::string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  inner = std::min(inner + 2, s.MXO - 3);
  int height = static_cast<int>(lines.size()) + (buttons.empty() ? 2 : 4);
  int top = std::max((s.MXS + 1 - height) / 2, 0);
  int left = std::max((s.MXO + 1 - inner - 2) / 2, 0);
  Rect box{top, left, top + height - 1, left + inner + 1};
  SavedRegion saved = scr.Save({box.top, box.left, box.bottom + 1, box.right + 2});
  scr.Box(box, kFrameDouble, c.standard, ' ');
  BOXSHADOW(box.top, box.left, box.bottom, box.right);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    int col = box.left + 1 + std::max((inner - static_cast<int>(l.size())) / 2, 0);
    scr.Put(box.top + 1 + static_cast<int>(i), col, l.substr(0, static_cast<size_t>(inner)), c.standard);
  }
  int choice = 0;
  {
    std::vector<Prompt> prompts;
    int col = box.left + 1 + std::max((inner - buttons_width) / 2, 0);
    for (const std::string& b : buttons) {
      prompts.push_back({box.bottom - 1, col, " " + b + " ", ""});
      col += static_cast<int>(b.size()) + 4;
    }
    LightBarOptions lo;
    lo.normal = c.standard;
    lo.selected = c.enhanced;
    lo.screen_name = "message box " + (lines.empty() ? std::string() : lines[0]);
    if (prompts.empty()) {
      con.WaitKey({.accept_mouse = true, .hot_keys = false});
    } else {
      choice = RunLightBar(prompts, start, lo).choice;
    }
  }
  scr.Restore(saved);
  return choice;
}

bool KIKI() {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  HotKeys::Suspend no_help(con.hot_keys(), {key::F(1)});
  SavedRegion saved = scr.Save({10, 20, 16, 62});
  ColorSetting c = ColorSetting::Of("gr+/r");
  scr.Box({10, 20, 16, 62}, kFrameDouble, c.standard, ' ');
  scr.Put(13, 26, "Vissza a men\x81h\x94z:", c.standard);  // "Vissza a menühöz:"
  LightBarOptions lo;
  lo.normal = c.standard;
  lo.selected = c.enhanced;
  lo.screen_name = "KIKI";
  LightBarResult r = RunLightBar({{13, 44, " Igen ", ""}, {13, 52, " Nem ", ""}}, 1, lo);
  scr.Restore(saved);
  return r.choice == 1;
}

}  // namespace zv
