#include "entry/voucher_form.h"

namespace zv::entry {
namespace {

class VoucherForm : public TableForm {
 public:
  void Labels(Editor&) override {}
  void Fields(Editor&, Form&) override {}
};

}  // namespace

std::unique_ptr<TableForm> MakeVoucherForm() { return std::make_unique<VoucherForm>(); }

}  // namespace zv::entry
