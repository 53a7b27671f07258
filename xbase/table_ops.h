// Whole-table operations: copying records between tables, renaming and
// deleting a table with its memo file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "util/status.h"
#include "xbase/table.h"

namespace zv::xbase {

// What becomes of the source's deleted records.
enum class DeletedRecords {
  kSkip,        // left behind
  kCopyLive,    // copied as live records
  kCopyMarked,  // copied with their deletion mark (a layout conversion)
};

struct CopyOptions {
  // Copies only the records for which this is true; it sees the source
  // positioned on the record.  Empty: every record.
  std::function<Result<bool>(Table& source)> condition;
  DeletedRecords deleted = DeletedRecords::kSkip;
};

// Appends the source's records (natural order) to `target`, fields matched
// by name: target fields the source lacks stay blank, source fields the
// target lacks are dropped.  A field of another width or type is converted
// (text is cut or padded, numbers re-laid, other types through their text);
// a number that no longer fits is an error naming the record and field,
// never a silently wrong amount.  A shared target gets each record under
// the append lock.  Returns the number of records appended; the source
// stays on its current record.
Result<uint32_t> AppendFrom(Table& target, Table& source, const CopyOptions& options = {});

// Creates (or replaces) the table `destination` with the source's structure
// (only `fields`, in that order, when given) and copies the records into it.
// The new table is left closed.
Result<uint32_t> CopyTo(Table& source, const std::filesystem::path& destination, const CopyOptions& options = {},
                        const std::vector<std::string>& fields = {});

// The memo files (.dbt, .fpt, any case) that belong to a table.
std::vector<std::filesystem::path> MemoFiles(const std::filesystem::path& table);

// Renames a table and its memo files.  kExists when the new name is taken,
// kSharing when somebody has the table open.
Status RenameTable(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a table and its memo files; kSharing when somebody has it open.
Status DeleteTable(const std::filesystem::path& path);

}  // namespace zv::xbase
