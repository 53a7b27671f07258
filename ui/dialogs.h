// Boxes in the middle of the screen: a message with buttons, and the
// "Vissza a menühöz:" confirmation that forms show on Esc.
#pragma once

#include <string>
#include <vector>

#include "ui/settings.h"

namespace zv {

// A centred box in `colour` with the lines of `text` and a row of buttons;
// returns the chosen button (1-based), 0 for Esc.  `start` is highlighted
// first.  The screen under the box comes back afterwards.
int MessageBox(const ScreenSettings& s, const std::vector<std::string>& lines,
               const std::vector<std::string>& buttons, int start = 1, const std::string& colour = "gr+/r");

// The Esc confirmation of forms: a double-framed box at rows 10-16,
// columns 20-62 in "gr+/r", "Vissza a menühöz:" with " Igen " (highlighted)
// and " Nem ".  F1 is off while it is up.  True for "Igen".
bool KIKI();

}  // namespace zv
