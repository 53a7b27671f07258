#include "store/struk.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "util/durable_file.h"
#include "util/text.h"
#include "xbase/table.h"
#include "xbase/table_ops.h"

namespace zv::store {
namespace fs = std::filesystem;

namespace {

// Journal phases.
constexpr std::string_view kBuilding = "building";
constexpr std::string_view kBuilt = "built";

std::string TrimmedName(const std::string& name) { return Upper(AllTrim(name)); }

// Writes the journal of `table` atomically (WriteFileDurably).
Status WriteJournal(const fs::path& table, std::string_view phase) {
  const std::string text = "STRUK\n" + table.filename().string() + "\n" +
                           ConversionTableName(table).filename().string() + "\n" + std::string(phase) + "\n";
  Status s = WriteFileDurably(ConversionJournalName(table), text);
  if (!s.ok()) return s.WithContext(table.string() + ": cannot write the conversion journal");
  return Status::Ok();
}

struct Journal {
  fs::path table;      // the table converted
  fs::path converted;  // the new table built beside it
  std::string phase;
};

Result<Journal> ReadJournal(const fs::path& journal) {
  std::ifstream in(journal, std::ios::binary);
  if (!in) return IoError(journal.string() + ": cannot read the conversion journal");
  std::string magic, table, converted, phase;
  std::getline(in, magic);
  std::getline(in, table);
  std::getline(in, converted);
  std::getline(in, phase);
  const bool plain = table.find('/') == std::string::npos && converted.find('/') == std::string::npos &&
                     !table.empty() && !converted.empty() && table != ".." && converted != "..";
  if (magic != "STRUK" || !plain || (phase != kBuilding && phase != kBuilt)) {
    return Corrupt(journal.string() + ": not a conversion journal");
  }
  const fs::path dir = journal.parent_path();
  return Journal{dir / table, dir / converted, phase};
}

// Deletes a table file and its memo files; missing ones are fine.
Status RemoveTableFiles(const fs::path& table) {
  for (const fs::path& memo : xbase::MemoFiles(table)) ZV_RETURN_IF_ERROR(RemovePath(memo));
  return RemovePath(table);
}

// The conversion's last step: the new table takes the old one's name in
// one rename; the old table's memo files (no layout of the system has memo
// fields) go; the journal goes.
Status Swap(const fs::path& table, const fs::path& converted, const ConvertOptions* options) {
  std::error_code ec;
  if (fs::exists(converted, ec)) ZV_RETURN_IF_ERROR(RenameDurably(converted, table));
  if (options && options->at_point) options->at_point(kSwapped);
  for (const fs::path& memo : xbase::MemoFiles(table)) ZV_RETURN_IF_ERROR(RemovePath(memo));
  for (const fs::path& memo : xbase::MemoFiles(converted)) ZV_RETURN_IF_ERROR(RemovePath(memo));
  ZV_RETURN_IF_ERROR(RemovePath(ConversionJournalName(table)));
  return SyncDirectory(table.parent_path());
}

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

}  // namespace

bool SameLayout(const std::vector<xbase::FieldDef>& actual, const std::vector<xbase::FieldDef>& expected) {
  if (actual.size() != expected.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    const xbase::FieldDef& a = actual[i];
    const xbase::FieldDef& e = expected[i];
    if (TrimmedName(a.name) != TrimmedName(e.name) || a.type != e.type || a.width != e.width ||
        a.decimals != e.decimals) {
      return false;
    }
  }
  return true;
}

Result<std::vector<xbase::FieldDef>> ExpectedLayout(std::string_view file, const LayoutContext& context) {
  ZV_ASSIGN_OR_RETURN(const LayoutSpec* spec, CheckedLayoutForFile(file));
  return Evaluate(*spec, context);
}

fs::path ConversionTableName(const fs::path& table) {
  std::string name = table.filename().string();
  if (!name.empty()) name[0] = 'X';
  return table.parent_path() / name;
}

fs::path ConversionJournalName(const fs::path& table) {
  return table.parent_path() / (table.stem().string() + ".stk");
}

Result<uint32_t> ConvertTable(const fs::path& path, const std::vector<xbase::FieldDef>& expected,
                              const ConvertOptions& options) {
  // A conversion an earlier run left half done comes first.
  std::error_code ec;
  if (fs::exists(ConversionJournalName(path), ec)) ZV_RETURN_IF_ERROR(RecoverConversions(path.parent_path()).status());

  // The old table, exclusively, for the whole conversion.
  xbase::SleepWaiter sleeper;
  xbase::Waiter& waiter = options.waiter ? *options.waiter : sleeper;
  std::unique_ptr<xbase::Table> old;
  for (int attempt = 1;; ++attempt) {
    auto opened = xbase::Table::Open(path, {.exclusive = true});
    if (opened.ok()) {
      old = std::move(opened).value();
      break;
    }
    if (opened.status().code() != Code::kSharing || attempt >= std::max(1, options.attempts)) {
      return opened.status();
    }
    waiter.Wait(xbase::kOpenRetryWait);
  }

  // What an interrupted journal write left beside the journal goes.
  ZV_RETURN_IF_ERROR(RemoveStrays(ConversionJournalName(path)));
  const fs::path converted = ConversionTableName(path);
  if (fs::exists(converted, ec)) {
    // Not ours (ours always has a journal): an older program's stranded
    // data.  Kept aside, never deleted.
    const fs::path aside = converted.parent_path() / (converted.stem().string() + "_" + Stamp() + ".dbf");
    ZV_RETURN_IF_ERROR(xbase::RenameTable(converted, aside));
  }

  ZV_RETURN_IF_ERROR(WriteJournal(path, kBuilding));
  if (options.at_point) options.at_point(kJournalBegun);

  uint32_t carried = 0;
  {
    auto created = xbase::Table::Create(converted, expected);
    if (!created.ok()) {
      RemovePath(ConversionJournalName(path)).IgnoreError();
      return created.status().WithContext(converted.string());
    }
    const uint32_t total = old->RecCount();
    uint32_t seen = 0;
    xbase::CopyOptions copy;
    copy.deleted = xbase::DeletedRecords::kCopyMarked;
    if (options.at_point) {
      copy.condition = [&](xbase::Table&) -> Result<bool> {
        if (++seen == total / 2 + 1) options.at_point(kHalfCopied);
        return true;
      };
    }
    Result<uint32_t> copied = xbase::AppendFrom(**created, *old, copy);
    Status synced = copied.ok() ? (*created)->Sync() : copied.status();
    Status closed = (*created)->Close();
    if (synced.ok()) synced = closed;
    if (!synced.ok()) {
      // The old table is untouched; the partial new one goes.
      RemoveTableFiles(converted).IgnoreError();
      RemovePath(ConversionJournalName(path)).IgnoreError();
      return synced.WithContext(path.string());
    }
    carried = *copied;
  }
  if (options.at_point) options.at_point(kNewTableSynced);
  ZV_RETURN_IF_ERROR(WriteJournal(path, kBuilt));
  if (options.at_point) options.at_point(kJournalBuilt);
  // The old table is still held while its name passes to the new one.
  ZV_RETURN_IF_ERROR(Swap(path, converted, &options));
  old->Close().IgnoreError();
  if (options.at_point) options.at_point(kFinished);
  return carried;
}

Result<int> RecoverConversions(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> journals;
  for (const auto& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
    if (entry.path().extension() == ".stk" && entry.is_regular_file(ec)) journals.push_back(entry.path());
  }
  int handled = 0;
  for (const fs::path& journal_path : journals) {
    ZV_ASSIGN_OR_RETURN(Journal journal, ReadJournal(journal_path));
    if (journal.phase == kBuilt) {
      // The new table was complete and on the disk: finish the swap.
      ZV_RETURN_IF_ERROR(Swap(journal.table, journal.converted, nullptr));
    } else {
      // Interrupted while building: the old table is whole; the new one
      // (if any) is partial.
      ZV_RETURN_IF_ERROR(RemoveTableFiles(journal.converted));
      ZV_RETURN_IF_ERROR(RemovePath(journal_path));
      ZV_RETURN_IF_ERROR(SyncDirectory(journal_path.parent_path()));
    }
    ++handled;
  }
  return handled;
}

}  // namespace zv::store
