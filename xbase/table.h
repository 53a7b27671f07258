// An open dBASE table: its structure, its current record, its locks.
//
// A Table is one open of a .dbf file, shared or exclusive (lock_scheme.h
// says how the two are told apart between processes).  It holds one current
// record; field values are read from it and assigned into it, and the record
// goes to the file when it is committed, when another record is made
// current, when its lock is released, or when the table is closed.
//
// Shared tables follow the writing convention of the system: lock, assign,
// commit, unlock.  Assigning into a record that is neither locked nor covered
// by the table lock fails with kLocked, so a forgotten lock shows up as an
// error rather than as two workstations overwriting each other.  An
// exclusive table needs no locks (the lock calls still succeed).
//
// What other processes do is seen: in a shared table the record count is
// taken from the file size, a record is read from the file when it is made
// current with Go() and again when it is locked, and appends take the header
// lock, so that appends from several processes never collide.
//
// Reading never writes: a damaged file gives kCorrupt naming the file (and
// the record and field), and the file stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/os_file.h"
#include "util/status.h"
#include "xbase/dbf_format.h"
#include "xbase/value.h"

namespace zv::xbase {

// The engine's files go through the program's file-system seam.
using ::zv::OsFile;

class Table;

struct OpenOptions {
  bool exclusive = false;
  // Opens the file for reading only (a table on read-only media); implies a
  // shared open, and every write fails.
  bool read_only = false;
};

// Told about every record the table writes, so that indexes can follow.
class TableObserver {
 public:
  virtual ~TableObserver() = default;
  // A record reached the file (or, for an exclusive table, its write-behind
  // buffer).  `before` is empty for a newly appended record; both are whole
  // records, deletion flag first.
  virtual Status OnRecordWritten(Table& table, uint32_t recno, std::string_view before,
                                 std::string_view after) = 0;
  // Record numbers changed or records vanished (pack, zap): everything kept
  // about the table's records is stale.
  virtual Status OnTableRewritten(Table& table) = 0;
};

class Table {
 public:
  // Opens an existing table.  kNotFound when the file is missing, kSharing
  // when another open (any process) holds it in a conflicting mode, kCorrupt
  // when the file is not a sound table.  The table is positioned on record 1
  // (or at the end when it is empty).
  static Result<std::unique_ptr<Table>> Open(const std::filesystem::path& path, OpenOptions options = {});

  // Creates (or replaces) a table with the given fields and opens it.  The
  // fields are checked with CheckFieldDef.  A file that another open holds
  // is left untouched (kSharing).
  static Result<std::unique_ptr<Table>> Create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                                               OpenOptions options = {.exclusive = true});

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes what is pending, releases every lock and closes the file.  Later
  // calls on the table fail.
  Status Close();
  // Drops what is not written yet (the pending change, appended records
  // not yet written, the header counts) without writing anything; the
  // table stays open with its locks.  For a writer that failed half-way and
  // puts the file back itself.
  void Discard();
  // Discard, then close: every lock is released.
  void Abandon();
  bool is_open() const { return file_.is_open(); }

  // ---- structure
  const std::filesystem::path& path() const { return path_; }
  const std::string& name() const { return name_; }  // for messages
  const Header& header() const { return header_; }
  const std::vector<FieldDef>& fields() const { return header_.fields; }
  int field_count() const { return static_cast<int>(header_.fields.size()); }
  const FieldDef& field(int index) const { return header_.fields[static_cast<size_t>(index)]; }
  // Case-insensitive, trailing blanks ignored; -1 when there is no such field.
  int FieldIndex(std::string_view name) const;
  bool HasField(std::string_view name) const { return FieldIndex(name) >= 0; }
  bool exclusive() const { return exclusive_; }
  bool read_only() const { return read_only_; }

  // ---- records
  // The number of records.  For a shared table this looks at the file, so
  // records appended by other processes count.
  uint32_t RecCount();
  // The count as last seen, without looking at the file.
  uint32_t known_count() const { return count_; }

  // Makes record `recno` current, reading it from the file.  RecCount() + 1
  // is the end position: a blank record that cannot be written.
  Status Go(uint32_t recno);
  // As Go(), for forward scans: served from a read-ahead buffer, so in a
  // shared table a record may be as old as the buffer.  Lock (or Go) before
  // relying on a record's contents.
  Status Scan(uint32_t recno);
  // Reads the current record again from the file (a pending change is
  // written first).
  Status Reread();

  uint32_t recno() const { return recno_; }
  bool at_end() const { return at_end_; }
  bool Deleted() const { return !at_end_ && record_[0] == kDeletedFlag; }

  Result<Value> Get(int field) const;
  Result<Value> Get(std::string_view field_name) const;
  // The text of a character field of the current record; "" for a field
  // that is missing or of another type.
  std::string Text(std::string_view field_name) const {
    Result<Value> v = Get(field_name);
    return v.ok() && v->is_char() ? v->str() : std::string();
  }
  // The field's bytes in the current record.
  std::string_view RawField(int field) const;
  // The whole current record, deletion flag first.
  std::string_view RawRecord() const { return record_; }
  // The value of a field in any record's bytes (for observers).
  Result<Value> FieldValue(std::string_view record, int field) const;

  Status Put(int field, const Value& value);
  Status Put(std::string_view field_name, const Value& value);
  // Replaces the whole current record (deletion flag first, record_length()
  // bytes); for copies between tables of one layout.
  Status PutRaw(std::string_view record);
  Status Delete();
  Status Recall();

  // Appends a blank record and makes it current.  In a shared table this
  // takes the header lock for a moment and locks the new record, which the
  // caller commits and unlocks; kLocked when the header lock stays taken or
  // another process holds the table lock.
  Status Append();

  // Writes the current record and everything pending through to the file.
  Status Commit();
  // Commit, then flush the file to the disk.
  Status Sync();

  // ---- locks (held by this open of the table; see lock_scheme.h)
  // Locks record `recno`; when it is the current record it is read again.
  Status LockRecord(uint32_t recno);
  Status UnlockRecord(uint32_t recno);
  // Locks the whole table (and reads the current record again).
  Status LockTable();
  Status UnlockTable();
  // Writes the current record and releases every lock.
  Status UnlockAll();
  bool RecordLocked(uint32_t recno) const { return table_locked_ || locked_.count(recno) > 0; }
  bool table_locked() const { return table_locked_; }

  // ---- exclusive tables only
  // Removes deleted records.  The packed table is written beside the old one
  // and renamed over it, so a crash leaves either the old or the new table.
  Status Pack();
  // Removes every record.
  Status Zap();

  void AddObserver(TableObserver* observer);
  void RemoveObserver(TableObserver* observer);

 private:
  // Reads the file in large chunks for fast forward scans (scan.h).
  friend class RecordScanner;

  Table() = default;
  static Result<std::unique_ptr<Table>> FromFile(OsFile file, const std::filesystem::path& path, bool exclusive,
                                                 bool read_only);

  uint64_t RecordOffset(uint32_t recno) const {
    return header_.header_length + static_cast<uint64_t>(recno - 1) * header_.record_length;
  }
  size_t rlen() const { return header_.record_length; }

  Status CheckOpen() const;
  Status CheckWritable() const;
  Status CheckCurrentWritable() const;
  Status Load(uint32_t recno, bool use_read_ahead);
  Status ReadRecordBytes(uint32_t recno, bool use_read_ahead, std::string* out);
  // Keeps the record as read before its first change, for observers.
  void WillChange();
  Status FlushCurrent();
  Status FlushPending();
  Status WriteHeaderCounts(uint32_t count);
  Status Notify(uint32_t recno, std::string_view before, std::string_view after);
  Status NotifyRewritten();
  Status RefreshCount();
  Status LockHeaderBriefly();
  Status RecordError(uint32_t recno, const Status& status) const;

  OsFile file_;
  std::filesystem::path path_;
  std::string name_;
  Header header_;
  std::unordered_map<std::string, int> field_index_;
  bool exclusive_ = false;
  bool read_only_ = false;

  uint32_t count_ = 0;       // records, including the write-behind ones
  uint32_t file_count_ = 0;  // records in the file itself
  bool header_dirty_ = false;

  uint32_t recno_ = 0;
  bool at_end_ = true;
  std::string record_;         // current record
  std::string record_before_;  // as it was before the pending change
  std::string scratch_;        // the next record being read
  bool dirty_ = false;
  bool appended_ = false;  // current record appended, observers not yet told

  // Exclusive tables: appended records not yet written, file_count_ + 1 on.
  std::string pending_;
  uint32_t pending_count_ = 0;

  // Read-ahead of Scan(): records [cache_first_, cache_first_ + cache_count_).
  std::string cache_;
  uint32_t cache_first_ = 0;
  uint32_t cache_count_ = 0;
  int64_t cache_time_ms_ = 0;
  uint32_t age_checks_ = 0;
  uint32_t last_read_ = 0;  // read-ahead starts when reads go forward one by one

  // Exclusive tables: the file mapped for reading records at random (Go,
  // and the seeks that call it) without a system call per record.  Nobody
  // else may change the file while we hold it exclusively, and our own
  // writes reach the mapping through the page cache.  Covers bytes
  // [0, map_len_), possibly past the end of the file; only records up to
  // file_count_ are read from it.
  bool MapFor(uint32_t recno);
  void Unmap();
  const char* map_ = nullptr;
  size_t map_len_ = 0;

  std::set<uint32_t> locked_;
  bool table_locked_ = false;

  std::vector<TableObserver*> observers_;
};

// Holds `path` the way an exclusive open does (the open-mode lock of
// lock_scheme.h), without reading the file: for a table that may be
// half-written.  kSharing when another open holds it, kNotFound when it is
// missing.  The hold lasts as long as the returned file stays open.
Result<OsFile> HoldExclusive(const std::filesystem::path& path);

}  // namespace zv::xbase
