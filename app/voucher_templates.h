// Voucher templates (Forgalom / Bizonylat beolvasás / "7  Sablon"): a
// stored template, or a voucher already entered, is copied into the work
// table `sablon` of the current directory, given a new voucher number and
// date, edited, and appended to the work file as a new voucher.  A template
// made from a voucher can be stored under a name at the same time.
#pragma once

#include <string>

#include "app/operations.h"

namespace zv::app {

struct Run;

// Registers "SABLON".  It calls SZBONGESZ (the editing of the lines), and
// BIZELOVET and KERESES through the registry.
void RegisterVoucherTemplates(Operations& ops);

// SZAMSZ from a long invoice number: the last six characters of the trimmed
// number, right-aligned in six.
std::string ShortInvoiceNumber(const std::string& HOSSZUSZ);

}  // namespace zv::app
