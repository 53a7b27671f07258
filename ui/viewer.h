// A scrolling viewer for print files: the file's lines on the whole screen
// but the last row, which holds the file name, the position and the keys.
// Printer control strings are left out; a form feed starts a new line
// marked as a page break.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/settings.h"
#include "util/status.h"

namespace zv {

// The lines of a print file as the viewer shows them: ESC sequences (ESC/P
// and PCL) and other control bytes dropped, CR LF and LF ending lines, a
// form feed ending a page.
std::vector<std::string> PrintFileLines(std::string_view bytes);

// Shows the lines: Up, Down, PgUp, PgDn, Home, End, Ctrl+Home, Ctrl+End,
// Left and Right (8 columns), F7 asks for a text and finds its next
// occurrence (case-insensitive), Shift+F7 finds the next one again; Esc
// leaves.  The screen under it comes back.
void ViewLines(const ScreenSettings& s, const std::string& title, const std::vector<std::string>& lines);

// Reads a print file and shows it; a file that cannot be read is a message
// on the bottom row.
Status ViewPrintFile(const ScreenSettings& s, const std::string& path);

}  // namespace zv
