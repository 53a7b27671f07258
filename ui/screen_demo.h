// A demonstration of the screen toolkit on a real terminal: the background,
// the main menu with its pull-downs, a form, a browse grid, a pick list,
// the viewer, the progress displays and a key tester.  Reached with
// `zarevov --screen-test` before the program itself is built around it.
#pragma once

namespace zv {

// Runs the demonstration on the terminal; returns the process exit status.
int RunScreenDemo(bool large_screen);

}  // namespace zv
