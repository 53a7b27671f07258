#include "entry/accounts.h"

namespace zv::entry {
namespace {

class AccountForm : public TableForm {
 public:
  void Labels(Editor&) override {}
  void Fields(Editor&, Form&) override {}
};

}  // namespace

std::unique_ptr<TableForm> MakeAccountForm() { return std::make_unique<AccountForm>(); }

Status FOKSZAMBE(app::Run&) { return Status::Ok(); }
Status VSZNEVBE(app::Run&) { return Status::Ok(); }
// Being written: the partner-name list is not kept yet.
Status UJVSZNEV(app::Run&, std::string_view, std::string_view) {
  return Unsupported("UJVSZNEV: not built yet");
}

void RegisterAccountOperations(app::Operations&) {}

}  // namespace zv::entry
