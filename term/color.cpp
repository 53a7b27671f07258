#include "term/color.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

// Colour letters in attribute order (0 black ... 7 white).
constexpr std::array<std::string_view, 8> kLetters = {"n", "b", "g", "bg", "r", "rb", "gr", "w"};

// One side of a pair without its "+" and "*" marks: the colour number, or -1.
int ParseSide(std::string_view side) {
  std::string lower;
  for (char c : side) {
    if (c == ' ') continue;
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (lower.empty()) return 0;  // a missing side is black
  for (size_t i = 0; i < kLetters.size(); ++i) {
    if (lower == kLetters[i]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

Result<Attr> ParseColorPair(std::string_view pair) {
  bool bright_fg = false;
  bool bright_bg = false;
  std::string fg_text;
  std::string bg_text;
  bool after_slash = false;
  for (char c : pair) {
    if (c == '+') {
      bright_fg = true;
    } else if (c == '*') {
      bright_bg = true;
    } else if (c == '/') {
      if (after_slash) return BadInput("colour pair with two slashes: \"" + std::string(pair) + "\"");
      after_slash = true;
    } else {
      (after_slash ? bg_text : fg_text).push_back(c);
    }
  }
  int fg = ParseSide(fg_text);
  int bg = ParseSide(bg_text);
  if (fg < 0 || bg < 0) return BadInput("unknown colour in \"" + std::string(pair) + "\"");
  return MakeAttr(fg + (bright_fg ? 8 : 0), bg + (bright_bg ? 8 : 0));
}

std::string AttrName(Attr attr) {
  int fg = AttrFg(attr);
  int bg = AttrBg(attr);
  std::string out(kLetters[fg & 7]);
  if (fg & 8) out += "+";
  out += "/";
  out += kLetters[bg & 7];
  if (bg & 8) out += "*";
  return out;
}

Result<ColorSetting> ColorSetting::Parse(std::string_view text) {
  ColorSetting s;
  Attr* parts[5] = {&s.standard, &s.enhanced, &s.border, &s.background, &s.unselected};
  bool unselected_given = false;
  size_t start = 0;
  for (int i = 0; start <= text.size(); ++i) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (i >= 5) return BadInput("more than five parts in colour \"" + std::string(text) + "\"");
    bool blank = part.find_first_not_of(' ') == std::string_view::npos;
    if (!blank) {
      auto attr = ParseColorPair(part);
      if (!attr.ok()) return attr.status();
      *parts[i] = *attr;
      if (i == 4) unselected_given = true;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (!unselected_given) s.unselected = s.enhanced;
  return s;
}

ColorSetting ColorSetting::Of(std::string_view text) {
  auto s = Parse(text);
  if (!s.ok()) {
    std::fprintf(stderr, "zarevov: bad colour string \"%.*s\": %s\n", static_cast<int>(text.size()), text.data(),
                 s.status().message().c_str());
    std::abort();
  }
  return *s;
}

ColorSetting ColorSetting::Dimmed(std::string_view text) {
  ColorSetting s = Of(text);
  if (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view first = text.substr(0, comma);
    auto dimmed = ParseColorPair(first.substr(1));
    if (dimmed.ok()) s.standard = *dimmed;
  }
  return s;
}

}  // namespace zv
