// Reading whole tables in tests: every live record as field -> value.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/text.h"
#include "xbase/table.h"

namespace zv::testing {

// A record by trimmed field name.
using Record = std::map<std::string, xbase::Value>;

// The records of the table at `path` in file order, deleted ones left out
// (with `deleted`, only those).  A table that does not open fails the test.
inline std::vector<Record> ReadRecords(const std::filesystem::path& path, bool deleted = false) {
  auto t = xbase::Table::Open(path, {.read_only = true});
  EXPECT_TRUE(t.ok()) << path << ": " << t.status().message();
  std::vector<Record> out;
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    EXPECT_TRUE((*t)->Go(r).ok());
    if ((*t)->Deleted() != deleted) continue;
    Record rec;
    for (int i = 0; i < (*t)->field_count(); ++i) rec[AllTrim((*t)->field(i).name)] = *(*t)->Get(i);
    out.push_back(std::move(rec));
  }
  return out;
}

// Appends a record with `fields` set (deleted when `deleted`) to the table
// at `path`, opened exclusively.
inline void AppendRecord(const std::filesystem::path& path,
                         const std::vector<std::pair<std::string, xbase::Value>>& fields, bool deleted = false) {
  auto t = xbase::Table::Open(path, {.exclusive = true});
  ASSERT_TRUE(t.ok()) << path << ": " << t.status().message();
  ASSERT_TRUE((*t)->Append().ok());
  for (const auto& [name, value] : fields) ASSERT_TRUE((*t)->Put(name, value).ok()) << name;
  if (deleted) {
    ASSERT_TRUE((*t)->Delete().ok());
  }
  ASSERT_TRUE((*t)->Close().ok());
}

}  // namespace zv::testing
