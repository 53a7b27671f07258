// The prompt mechanism behind every menu of the program: a set of prompts
// on the screen, one of them highlighted, moved with the arrow keys and
// chosen with Enter, its first letter or a mouse click.  Pull-down menus,
// the top bar of the main menu and the choice bar on the bottom row are all
// made of it.
#pragma once

#include <string>
#include <vector>

#include "term/color.h"
#include "term/keys.h"

namespace zv {

struct Prompt {
  int row = 0;
  int col = 0;
  std::string text;  // code page 852
  std::string hint;  // shown on the message row while highlighted
};

struct LightBarOptions {
  Attr normal = 0x07;    // prompts not highlighted
  Attr selected = 0x70;  // the highlighted prompt
  // The message row for hints (-1: none), centred over `message_width`
  // columns in `message_attr`.
  int message_row = -1;
  int message_width = 80;
  Attr message_attr = 0x07;
  bool wrap = true;
  bool accept_mouse = true;
  // Keys that do nothing while the bar waits.
  std::vector<KeyCode> ignore;
  // Keys that leave the bar like Esc (choice 0); the key is reported.
  std::vector<KeyCode> leave;
  // Name of the waiting screen for failure reports.
  std::string screen_name = "light bar";
};

struct LightBarResult {
  int choice = 0;  // 1-based prompt number, 0 for Esc or a leave key
  Key key;         // the key that ended the bar
};

// Draws the prompts, highlights number `start` (1-based, clamped) and waits.
// Arrow keys move to the previous or next prompt (wrapping when asked),
// Home and End to the first and last; Enter chooses the highlighted prompt;
// a key equal to the first non-blank character of a prompt (upper case
// compared) chooses the next such prompt; a left click on a prompt chooses
// it; Esc and a right click leave with 0.  Hot keys run while it waits.
LightBarResult RunLightBar(const std::vector<Prompt>& prompts, int start, const LightBarOptions& options);

}  // namespace zv
