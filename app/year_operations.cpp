#include "app/year_operations.h"

#include <algorithm>
#include <memory>

#include "app/print_files.h"
#include "app/run.h"
#include "util/cp852.h"

namespace zv::app {

void RegisterYearOperations(Operations& ops, std::vector<YearOperation> table) {
  for (YearOperation& entry : table) {
    std::vector<std::string> calls = entry.calls;
    const bool maintains = entry.rebuild_after || !entry.karban_local.empty() || !entry.karban_network.empty();
    if (maintains && std::find(calls.begin(), calls.end(), "KARBAN") == calls.end()) calls.push_back("KARBAN");
    auto op = std::make_shared<const YearOperation>(std::move(entry));
    ops.Register(
        op->id,
        [op](Run& run, Operations& o, std::string_view argument) {
          if (!AloneInTheYear(run, Cp852Literal(op->refused))) {
            if (!op->refusal_leaves_menu) return true;
            run.vars.Set("VISSZALEP", xbase::Value(true));
            return false;
          }
          if (op->own_tables) run.ws->CloseAll().IgnoreError();
          const WorkResult result = op->work(run, o, argument);
          if (op->rebuild_after) {
            run.ws->set_hide_deleted(false);
            o.Call(run, "KARBAN", "FTT");
            run.ws->set_hide_deleted(true);
          }
          const std::string_view after = run.HALO ? op->karban_network : op->karban_local;
          if (!after.empty()) o.Call(run, "KARBAN", after);
          if (!result.print_file.empty()) DeliverPrintFile(run, result.print_file, result.target);
          return result.stay;
        },
        std::move(calls));
  }
}

}  // namespace zv::app
