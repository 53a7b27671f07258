// zarevov: the general-ledger program.  Started as `zarevov WHERE ATEV`.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 0;  // without parameters the program ends at once
  (void)argv;
  std::fprintf(stderr, "zarevov: the start-up is not built yet.\n");
  return 1;
}
