#include "term/keys.h"

#include <cctype>
#include <cstdlib>

#include "util/cp852.h"

namespace zv {
namespace {

struct Named {
  KeyCode code;
  std::string_view name;
};

constexpr Named kNames[] = {
    {key::kBackspace, "Backspace"}, {key::kTab, "Tab"},   {key::kEnter, "Enter"}, {key::kEsc, "Esc"},
    {key::kSpace, "Space"},         {key::kUp, "Up"},     {key::kDown, "Down"},   {key::kLeft, "Left"},
    {key::kRight, "Right"},         {key::kHome, "Home"}, {key::kEnd, "End"},     {key::kPgUp, "PgUp"},
    {key::kPgDn, "PgDn"},           {key::kIns, "Ins"},   {key::kDel, "Del"},
};

std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

std::string BaseName(KeyCode base) {
  for (const auto& n : kNames) {
    if (n.code == base) return std::string(n.name);
  }
  if (base >= key::kF1 && base <= key::kF12) return "F" + std::to_string(base - key::kF1 + 1);
  if (base >= 'A' && base <= 'Z') return std::string(1, static_cast<char>(base));
  if (base >= 32 && base <= 255) return Cp852ToUtf8(std::string(1, static_cast<char>(base)));
  return "Key(" + std::to_string(base) + ")";
}

// A single key name without repetition: "Ctrl+W", "Alt+F1", "F3", "x".
Result<Key> ParseOne(std::string_view token) {
  std::string lower = Lower(token);
  auto mouse = [&](std::string_view prefix, KeyCode code) -> Result<Key> {
    std::string rest = lower.substr(prefix.size());
    int r = -1, c = -1;
    if (std::sscanf(rest.c_str(), "(%d,%d)", &r, &c) != 2) return BadInput("bad click: " + std::string(token));
    return Key(code, r, c);
  };
  if (lower.rfind("click(", 0) == 0) return mouse("click", key::kMouseLeft);
  if (lower.rfind("rclick(", 0) == 0) return mouse("rclick", key::kMouseRight);
  if (lower.rfind("dclick(", 0) == 0) return mouse("dclick", key::kMouseDouble);
  KeyCode mods = 0;
  std::string_view rest = token;
  for (;;) {
    std::string l = Lower(rest);
    if (l.rfind("shift+", 0) == 0 && rest.size() > 6) {
      mods |= key::kShift;
      rest.remove_prefix(6);
    } else if (l.rfind("ctrl+", 0) == 0 && rest.size() > 5) {
      mods |= key::kCtrl;
      rest.remove_prefix(5);
    } else if (l.rfind("alt+", 0) == 0 && rest.size() > 4) {
      mods |= key::kAlt;
      rest.remove_prefix(4);
    } else {
      break;
    }
  }
  std::string l = Lower(rest);
  KeyCode base = -1;
  for (const auto& n : kNames) {
    if (l == Lower(n.name)) base = n.code;
  }
  if (base < 0 && l.size() >= 2 && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1]))) {
    int n = std::atoi(l.c_str() + 1);
    if (n >= 1 && n <= 12 && std::to_string(n) == l.substr(1)) base = key::F(n);
  }
  if (base < 0) {
    auto cp = Utf8ToCp852(rest);
    if (!cp.ok() || cp->size() != 1) return BadInput("unknown key: " + std::string(token));
    base = static_cast<uint8_t>((*cp)[0]);
  }
  if (mods == 0) return Key(base);
  if (base >= 32 && base <= 255 && std::isalpha(base)) {
    if (mods == key::kCtrl) return Key(key::Ctrl(static_cast<char>(base)));
    if (mods == key::kAlt) return Key(key::Alt(static_cast<char>(base)));
  }
  return Key(mods | base);
}

}  // namespace

bool Key::IsCursorKey() const {
  KeyCode base = code & ~key::kModifiers;
  return code > 0xFF && !IsMouse() && base >= key::kUp && base <= key::kPgDn;
}

std::string KeyName(const Key& k) {
  switch (k.code) {
    case key::kMouseLeft: return "Click(" + std::to_string(k.row) + "," + std::to_string(k.col) + ")";
    case key::kMouseRight: return "RClick(" + std::to_string(k.row) + "," + std::to_string(k.col) + ")";
    case key::kMouseDouble: return "DClick(" + std::to_string(k.row) + "," + std::to_string(k.col) + ")";
    default: break;
  }
  if (k.code >= 1 && k.code <= 26 && k.code != key::kBackspace && k.code != key::kTab && k.code != key::kEnter) {
    return std::string("Ctrl+") + static_cast<char>('A' + k.code - 1);
  }
  std::string prefix;
  if (k.code > 0xFF) {
    if (k.code & key::kShift) prefix += "Shift+";
    if (k.code & key::kCtrl) prefix += "Ctrl+";
    if (k.code & key::kAlt) prefix += "Alt+";
  }
  KeyCode base = k.code > 0xFF ? (k.code & ~key::kModifiers) : k.code;
  return prefix + BaseName(base);
}

Result<std::vector<Key>> ParseKeys(std::string_view script) {
  std::vector<Key> keys;
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == ' ' || c == '\n' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '"') {
      size_t end = script.find('"', i + 1);
      if (end == std::string_view::npos) return BadInput("unterminated text in key script");
      auto text = Utf8ToCp852(script.substr(i + 1, end - i - 1));
      if (!text.ok()) return text.status();
      for (char ch : *text) keys.emplace_back(static_cast<uint8_t>(ch));
      i = end + 1;
      continue;
    }
    size_t end = script.find_first_of(" \n\t", i);
    if (end == std::string_view::npos) end = script.size();
    std::string_view token = script.substr(i, end - i);
    i = end;
    int repeat = 1;
    size_t star = token.rfind('*');
    if (star != std::string_view::npos && star > 0 && star + 1 < token.size()) {
      repeat = std::atoi(std::string(token.substr(star + 1)).c_str());
      token = token.substr(0, star);
      if (repeat <= 0) return BadInput("bad repeat in key script");
    }
    auto k = ParseOne(token);
    if (!k.ok()) return k.status();
    for (int n = 0; n < repeat; ++n) keys.push_back(*k);
  }
  return keys;
}

}  // namespace zv
