// The voucher-line form of the work file (fkforw): the labels and the
// fields with their pictures, entry conditions, checks and proposals, by
// business year and company switches.
#pragma once

#include <memory>

#include "entry/editor.h"

namespace zv::entry {

std::unique_ptr<TableForm> MakeVoucherForm();

}  // namespace zv::entry
