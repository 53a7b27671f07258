// What the record editor's source files share: the editor itself
// (editor.cpp), entry (editor_entry.cpp), search (editor_search.cpp), the
// account check (editor_account_check.cpp) and the work file's rules
// (work_file_rules.cpp).  Not for other users.
#pragma once

#include <string>
#include <string_view>

#include "app/variables.h"

namespace zv::entry::editor_internal {

// The text of a character variable of the image; "" for a missing one or
// one of another type.
std::string VarText(const app::Variables& vars, std::string_view name);

// The line names a partner in free text that the partner-name list does
// not hold yet.
bool NewPartnerName(const app::Variables& vars);

}  // namespace zv::entry::editor_internal
