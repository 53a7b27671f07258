// zarevov: the general-ledger program.  Started as `zarevov WHERE ATEV`.
#include <cstring>
#include <string>
#include <vector>

#include "main/program.h"
#include "ui/screen_demo.h"
#include "util/batch.h"

int main(int argc, char** argv) {
  // Headless commands for scripts and support staff, before any console or
  // start-up work: `zarevov --batch NAME ...` (ProgramBatchCommands).
  if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0) {
    return zv::RunBatchCommand(zv::ProgramBatchCommands(), std::vector<std::string>(argv + 2, argv + argc));
  }
  // A demonstration of the screens on this terminal ("--large": 30x96).
  if (argc >= 2 && std::strcmp(argv[1], "--screen-test") == 0) {
    return zv::RunScreenDemo(argc >= 3 && std::strcmp(argv[2], "--large") == 0);
  }
  return zv::ZarevovMain(std::vector<std::string>(argv + 1, argv + argc));
}
