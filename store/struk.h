// The layout check and conversion of a table (STRUK).
//
// A table whose layout on disk differs from the layout the catalogue gives
// for its file is converted: a new table with the expected layout is built
// completely beside the old one (Xkforw22.dbf beside fkforw22.dbf), every
// record copied with its deletion mark, fields matched by name (fields no
// longer in the layout are dropped, new fields start blank), flushed to the
// disk, and then renamed over the old file in one step.  The old table's
// memo files go with it.  Other processes are kept out for the whole
// conversion: the old table is held exclusively until the new one is in
// place.
//
// A small journal beside the table (fkforw22.stk) says how far the
// conversion got.  RecoverConversions, run before the tables of a
// directory are opened, finishes a conversion whose new table was complete
// and undoes one that was not, so an interruption at any moment leaves
// either the old table or the new one with every record.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/catalog.h"
#include "util/status.h"
#include "xbase/dbf_format.h"
#include "xbase/netuse.h"

namespace zv::app {
struct Run;
}

namespace zv::store {

// The layouts are equal when they have the same number of fields and,
// position by position, the trimmed names (case ignored), types, widths and
// decimals are equal.
bool SameLayout(const std::vector<xbase::FieldDef>& actual, const std::vector<xbase::FieldDef>& expected);

// The expected layout of a table file in a run, chosen by the beginning of
// its base name (CheckedLayoutForFile); kNotFound for a file the check
// leaves alone.
Result<std::vector<xbase::FieldDef>> ExpectedLayout(std::string_view file, const LayoutContext& context);

// The name of the table built beside `table` during its conversion: "X" in
// place of the first character of the base name (fkforw22 -> Xkforw22).
std::filesystem::path ConversionTableName(const std::filesystem::path& table);

// The journal of a conversion of `table`: its base name + ".stk".
std::filesystem::path ConversionJournalName(const std::filesystem::path& table);

struct ConvertOptions {
  // Tries to get the old table exclusively (one second apart); 0: once.
  int attempts = 5;
  xbase::Waiter* waiter = nullptr;  // a real sleep when null
  // Tests: called at the numbered points of the conversion (see
  // ConversionPoint) so that a test can end the process there.
  std::function<void(int point)> at_point;
};

// The numbered points at which ConvertOptions::at_point is called.
enum ConversionPoint : int {
  kJournalBegun = 1,     // the journal says "building"; nothing else done
  kHalfCopied = 2,       // half of the records are in the new table
  kNewTableSynced = 3,   // the new table is complete and on the disk
  kJournalBuilt = 4,     // the journal says "built"; the old table still in place
  kSwapped = 5,          // the new table has the old one's name
  kFinished = 6,         // the journal is gone
};

// Converts the table at `path` (which this process must not hold open) to
// `expected`.  kSharing when another process holds the table through every
// attempt (the table is then untouched); any other error leaves the old
// table in place.  Returns the number of records carried over.
Result<uint32_t> ConvertTable(const std::filesystem::path& path, const std::vector<xbase::FieldDef>& expected,
                              const ConvertOptions& options = {});

// Finishes or undoes the conversions a journal in `dir` tells of: a new
// table that was complete replaces the old one, a partial one is deleted.
// Returns the number of journals handled.  (A leftover "X" table without a
// journal, from an older program's interrupted conversion, is moved aside
// under a dated name by the next conversion of that table, never deleted.)
Result<int> RecoverConversions(const std::filesystem::path& dir);

// STRUK(file, directory, alias): the layout check of the table open under
// `alias` against the catalogue's layout for `file` (base name, e.g.
// "fkforw22").  When they differ the table is converted, with
// "Türelem   " + file + " szerkezetváltás ...     " on the bottom row, and
// reopened exclusively in the same work area under the same alias.
// `*UJINDEX` tells whether a conversion happened (its indexes must be
// rebuilt).  The company register is always converted in the program
// directory.  kSharing with "Más matatja!  " + path when the table cannot
// be had exclusively; it is then left as it was (and closed).
Status STRUK(app::Run& run, std::string_view file, std::string_view directory, std::string_view alias,
             bool* UJINDEX, xbase::Waiter* waiter = nullptr);

}  // namespace zv::store
