// Pull-down menus built from an item table, and the top bar of the main
// menu.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "term/screen.h"
#include "ui/settings.h"

namespace zv {

struct MenuItem {
  std::string text;  // all items of a menu equally long; a submenu item ends with 0x10
  bool enabled = true;
  std::string hint;
};

// The run-wide menu variables.
struct MenuState {
  std::vector<MenuItem> MTOMB;  // the item table of the menu to draw; MP is its size
  int MENU0 = 2;                // chosen top item
  int MENU1 = 1;                // chosen second-level item
  int MENU2 = 1;                // chosen third-level item
  std::array<int, 7> MEO{};     // MEO[1]..MEO[6]: start columns of the top items
  int MO1 = 0;                  // left column of the open second-level menu
  int MSH1 = 0;                 // its item width
  SavedRegion SC1, SC2, SC3;    // screens saved after each level was drawn

  int MP() const { return static_cast<int>(MTOMB.size()); }
};

// What the left and right arrows do in a pull-down.
namespace arrow {
inline constexpr char kNothing = 'N';  // the key does nothing
inline constexpr char kLeave = 'V';    // leaves this menu, like Esc
inline constexpr char kPrevTop = 'B';  // left: leave, open the top item to the left
inline constexpr char kNextTop = 'J';  // right: leave, open the top item to the right
}  // namespace arrow

// Draws the pull-down of `state.MTOMB` at level 2 or 3 and runs it.
// `choice` is the item highlighted first (a row of MTOMB) and receives the
// chosen row, 0 for Esc.  With 'B' or 'J' the menu leaves with 0 and queues
// the top bar's move and Enter, so the top bar opens its neighbour.  When
// the first item's text is empty only the frame is drawn and nothing is
// read.  Returns `choice`.
int TMENUZ(const ScreenSettings& s, MenuState& state, int level, int& choice, char left, char right);

// The top bar of the main menu on rows 1-3: draws `items` (the six top
// texts), remembers their columns in MEO, and lets the user choose, starting
// on MENU0.  A choice is kept in MENU0 and the whole screen saved in SC1.
// Returns the chosen item, 0 for Esc.
int TopBar(const ScreenSettings& s, MenuState& state, const std::vector<MenuItem>& items);
// Only draws the top bar and sets MEO.
void DrawTopBar(const ScreenSettings& s, MenuState& state, const std::vector<MenuItem>& items);

}  // namespace zv
