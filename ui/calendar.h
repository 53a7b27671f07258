// The pop-up month calendar of the date fields.
//
// A double-framed box of 9 rows and 33 columns: the year and the month name
// in the top frame, the day headings (weeks start on Sunday), and the days of
// the month in up to six week rows, holidays in red.  One day is highlighted;
// the keys and the mouse move it, Enter takes it.
#pragma once

#include "util/date.h"

namespace zv {

inline constexpr int kCalendarRows = 9;
inline constexpr int kCalendarCols = 33;

// Runs the calendar with its top-left corner at (top, left), starting on
// `start` (today when it is empty).  Returns the chosen date; on Esc (or a
// right click, or a double click on the top-left corner) returns `start`
// unchanged and sets `escaped`.  The screen under the box, the colours and
// the cursor are as before when it returns.
//
// Keys: Left/Right a day, Up/Down a week, PgUp/PgDn a month, "-"/"+" a
// year, Home today, Enter takes the highlighted day, F1 the key help.
// Mouse: a click on a day highlights it, a double click takes it; a click in
// the last week row outside the days moves a year or a month.
Date POPUPCAL(int top, int left, Date start, bool& escaped);

// Draws the calendar box for `current` (frame, headings, the month, the
// highlighted day) without waiting; POPUPCAL redraws with it after every
// move.
void DrawCalendar(int top, int left, Date current);

// The key help of the calendar: a box over rows 1-22, on the half of the
// screen the cursor is not in, until Esc or F1.  The screen comes back.
void CalendarKeyHelp();

}  // namespace zv
