#include "ui/toolkit.h"

#include <algorithm>

#include "ui/lightbar.h"
#include "util/text.h"

namespace zv {

Attr StdAttr(std::string_view colour) { return ColorSetting::Of(colour).standard; }

bool KEPALAP(const ScreenSettings& s, std::string_view colour) {
  Screen& scr = Console::Get().screen();
  Attr a = StdAttr(colour);
  scr.Clear(StdAttr("n/n"));
  for (int row = 0; row <= s.MXS - 1; ++row) {
    for (int col = 0; col <= s.MXO - 1; col += 2) {
      scr.PutChar(row, col, kChDotAbove, a);
      scr.PutChar(row, col + 1, ' ', a);
    }
  }
  scr.Box({0, 0, s.MXS - 1, s.MXO}, kFrameSingle, a);
  return true;
}

void BOXSHADOW(int top, int left, int bottom, int right) {
  Screen& scr = Console::Get().screen();
  scr.SetAttr({bottom + 1, left + 2, bottom + 1, right + 2}, kAttrShadow);
  scr.SetAttr({top + 1, right + 1, bottom, right + 2}, kAttrShadow);
}

namespace {

void RunChoiceBar(const ScreenSettings& s, int col, std::string_view prompt, const std::vector<std::string>& options,
                  int& MFEL) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  ColorSetting kerd = ColorSetting::Of(s.SZINKERD);
  scr.Fill({s.MXS, col, s.MXS, s.MXO}, ' ', StdAttr("n"));
  int at = col;
  if (!prompt.empty()) {
    scr.Put(s.MXS, col, prompt, StdAttr("w"));
    at = col + static_cast<int>(prompt.size()) + 2;
  }
  std::vector<Prompt> prompts;
  for (const std::string& o : options) {
    Prompt p;
    p.row = s.MXS;
    p.col = at;
    p.text = " " + o + " ";
    at += static_cast<int>(p.text.size()) + 1;
    prompts.push_back(std::move(p));
  }
  LightBarOptions lo;
  lo.normal = kerd.standard;
  lo.selected = kerd.enhanced;
  lo.screen_name = "ALKERD " + std::string(prompt);
  LightBarResult r = RunLightBar(prompts, MFEL, lo);
  MFEL = r.choice;
}

}  // namespace

bool ALKERD(const ScreenSettings& s, int col, std::string_view prompt, const std::vector<std::string>& options,
            int& MFEL) {
  Console::Get().ClearKeys();
  RunChoiceBar(s, col, prompt, options, MFEL);
  Console::Get().ClearKeys();
  return true;
}

bool ChoiceBar(const ScreenSettings& s, int col, std::string_view prompt, const std::vector<std::string>& options,
               int& MFEL) {
  RunChoiceBar(s, col, prompt, options, MFEL);
  return true;
}

void INEM(const ScreenSettings& s, std::string_view question, int& MFEL) {
  ALKERD(s, 0, std::string(question) + ":", {"Igen", "Nem"}, MFEL);
}

bool JOKER(const ScreenSettings& s) {
  int MFEL = 1;
  INEM(s, "J\xA2", MFEL);  // "Jó"
  return MFEL == 1;
}

bool ALU(const ScreenSettings& s, std::string_view text) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  Attr wn = StdAttr("w/n");
  con.Beep(150, 330);  // 6 clock ticks
  con.ClearKeys();
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', wn);
  scr.Put(s.MXS, 0, text, wn);
  {
    ScreenName name("ALU " + std::string(text));
    con.WaitKey({.accept_mouse = true, .hot_keys = false});
  }
  (void)con.Inkey(10);  // a key bounced within a hundredth of a second
  con.ClearKeys();
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', wn);
  return true;
}

bool ConsoleUp() { return Console::Get().backend() != nullptr; }

void Message(const ScreenSettings& s, std::string_view text) {
  if (ConsoleUp()) ALU(s, text);
}

void StatusRow(const ScreenSettings& s, std::string_view text) {
  if (!ConsoleUp()) return;
  Screen& scr = Console::Get().screen();
  const Attr attr = StdAttr(s.SZINK);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', attr);
  if (!text.empty()) scr.Put(s.MXS, 0, text, attr);
  Console::Get().Refresh();
}

void INFO(const ScreenSettings& s, const InfoLine& info) {
  Screen& scr = Console::Get().screen();
  Attr a = StdAttr(s.SZININF);
  scr.Fill({0, 0, 0, s.MXO}, ' ', a);
  scr.Put(0, 0, info.JAR1, a);
  scr.Put(0, static_cast<int>(info.JAR1.size()) + 2, " " + info.JAR2 + " " + info.MUEV + "." + info.HO + " ", a);
  scr.Put(0, s.MXO - static_cast<int>(info.CN.size()) - 1, " " + info.CN + " ", a);
}

bool PGDN(const ScreenSettings& s) {
  Console::Get().PushKeys(std::vector<Key>(static_cast<size_t>(s.PGEDB), Key(key::kEnter)));
  return true;
}

void BindPageKeys(const ScreenSettings& s) {
  auto handler = [pgedb = s.PGEDB](HotKeyContext& ctx) {
    ctx.console.PushKeys(std::vector<Key>(static_cast<size_t>(pgedb), Key(key::kEnter)));
  };
  HotKeys& hk = Console::Get().hot_keys();
  hk.Bind(key::kPgUp, "PGDN", handler);
  hk.Bind(key::kPgDn, "PGDN", handler);
  hk.Bind(key::Ctrl('W'), "PGDN", handler);
}

bool JOBB(std::string& value) {
  std::string trimmed = AllTrim(value);
  if (trimmed.empty()) return true;
  value = PadLeft(trimmed, static_cast<int>(value.size()));
  return true;
}

bool JOBB(EditTarget& field) {
  std::string text = field.Text();
  if (field.Type() != 'C') return true;
  JOBB(text);
  field.Assign(text);
  return true;
}

}  // namespace zv
