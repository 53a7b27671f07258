// A vertical pick list: items in a window, one highlighted, disabled items
// shown but never highlighted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "term/keys.h"
#include "term/screen.h"

namespace zv {

struct PickItem {
  std::string text;  // code page 852
  bool enabled = true;
};

struct PickListOptions {
  // Rows and columns the items take (no frame; draw one around it first).
  Rect area;
  // Standard part: items; enhanced: the highlighted one; unselected:
  // disabled items.
  std::string colour = "n/bg,bg+/b,n,n,n+/bg";
  int start = 1;  // item highlighted first (1-based); a disabled one moves on
  std::string screen_name = "pick list";
};

// Up and Down move over the enabled items, PgUp and PgDn by a window,
// Home and End (and Ctrl+PgUp, Ctrl+PgDn) to the first and last; a letter
// or digit moves to the next enabled item beginning with it (upper case
// compared); Enter or a click on an item chooses; Esc and a right click
// leave with 0.  Returns the chosen item (1-based).  A list with no
// enabled item can only be left with Esc.
int PickList(const std::vector<PickItem>& items, const PickListOptions& options);

}  // namespace zv
