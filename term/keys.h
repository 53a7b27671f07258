// Keys and mouse clicks as the program reads them.
//
// A key code is an int: 1-26 are Ctrl+A..Ctrl+Z (so 8 is Backspace, 9 Tab,
// 13 Enter), 27 is Esc, 32-255 are typed characters as code page 852 bytes,
// and the named keys below carry optional Shift/Ctrl/Alt bits.  Alt+letter
// is kAlt | the upper-case letter.  Mouse clicks carry the cell clicked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"

namespace zv {

using KeyCode = int32_t;

namespace key {
inline constexpr KeyCode kBackspace = 8;
inline constexpr KeyCode kTab = 9;
inline constexpr KeyCode kEnter = 13;
inline constexpr KeyCode kEsc = 27;
inline constexpr KeyCode kSpace = 32;

inline constexpr KeyCode kUp = 0x101;
inline constexpr KeyCode kDown = 0x102;
inline constexpr KeyCode kLeft = 0x103;
inline constexpr KeyCode kRight = 0x104;
inline constexpr KeyCode kHome = 0x105;
inline constexpr KeyCode kEnd = 0x106;
inline constexpr KeyCode kPgUp = 0x107;
inline constexpr KeyCode kPgDn = 0x108;
inline constexpr KeyCode kIns = 0x109;
inline constexpr KeyCode kDel = 0x10A;
inline constexpr KeyCode kF1 = 0x111;  // kF1 + n - 1 is Fn, n = 1..12
inline constexpr KeyCode kF12 = 0x11C;
constexpr KeyCode F(int n) { return kF1 + n - 1; }

inline constexpr KeyCode kMouseLeft = 0x200;
inline constexpr KeyCode kMouseRight = 0x201;
inline constexpr KeyCode kMouseDouble = 0x202;

inline constexpr KeyCode kShift = 0x1000;
inline constexpr KeyCode kCtrl = 0x2000;
inline constexpr KeyCode kAlt = 0x4000;
inline constexpr KeyCode kModifiers = kShift | kCtrl | kAlt;

constexpr KeyCode Ctrl(char letter) { return (letter | 0x20) - 'a' + 1; }  // Ctrl+W = 23
constexpr KeyCode Alt(char letter) { return kAlt | (letter & ~0x20); }     // Alt+C
}  // namespace key

struct Key {
  KeyCode code = 0;
  int row = -1;  // mouse clicks only
  int col = -1;

  constexpr Key() = default;
  constexpr Key(KeyCode c) : code(c) {}  // NOLINT: key codes convert freely
  constexpr Key(KeyCode c, int r, int cl) : code(c), row(r), col(cl) {}

  bool IsMouse() const { return code >= key::kMouseLeft && code <= key::kMouseDouble; }
  // A typed character (code page 852 byte 32-255).
  bool IsChar() const { return code >= 32 && code <= 255; }
  uint8_t Char() const { return static_cast<uint8_t>(code); }
  // Keys that only move: arrows, Home, End, PgUp, PgDn (any modifiers).
  bool IsCursorKey() const;

  friend bool operator==(const Key& a, const Key& b) { return a.code == b.code; }
};

// "Enter", "Ctrl+W", "Alt+F1", "Shift+F5", "Up", "a", "ő" (UTF-8),
// "Click(5,10)", "RClick(5,10)", "DClick(5,10)".
std::string KeyName(const Key& k);

// A list of keys written the way tests and demos write them: names
// separated by blanks, and text in double quotes typed character by
// character ("Down Down Enter \"12\" Esc").  Names are those of KeyName,
// case-insensitive; "Enter*56" repeats a key.
Result<std::vector<Key>> ParseKeys(std::string_view script);

}  // namespace zv
