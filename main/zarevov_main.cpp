// zarevov: the general-ledger program.  Started as `zarevov WHERE ATEV`.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "main/program.h"
#include "print/pdf_batch.h"
#include "ledger/posting_ops.h"
#include "ui/screen_demo.h"

int main(int argc, char** argv) {
  // Headless commands for scripts and support staff, before any console or
  // start-up work: `zarevov --batch pdf FILE.prn [OUT.pdf]`.
  if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0) {
    if (argc >= 3 && std::strcmp(argv[2], "pdf") == 0) {
      return zv::print::PdfBatchMain(std::vector<std::string>(argv + 3, argv + argc));
    }
    // `zarevov --batch post WHERE ATEV ...`: the posting run.
    if (argc >= 3 && std::strcmp(argv[2], "post") == 0) {
      return zv::ledger::PostBatchMain(std::vector<std::string>(argv + 3, argv + argc));
    }
    std::fprintf(stderr, "usage: zarevov --batch pdf FILE.prn [OUT.pdf]\n"
                         "       zarevov --batch post WHERE ATEV [--journal FILE.prn|--no-journal] [--closing yes|no]\n");
    return 2;
  }
  // A demonstration of the screens on this terminal ("--large": 30x96).
  if (argc >= 2 && std::strcmp(argv[1], "--screen-test") == 0) {
    return zv::RunScreenDemo(argc >= 3 && std::strcmp(argv[2], "--large") == 0);
  }
  return zv::ZarevovMain(std::vector<std::string>(argv + 1, argv + argc));
}
