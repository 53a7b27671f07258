#include "app/expressions.h"

namespace zv::app {

using xbase::FunctionArgs;
using xbase::Value;

void BindRunToExpressions(Run& run) {
  run.ws->set_variables([&run](std::string_view name, Value* out) -> Status {
    if (name == "MUEV") *out = Value(run.MUEV);
    else if (name == "EV") *out = Value(run.EV);
    else if (name == "HO") *out = Value(run.HO);
    else if (const Value* v = run.vars.Find(name)) *out = *v;
    else return NotFound(std::string(name));
    return Status::Ok();
  });
  run.functions.Register("SEQBAR", 1, 1, [&run](const FunctionArgs& args, xbase::EvalContext&, Value* out) {
    if (run.progress) run.progress->SEQBAR(0);
    *out = args[0];
    return Status::Ok();
  });
  run.ws->set_functions(&run.functions);
}

}  // namespace zv::app
