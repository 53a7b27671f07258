#include "app/valtozas.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/operations.h"
#include "app/run.h"
#include "app/print_files.h"
#include "print/delivery.h"
#include "ui/toolkit.h"
#include "util/cp852.h"

namespace zv::app {

bool VALTOZAS(Run& run) {
  OperationScope operation("VALTOZAS");
  int MFEL = 2;
  ALKERD(run.screen, 0, "", {Cp852Literal("Nyomtatóra"), Cp852Literal("Képernyőre")}, MFEL);
  if (MFEL != 1 && MFEL != 2) return true;
  const std::string path = "\\KORVANT\\REZUZUR\\fkvaltoz.prn";
  Result<std::filesystem::path> host = run.paths.Map(path);
  if (!host.ok()) {
    ALU(run.screen, run.MATATJA + path);
    return true;
  }
  print::Target target;
  target.ANYOM = MFEL == 1;
  target.KEPRE = MFEL == 2;
  DeliverPrintFile(run, *host, target);
  return true;
}

void RegisterValtozas(Operations& ops) {
  ops.Register("VALTOZAS", [](Run& run, Operations&, std::string_view) { return VALTOZAS(run); });
}

}  // namespace zv::app
