#include "ui/menu.h"

#include <algorithm>

#include "term/console.h"
#include "ui/lightbar.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv {

int TMENUZ(const ScreenSettings& s, MenuState& state, int level, int& choice, char left, char right) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  const std::vector<MenuItem>& items = state.MTOMB;
  const int MP = state.MP();
  const std::string& colour = level == 2 ? s.SZINM2 : s.SZINM3;
  ColorSetting c = ColorSetting::Of(colour);
  ColorSetting dim = ColorSetting::Dimmed(colour);
  con.ClearKeys();
  if (MP == 0) return choice;

  // Placement.
  const int MSH = static_cast<int>(items[0].text.size()) - 1;
  int MS = 5;
  int MO = 0;
  if (level == 2) {
    MO = std::min(state.MEO[static_cast<size_t>(std::clamp(state.MENU0, 1, 6))] + 2, 73 - MSH);
    state.MO1 = MO;
    state.MSH1 = MSH;
  } else {
    MS = std::max(23 - 2 * MP - 2, MP < 9 ? 6 : 5);
    if (state.MENU0 <= 3 && 79 - state.MO1 - state.MSH1 > MSH) {
      MO = state.MO1 + state.MSH1 + 1;
    } else {
      MO = std::max(state.MO1 - MSH - 1, 2);
    }
  }

  // Frame.
  int top = MS - 2, lft = MO - 1, bottom = MS + 2 * MP, rgt = MO + 1 + MSH;
  scr.Box({top, lft, bottom, rgt}, kFrameSingle, c.standard, ' ');
  BOXSHADOW(top, lft, bottom, rgt);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', c.standard);
  if (items[0].text.empty()) return choice;

  // Items: enabled ones become prompts, disabled ones are only written.
  std::vector<Prompt> prompts;
  std::vector<int> rows;  // MTOMB row of each prompt
  int start = choice;
  for (int i = 1; i <= MP; ++i) {
    const MenuItem& it = items[static_cast<size_t>(i - 1)];
    int row = MS + 2 * (i - 1);
    if (it.enabled) {
      prompts.push_back({row, MO, it.text, it.hint});
      rows.push_back(i);
    } else {
      scr.Put(row, MO, it.text, dim.standard);
      if (i <= choice) --start;
    }
  }
  if (level == 2 && state.MENU0 == 2 && MP >= 6) {
    scr.Put(MS + 2 * 5 - 1, MO, Replicate("\xC4", MSH), dim.standard);
  }

  LightBarOptions lo;
  lo.normal = c.standard;
  lo.selected = c.enhanced;
  lo.message_row = s.MXS;
  lo.message_width = s.MXO + 1;
  lo.message_attr = c.standard;
  lo.screen_name = "TMENUZ " + std::to_string(level) + (items.empty() ? "" : " " + RTrim(items[0].text));
  auto arrange = [&](KeyCode code, char letter) {
    if (letter == arrow::kNothing) {
      lo.ignore.push_back(code);
    } else if (letter == arrow::kLeave || letter == arrow::kPrevTop || letter == arrow::kNextTop) {
      lo.leave.push_back(code);
    }
  };
  arrange(key::kLeft, left);
  arrange(key::kRight, right);

  LightBarResult r = RunLightBar(prompts, std::max(start, 1), lo);
  if (r.choice == 0 && !prompts.empty()) {
    if (r.key.code == key::kLeft && left == arrow::kPrevTop) con.PushKeys({key::kLeft, key::kEnter});
    if (r.key.code == key::kRight && right == arrow::kNextTop) con.PushKeys({key::kRight, key::kEnter});
  }
  choice = r.choice == 0 ? 0 : rows[static_cast<size_t>(r.choice - 1)];
  (level == 2 ? state.SC2 : state.SC3) = scr.SaveAll();
  return choice;
}

namespace {

std::vector<Prompt> TopPrompts(const ScreenSettings& s, MenuState& state, const std::vector<MenuItem>& items) {
  std::vector<Prompt> prompts;
  int col = 3;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < state.MEO.size()) state.MEO[i + 1] = col;
    prompts.push_back({2, col, items[i].text, items[i].hint});
    col += static_cast<int>(items[i].text.size()) + s.KOZ;
  }
  return prompts;
}

}  // namespace

void DrawTopBar(const ScreenSettings& s, MenuState& state, const std::vector<MenuItem>& items) {
  Screen& scr = Console::Get().screen();
  ColorSetting c = ColorSetting::Of(s.SZINM1);
  scr.Put(1, 1, Replicate("\xCD", s.MXO - 1), c.standard);
  scr.Put(3, 1, Replicate("\xCD", s.MXO - 1), c.standard);
  scr.Fill({2, 1, 2, s.MXO - 1}, ' ', c.standard);
  for (const Prompt& p : TopPrompts(s, state, items)) scr.Put(p.row, p.col, p.text, c.standard);
}

int TopBar(const ScreenSettings& s, MenuState& state, const std::vector<MenuItem>& items) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  ColorSetting c = ColorSetting::Of(s.SZINM1);
  DrawTopBar(s, state, items);
  std::vector<Prompt> prompts = TopPrompts(s, state, items);
  LightBarOptions lo;
  lo.normal = c.standard;
  lo.selected = c.enhanced;
  lo.message_row = s.MXS;
  lo.message_width = s.MXO + 1;
  lo.message_attr = c.standard;
  lo.screen_name = "top bar";
  LightBarResult r = RunLightBar(prompts, state.MENU0, lo);
  if (r.choice != 0) {
    state.MENU0 = r.choice;
    state.SC1 = scr.SaveAll();
  }
  return r.choice;
}

}  // namespace zv
