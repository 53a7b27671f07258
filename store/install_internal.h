// Helpers shared by the installer's source files; not for other users.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/status.h"
#include "xbase/dbf_format.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace zv::store::install_internal {

// A record to append: field name and value pairs.
using Row = std::vector<std::pair<std::string_view, xbase::Value>>;

// UTF-8 installation text as code page 852; kBadInput naming `what` when a
// character is outside the code page.
Result<std::string> Text(std::string_view utf8, std::string_view what);

// The file name ("fkszam26.dbf") of a catalogue table in a business year.
std::string TableFile(std::string_view key, int year);

// The catalogue layout of a table in a business year, no company switches.
Result<std::vector<xbase::FieldDef>> TableLayout(std::string_view key, int year);

// Appends `row` to the table.  A text longer than its field is refused.
Status PutRow(xbase::Table& table, const Row& row);

// Creates the table with `fields`, appends `rows`, flushes and closes it.
Status WriteTable(const std::filesystem::path& path, const std::vector<xbase::FieldDef>& fields,
                  const std::vector<Row>& rows);

// The entry of `dir` called `name` ignoring case, or dir / name.
std::filesystem::path Existing(const std::filesystem::path& dir, std::string_view name);

}  // namespace zv::store::install_internal
