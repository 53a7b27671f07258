// The reader of an older settings file: a FoxPro memory-variable file such
// as konst22.dbm, which the maintenance run takes the constants of a new
// year from and the restore reads the save's description from.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "util/status.h"
#include "xbase/value.h"

namespace zv::store {

// The values of a memory-variable file: character, numeric, date and
// logical variables, by upper-case name.  kCorrupt for a file that is not
// one.
Result<std::map<std::string, xbase::Value>> ReadMemoryFile(const std::filesystem::path& path);

}  // namespace zv::store
