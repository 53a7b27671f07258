// Operations that need the company year to themselves (posting, save,
// maintenance, copy-in): one table entry per operation says what it needs
// around its work, so that "alone in the year -> work -> maintenance ->
// delivery" is written once, here, and not again in every operation.
//
//   RegisterYearOperations(ops, {{
//       .id = "KONYVEL",
//       .own_tables = true,
//       .karban_local = "FFF", .karban_network = "TFF",
//       .work = [](app::Run& run, app::Operations&, std::string_view) { ...; return app::WorkResult{}; },
//   }});
//
// An operation whose test for the year comes after questions of its own
// (the restore, VISSZA) or only in network mode (FKSZAMCSER) calls
// AloneInTheYear itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/operations.h"
#include "print/delivery.h"

namespace zv::app {

// What the work hands back to the frame around it.
struct WorkResult {
  // false: the menu the operation was started from is left.
  bool stay = true;
  // A print file made by the work, delivered to `target` (DeliverPrintFile)
  // after the maintenance; empty: none.
  std::filesystem::path print_file;
  print::Target target;
};

using YearWork = std::function<WorkResult(Run&, Operations&, std::string_view argument)>;

struct YearOperation {
  std::string id;
  // Shown (UTF-8 source text) when another workstation is inside the year;
  // the work does not run.
  std::string_view refused = "Valaki még benn csücsül!";
  // A refusal leaves the menu (VISSZALEP set) instead of staying in it.
  bool refusal_leaves_menu = false;
  // Every table of the run closed before the work, which opens its own.
  bool own_tables = false;
  // After the work, whatever its outcome: the year verified, converted and
  // re-indexed (KARBAN "FTT" with deleted records in view) ...
  bool rebuild_after = false;
  // ... and then opened again by KARBAN with this argument on a single
  // workstation / in network mode ("": no call).
  std::string_view karban_local;
  std::string_view karban_network;
  // The operations the work calls; KARBAN is added when maintenance follows.
  std::vector<std::string> calls;
  YearWork work;
};

// Registers each operation of `table` with its frame.
void RegisterYearOperations(Operations& ops, std::vector<YearOperation> table);

}  // namespace zv::app
