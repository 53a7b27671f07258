// The console backend for a real terminal (UTF-8, through ncurses).
#pragma once

#include <memory>

#include "term/console.h"

namespace zv {

// A backend for the terminal on standard input and output.  Open() fails
// when there is no usable terminal.  A terminal smaller than the screen gets
// a message asking for a larger window instead of a cut picture.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend();

}  // namespace zv
