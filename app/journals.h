// The journal account prefixes `KNBA` (`NGYBE`).
//
// Each journal of `KNAPLO` owns up to five three-digit account groups
// (`GYF1`-`GYF5` of its record in the journal table).  `KNBA` holds, per
// journal and in the order of `KNAPLO`, those groups each followed by a
// comma ("381,384," for the bank).  A voucher line's journal is found from
// its accounts through these lists, and the customer and supplier accounts
// are those of the outgoing ("5") and incoming ("6") invoice journals.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/workarea.h"

namespace zv::app {

struct Run;

// What `NGYBE` reads of a journal record.
struct JournalRecord {
  std::string NAPLO;               // journal code, 1 character
  std::array<std::string, 5> GYF;  // GYF1 ... GYF5, 3 characters each
};

// `KNBA` for the journal list `knaplo`: one element per journal.  A record
// belongs to the first journal whose element begins with its code; records
// of codes outside the list are left out.  Each record adds its non-empty
// groups, sorted, each with a trailing comma.
std::vector<std::string> BuildKnba(const std::vector<std::string>& knaplo, const std::vector<JournalRecord>& journals);

// Rebuilds `run.KNBA` from the journal records (uses the KNAPLO list of
// `run.vars`, built by TOMBOK).
void NGYBE(Run& run, const std::vector<JournalRecord>& journals);

// The records of the journal table, deleted ones left out (a deleted
// journal's groups belong to no journal), in file order.
Result<std::vector<JournalRecord>> ReadJournals(xbase::Table& table);

// NGYBE over the journal table of the selected work area; the area stays on
// the record it was on.
Status NGYBE(Run& run, xbase::Workspace& ws);

// The groups of journal `naplo` ('0'-'9'); "" for a journal the company
// does not keep.
const std::string& KnbaOf(const Run& run, char naplo);

// True when the first three characters of `account` are one of the groups
// in `knba` (a comma-terminated list).
bool InKnba(std::string_view knba, std::string_view account);

// Customer accounts: groups of the outgoing invoices journal ("5").
bool IsCustomerAccount(const Run& run, std::string_view account);
// Supplier accounts: groups of the incoming invoices journal ("6").
bool IsSupplierAccount(const Run& run, std::string_view account);

}  // namespace zv::app
