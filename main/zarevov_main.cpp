// zarevov: the general-ledger program.  Started as `zarevov WHERE ATEV`.
#include <cstdio>
#include <cstring>

#include "ui/screen_demo.h"

int main(int argc, char** argv) {
  // A demonstration of the screens on this terminal ("--large": 30x96).
  if (argc >= 2 && std::strcmp(argv[1], "--screen-test") == 0) {
    return zv::RunScreenDemo(argc >= 3 && std::strcmp(argv[2], "--large") == 0);
  }
  if (argc < 3) return 0;  // without parameters the program ends at once
  (void)argv;
  std::fprintf(stderr, "zarevov: the start-up is not built yet.\n");
  return 1;
}
