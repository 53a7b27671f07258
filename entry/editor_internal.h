// What the record editor's source files share (the editor in editor.cpp,
// entry in editor_entry.cpp, search in editor_search.cpp, the account check
// in editor_account_check.cpp, the work file's rules in
// work_file_rules.cpp).  Not for other users.
#pragma once

#include "app/variables.h"

namespace zv::entry::editor_internal {

// The line names a partner in free text that the partner-name list does
// not hold yet.
bool NewPartnerName(const app::Variables& vars);

}  // namespace zv::entry::editor_internal
