/*
 * Implements one open of a dBASE table file: opening or creating it, holding a single current
 * record that is loaded, edited and written back, and coordinating with other processes through
 * byte-range locks at the offsets of lock_scheme. Record bytes come in through ReadRecordBytes (a
 * read-ahead buffer for scans, a memory mapping for exclusive random reads, or a plain positioned
 * read) into record_, and go out through FlushCurrent, which every positioning and unlocking call
 * runs first. Exclusive tables trust their header count and buffer appends in pending_ until
 * FlushPending writes them together with the header counts. Shared tables recount from the file
 * size and append one record at a time under a brief header lock. Observers are told after each
 * record write and after Pack or Zap.
 */
#include "xbase/table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "util/date.h"
#include "util/durable_file.h"
#include "xbase/lock_scheme.h"

namespace zv::xbase {
namespace {

// Read-ahead of forward scans.
constexpr size_t kReadAheadBytes = 256 * 1024;
// In a shared table read-ahead records older than this (milliseconds) are
// read again.
constexpr int64_t kReadAheadMaxAgeMs = 1000;
// Write-behind of appends to an exclusive table.
constexpr size_t kWriteBehindBytes = 1024 * 1024;
// The header lock is held only while a record is appended; we try it this
// long before telling the caller that the table is busy.
constexpr auto kHeaderLockPatience = std::chrono::milliseconds(250);

using LockKind = OsFile::LockKind;

// A cheap monotonic clock in milliseconds (a few ms coarse), for the age of
// read-ahead records.
int64_t CoarseMillis() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  // Seconds and nanoseconds folded into milliseconds: tv_sec 5 and tv_nsec 250000000 give 5250.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The open-mode lock reports kLocked; callers of Open and Create see a sharing violation instead,
// and every other status passes through unchanged.
Status ToSharing(const Status& s, const std::string& name) {
  if (s.code() == Code::kLocked) return SharingViolation(name + ": in use by another user");
  return s;
}

}  // namespace

// Errors from the final commit and unlock are dropped here; a caller that needs them calls Close
// itself.
Table::~Table() { Close().IgnoreError(); }

Result<std::unique_ptr<Table>> Table::Open(const std::filesystem::path& path, OpenOptions options) {
  // A read-only open is forced to be shared, so its open-mode lock is a read lock.
  const bool exclusive = options.exclusive && !options.read_only;
  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(path, !options.read_only));
  // Exclusive opens write-lock the open-mode byte and shared opens read-lock it, so an exclusive
  // open conflicts with every other open while shared opens coexist.
  ZV_RETURN_IF_ERROR(ToSharing(
      file.TryLock(lock_scheme::kOpenModeOffset, 1, exclusive ? LockKind::kWrite : LockKind::kRead), path.string()));
  return FromFile(std::move(file), path, exclusive, options.read_only);
}

Result<std::unique_ptr<Table>> Table::FromFile(OsFile file, const std::filesystem::path& path, bool exclusive,
                                               bool read_only) {
  const std::string name = path.string();
  std::string head;
  // The fixed part is read first because only it holds the full header length.
  head.resize(kFixedHeaderSize);
  size_t got = 0;
  ZV_RETURN_IF_ERROR(file.ReadAt(0, kFixedHeaderSize, head.data(), &got));
  // A file shorter than the fixed part keeps only what was read, and ParseHeader judges it.
  head.resize(got);
  if (got == kFixedHeaderSize) {
    const uint16_t hlen = PeekHeaderLength(head);
    // When field descriptors follow the fixed part, the whole header is read again from offset 0.
    if (hlen > kFixedHeaderSize) {
      head.resize(hlen);
      ZV_RETURN_IF_ERROR(file.ReadAt(0, hlen, head.data(), &got));
      head.resize(got);
    }
  }
  ZV_ASSIGN_OR_RETURN(Header header, ParseHeader(head, name));
  ZV_ASSIGN_OR_RETURN(uint64_t size, file.Size());
  if (size < header.header_length) return Corrupt(name + ": the file ends inside the header");
  // Integer division drops a partial record and the end-of-file byte: header 97, record length 20,
  // size 158 gives (158 - 97) / 20 = 3 records.
  const uint64_t in_file = (size - header.header_length) / header.record_length;
  // A header that counts more records than the file holds is a cut file,
  // unless another workstation is appending right now (it holds the header
  // lock, and some programs write the count before the record).
  bool appending = false;
  if (header.record_count > in_file && !exclusive) {
    // Only shared opens probe, since nobody else appends to an exclusive table; a failed probe
    // counts as nobody appending, so the cut-file check still applies.
    auto busy = file.Conflicts(lock_scheme::kHeaderOffset, 1, LockKind::kWrite);
    appending = busy.ok() && *busy;
  }
  if (header.record_count > in_file && !appending) {
    return Corrupt(name + ": the header counts " + std::to_string(header.record_count) +
                   " records but the file holds only " + std::to_string(in_file) + " (truncated)");
  }

  // The constructor is private, hence new rather than make_unique.
  std::unique_ptr<Table> t(new Table());
  t->file_ = std::move(file);
  t->path_ = path;
  t->name_ = name;
  t->header_ = std::move(header);
  t->exclusive_ = exclusive;
  t->read_only_ = read_only;
  for (int i = 0; i < t->field_count(); ++i) t->field_index_.emplace(t->field(i).name, i);
  // An exclusive table believes its header; a shared one the file size, so
  // that a record another process has just appended is there.
  t->count_ = exclusive ? t->header_.record_count : static_cast<uint32_t>(std::min<uint64_t>(in_file, UINT32_MAX));
  // Nothing is pending yet, so the file count and the in-memory count agree.
  t->file_count_ = t->count_;
  t->record_ = BlankRecord(t->header_.record_length);
  // On an empty table Load turns record 1 into the end position, count_ + 1.
  ZV_RETURN_IF_ERROR(t->Go(1));
  return t;
}

Result<std::unique_ptr<Table>> Table::Create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                                             OpenOptions options) {
  if (options.read_only) return BadInput(path.string() + ": a table cannot be created read-only");
  if (fields.empty()) return BadInput(path.string() + ": a table needs at least one field");
  if (fields.size() > static_cast<size_t>(kMaxFields)) return BadInput(path.string() + ": more than 255 fields");
  std::vector<FieldDef> checked;
  std::set<std::string> names;
  for (const auto& f : fields) {
    auto c = CheckFieldDef(f);
    if (!c.ok()) return c.status().WithContext(path.string());
    // Names are compared as CheckFieldDef returned them, so duplicates are caught in their checked
    // form.
    if (!names.insert(c->name).second) return BadInput(path.string() + ": field " + c->name + " appears twice");
    checked.push_back(*c);
  }
  // LayOutFields sets each field's offset in checked and returns the record length.
  const int rlen = LayOutFields(&checked);
  if (rlen > kMaxRecordLength) return BadInput(path.string() + ": the record is longer than 65500 bytes");

  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(path, /*writable=*/true, /*create=*/true));
  // Somebody who has the old table open keeps it: nothing is written then.
  ZV_RETURN_IF_ERROR(ToSharing(file.TryLock(lock_scheme::kOpenModeOffset, 1, LockKind::kWrite), path.string()));
  const Date today = Clock::Today();
  // The header counts zero records and carries today's date; the end-of-file byte follows
  // directly, so a fresh table is the header plus one byte.
  std::string bytes = BuildHeader(checked, 0, today.year(), today.month(), today.day());
  bytes.push_back(static_cast<char>(kEndOfFile));
  // Replacing an existing table drops its old records.
  ZV_RETURN_IF_ERROR(file.Truncate(0));
  ZV_RETURN_IF_ERROR(file.WriteAt(0, bytes));
  // With exclusive requested the write lock is simply kept.
  if (!options.exclusive) {
    // Converting our write lock to a read lock lets others in, atomically.
    ZV_RETURN_IF_ERROR(file.TryLock(lock_scheme::kOpenModeOffset, 1, LockKind::kRead));
  }
  // FromFile parses the header just written, so a created table goes through the same checks as an
  // opened one.
  return FromFile(std::move(file), path, options.exclusive, false);
}

Status Table::Close() {
  if (!file_.is_open()) return Status::Ok();
  // A commit failure does not stop the unlock and close; the first error of the three is returned.
  Status first = read_only_ ? Status::Ok() : Commit();
  Status unlocked = UnlockAll();
  if (first.ok()) first = unlocked;
  Unmap();
  Status closed = file_.Close();
  if (first.ok()) first = closed;
  // The locks went with the descriptor, so only the bookkeeping is reset.
  locked_.clear();
  table_locked_ = false;
  return first;
}

void Table::Discard() {
  dirty_ = false;
  appended_ = false;
  pending_.clear();
  pending_count_ = 0;
  header_dirty_ = false;
  // count_ falls back to what the file holds, forgetting write-behind appends, and the table sits
  // at the end position.
  count_ = file_count_;
  // The read-ahead is emptied, so the next Scan reads the file.
  cache_count_ = 0;
  recno_ = count_ + 1;
  at_end_ = true;
  record_.assign(header_.record_length, ' ');
}

void Table::Abandon() {
  if (!file_.is_open()) return;
  // Close is not used because it would commit; the descriptor is closed directly after everything
  // pending is dropped.
  Discard();
  Unmap();
  file_.Close().IgnoreError();  // the locks go with the open
  locked_.clear();
  table_locked_ = false;
}

Result<OsFile> HoldExclusive(const std::filesystem::path& path) {
  // Opened writable and write-locked like an exclusive open; the lock lasts as long as the
  // returned file stays open.
  ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(path, /*writable=*/true));
  ZV_RETURN_IF_ERROR(ToSharing(file.TryLock(lock_scheme::kOpenModeOffset, 1, LockKind::kWrite), path.string()));
  return file;
}

int Table::FieldIndex(std::string_view name) const {
  auto it = field_index_.find(NormalizeName(name));
  return it == field_index_.end() ? -1 : it->second;
}

Status Table::CheckOpen() const {
  if (!file_.is_open()) return Unsupported(name_ + ": the table is closed");
  return Status::Ok();
}

Status Table::CheckWritable() const {
  ZV_RETURN_IF_ERROR(CheckOpen());
  if (read_only_) return Unsupported(name_ + ": the table is open for reading only");
  return Status::Ok();
}

Status Table::CheckCurrentWritable() const {
  ZV_RETURN_IF_ERROR(CheckWritable());
  // The end position and record 0 hold no file record to write to.
  if (at_end_ || recno_ == 0) return NotFound(name_ + ": no current record (end of table)");
  // Shared tables need the record's own lock or the table lock; exclusive tables never do.
  if (!exclusive_ && !RecordLocked(recno_)) {
    return Locked(name_ + ": record " + std::to_string(recno_) + " is not locked");
  }
  return Status::Ok();
}

Status Table::RecordError(uint32_t recno, const Status& status) const {
  // Keeps the code of the inner status and prefixes the table name and record number.
  return Status(status.code(), name_ + ": record " + std::to_string(recno) + ": " + status.message());
}

Status Table::RefreshCount() {
  // An exclusive table's count includes write-behind records the file does not hold yet, so the
  // file size would undercount it.
  if (exclusive_) return Status::Ok();
  ZV_ASSIGN_OR_RETURN(uint64_t size, file_.Size());
  if (size < header_.header_length) return Corrupt(name_ + ": the file has been cut short");
  const uint64_t n = (size - header_.header_length) / header_.record_length;
  // Only exclusive operations shrink a table, and nobody gets those while we
  // are open, so the count only grows.
  if (n > count_) {
    // Capped like the count in FromFile; file_count_ follows because every counted record is in
    // the file.
    count_ = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
    file_count_ = count_;
  }
  return Status::Ok();
}

uint32_t Table::RecCount() {
  if (file_.is_open()) RefreshCount().IgnoreError();  // an unreadable size keeps what we knew
  return count_;
}

Status Table::ReadRecordBytes(uint32_t recno, bool use_read_ahead, std::string* out) {
  const size_t len = rlen();
  // Only exclusive tables have records past file_count_, kept in pending_: with file_count_ 10,
  // record 12 starts len bytes in, the second pending record.
  if (recno > file_count_) {
    // Appended to an exclusive table and not yet written.
    const size_t at = static_cast<size_t>(recno - file_count_ - 1) * len;
    out->assign(pending_, at, len);
    return Status::Ok();
  }
  // In a shared table the age is looked at every few records only; the
  // clock costs more than a record.
  const bool cached = recno >= cache_first_ && recno < cache_first_ + cache_count_ &&
                      (exclusive_ || (++age_checks_ & 15) != 0 || CoarseMillis() - cache_time_ms_ < kReadAheadMaxAgeMs);
  const bool sequential = recno == last_read_ + 1;
  // last_read_ is updated on every read, whatever path serves it.
  last_read_ = recno;
  if (use_read_ahead && (cached || sequential)) {
    if (!cached) {
      // As many records as fit in 256 KiB, at least one: record length 100 gives 2621; n is
      // clipped to the records left in the file, and recno <= file_count_ here.
      const uint32_t want = static_cast<uint32_t>(std::max<size_t>(1, kReadAheadBytes / len));
      const uint32_t n = std::min(want, file_count_ - recno + 1);
      cache_.resize(static_cast<size_t>(n) * len);
      size_t got = 0;
      ZV_RETURN_IF_ERROR(file_.ReadAt(RecordOffset(recno), cache_.size(), cache_.data(), &got));
      cache_first_ = recno;
      // A short read shrinks the buffer to the whole records actually read.
      cache_count_ = static_cast<uint32_t>(got / len);
      cache_time_ms_ = CoarseMillis();
      if (cache_count_ == 0) {
        return Corrupt(name_ + ": record " + std::to_string(recno) + " lies beyond the end of the file");
      }
    }
    out->assign(cache_, static_cast<size_t>(recno - cache_first_) * len, len);
  } else if (exclusive_ && MapFor(recno)) {
    out->assign(map_ + RecordOffset(recno), len);
  } else {
    Status s = file_.ReadExactly(RecordOffset(recno), len, out);
    if (!s.ok()) {
      // A kCorrupt from ReadExactly is reworded to name the record.
      if (s.code() == Code::kCorrupt) {
        return Corrupt(name_ + ": record " + std::to_string(recno) + " lies beyond the end of the file");
      }
      return s;
    }
    // A directly read record inside the read-ahead window replaces the buffered copy, so a later
    // Scan sees the fresher bytes.
    if (recno >= cache_first_ && recno < cache_first_ + cache_count_) {
      cache_.replace(static_cast<size_t>(recno - cache_first_) * len, len, *out);
    }
  }
  // Every path ends here, so pending, buffered and mapped bytes get the same flag check.
  if (!IsValidFlag((*out)[0])) {
    return Corrupt(name_ + ": record " + std::to_string(recno) + " has a garbled deletion flag");
  }
  return Status::Ok();
}

bool Table::MapFor(uint32_t recno) {
  const uint64_t end = RecordOffset(recno) + rlen();
  // An existing mapping that already reaches the record's last byte is reused.
  if (map_ != nullptr && end <= map_len_) return true;
  Unmap();
  // Only whole records the file holds now; room is left for the table to
  // grow, since the mapping follows the file as it is extended.
  auto size = file_.Size();
  if (!size.ok() || *size < end) return false;
  // Room to grow: a 4 MiB file maps max(6, 20) = 20 MiB, a 64 MiB file max(96, 80) = 96 MiB.
  const uint64_t want = std::max<uint64_t>(*size + *size / 2, *size + (uint64_t{16} << 20));
  // A length that does not fit size_t is not mapped, and the caller reads the file directly.
  if (want > SIZE_MAX) return false;
  void* m = ::mmap(nullptr, static_cast<size_t>(want), PROT_READ, MAP_SHARED, file_.descriptor(), 0);
  if (m == MAP_FAILED) return false;  // read with pread instead
  ::madvise(m, static_cast<size_t>(want), MADV_RANDOM);
  map_ = static_cast<const char*>(m);
  // Readable: what the file holds; the rest becomes readable as it grows,
  // and file_count_ says how far that is.
  map_len_ = static_cast<size_t>(want);
  return true;
}

void Table::Unmap() {
  // map_ is kept const because it is mapped read-only; munmap takes a non-const pointer.
  if (map_ != nullptr) ::munmap(const_cast<char*>(map_), map_len_);
  map_ = nullptr;
  map_len_ = 0;
}

Status Table::Load(uint32_t recno, bool use_read_ahead) {
  ZV_RETURN_IF_ERROR(CheckOpen());
  // The pending change of the current record is written before any move, including a reload of the
  // same record.
  ZV_RETURN_IF_ERROR(FlushCurrent());
  // The file size is consulted only when the target looks out of range: a shared table counting 10
  // records recounts on Go(11) and finds a record another process appended.
  if (recno == 0 || recno > count_) ZV_RETURN_IF_ERROR(RefreshCount());
  if (recno == 0 || recno > count_ + 1) {
    return NotFound(name_ + ": record " + std::to_string(recno) + " does not exist (" + std::to_string(count_) +
                    " records)");
  }
  // The end position gets a blank record that at_end_ keeps from being written.
  if (recno == count_ + 1) {
    recno_ = recno;
    at_end_ = true;
    record_.assign(header_.record_length, ' ');
    return Status::Ok();
  }
  // Reading into scratch_ and swapping reuses both buffers rather than copying a record.
  Status s = ReadRecordBytes(recno, use_read_ahead, &scratch_);
  if (!s.ok()) {
    // Leave the table at the end position rather than on half-read bytes.
    recno_ = count_ + 1;
    at_end_ = true;
    record_.assign(header_.record_length, ' ');
    return s;
  }
  record_.swap(scratch_);
  recno_ = recno;
  at_end_ = false;
  return Status::Ok();
}

// Go and Scan differ only in whether the read-ahead buffer may serve the record.
Status Table::Go(uint32_t recno) { return Load(recno, false); }
Status Table::Scan(uint32_t recno) { return Load(recno, true); }

// Rereading at the end position keeps the table there.
Status Table::Reread() { return Load(recno_, false); }

Result<Value> Table::FieldValue(std::string_view record, int field) const {
  // The message numbers fields from one.
  if (field < 0 || field >= field_count()) return NotFound(name_ + ": no field number " + std::to_string(field + 1));
  auto v = DecodeField(header_.fields[static_cast<size_t>(field)], record);
  if (!v.ok()) return RecordError(recno_, v.status());
  return v;
}

Result<Value> Table::Get(int field) const { return FieldValue(record_, field); }

Result<Value> Table::Get(std::string_view field_name) const {
  const int i = FieldIndex(field_name);
  if (i < 0) return NotFound(name_ + ": no field named " + std::string(field_name));
  return Get(i);
}

std::string_view Table::RawField(int field) const {
  // field must be a valid index; it is not checked here.
  const FieldDef& f = header_.fields[static_cast<size_t>(field)];
  return std::string_view(record_).substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
}

Status Table::Put(int field, const Value& value) {
  if (field < 0 || field >= field_count()) return NotFound(name_ + ": no field number " + std::to_string(field + 1));
  ZV_RETURN_IF_ERROR(CheckCurrentWritable());
  const FieldDef& f = header_.fields[static_cast<size_t>(field)];
  // Encoding happens before WillChange, so a value that cannot be encoded leaves the record and
  // its saved copy untouched.
  auto bytes = EncodeField(f, value);
  if (!bytes.ok()) return RecordError(recno_, bytes.status());
  WillChange();
  record_.replace(static_cast<size_t>(f.offset), static_cast<size_t>(f.width), *bytes);
  dirty_ = true;
  return Status::Ok();
}

Status Table::Put(std::string_view field_name, const Value& value) {
  const int i = FieldIndex(field_name);
  if (i < 0) return NotFound(name_ + ": no field named " + std::string(field_name));
  return Put(i, value);
}

Status Table::PutRaw(std::string_view record) {
  ZV_RETURN_IF_ERROR(CheckCurrentWritable());
  // The record must be exactly the record length and start with a valid deletion flag.
  if (record.size() != rlen() || !IsValidFlag(record[0])) {
    return BadInput(name_ + ": a record of " + std::to_string(record.size()) + " bytes does not fit");
  }
  WillChange();
  record_.assign(record);
  dirty_ = true;
  return Status::Ok();
}

Status Table::Delete() {
  ZV_RETURN_IF_ERROR(CheckCurrentWritable());
  // Deleting a deleted record leaves dirty_ as it was, so no write and no observer call follow;
  // Recall works the same way.
  if (record_[0] != kDeletedFlag) {
    WillChange();
    record_[0] = kDeletedFlag;
    dirty_ = true;
  }
  return Status::Ok();
}

Status Table::Recall() {
  ZV_RETURN_IF_ERROR(CheckCurrentWritable());
  if (record_[0] != kLiveFlag) {
    WillChange();
    record_[0] = kLiveFlag;
    dirty_ = true;
  }
  return Status::Ok();
}

void Table::WillChange() {
  // The copy is taken only on the first change since the last flush; an appended record has no
  // earlier contents to keep.
  if (!dirty_ && !appended_) record_before_ = record_;
}

Status Table::Notify(uint32_t recno, std::string_view before, std::string_view after) {
  // The first observer error stops the loop, and later observers are not told.
  for (TableObserver* o : observers_) ZV_RETURN_IF_ERROR(o->OnRecordWritten(*this, recno, before, after));
  return Status::Ok();
}

Status Table::NotifyRewritten() {
  for (TableObserver* o : observers_) ZV_RETURN_IF_ERROR(o->OnTableRewritten(*this));
  return Status::Ok();
}

Status Table::FlushCurrent() {
  if (!dirty_ && !appended_) return Status::Ok();
  if (dirty_) {
    // A write-behind record is changed in pending_, not in the file.
    if (recno_ > file_count_) {
      pending_.replace(static_cast<size_t>(recno_ - file_count_ - 1) * rlen(), rlen(), record_);
    } else {
      ZV_RETURN_IF_ERROR(file_.WriteAt(RecordOffset(recno_), record_));
      // The buffered copy is updated so a later Scan does not return the old bytes.
      if (recno_ >= cache_first_ && recno_ < cache_first_ + cache_count_) {
        cache_.replace(static_cast<size_t>(recno_ - cache_first_) * rlen(), rlen(), record_);
      }
    }
  }
  // An append without any Put still reaches this point through appended_, so observers hear of the
  // blank record.
  const bool appended = appended_;
  dirty_ = false;
  appended_ = false;
  // The flags are cleared before observers run, so an observer error does not leave the record
  // pending.
  if (observers_.empty()) return Status::Ok();
  // An appended record is reported with an empty before.
  return Notify(recno_, appended ? std::string_view() : std::string_view(record_before_), record_);
}

Status Table::WriteHeaderCounts(uint32_t count) {
  const Date today = Clock::Today();
  // Writes the counts and date starting at offset 1; header_ follows only once the write succeeds.
  ZV_RETURN_IF_ERROR(file_.WriteAt(1, BuildHeaderCounts(count, today.year(), today.month(), today.day())));
  header_.record_count = count;
  header_.update_year = today.year();
  header_.update_month = today.month();
  header_.update_day = today.day();
  return Status::Ok();
}

Status Table::FlushPending() {
  if (pending_count_ > 0) {
    // The end-of-file byte rides along so one write puts the records and the end marker; it is
    // popped whatever the outcome, so pending_ keeps holding only records.
    pending_.push_back(static_cast<char>(kEndOfFile));
    Status s = file_.WriteAt(RecordOffset(file_count_ + 1), pending_);
    pending_.pop_back();
    ZV_RETURN_IF_ERROR(s);
    // The written records now count as in the file, and the header count must follow.
    file_count_ += pending_count_;
    pending_.clear();
    pending_count_ = 0;
    header_dirty_ = true;
  }
  if (header_dirty_) {
    ZV_RETURN_IF_ERROR(WriteHeaderCounts(file_count_));
    header_dirty_ = false;
  }
  return Status::Ok();
}

Status Table::Commit() {
  ZV_RETURN_IF_ERROR(CheckOpen());
  // A read-only open has nothing to write.
  if (read_only_) return Status::Ok();
  ZV_RETURN_IF_ERROR(FlushCurrent());
  return FlushPending();
}

Status Table::Sync() {
  ZV_RETURN_IF_ERROR(Commit());
  if (read_only_) return Status::Ok();
  return file_.Sync();
}

Status Table::LockHeaderBriefly() {
  const auto deadline = std::chrono::steady_clock::now() + kHeaderLockPatience;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    Status s = file_.TryLock(lock_scheme::kHeaderOffset, 1, LockKind::kWrite);
    // Success and any error other than kLocked return at once; only contention is retried.
    if (s.code() != Code::kLocked) return s;
    if (std::chrono::steady_clock::now() >= deadline) {
      return Locked(name_ + ": another user is appending; the table header stays locked");
    }
    std::this_thread::sleep_for(pause);
    // Pauses double from 200 µs up to 5 ms (200, 400, 800, 1600, 3200, 5000, 5000 …) until 250 ms
    // have passed.
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

Status Table::Append() {
  ZV_RETURN_IF_ERROR(CheckWritable());
  ZV_RETURN_IF_ERROR(FlushCurrent());
  // Exclusive appends take no locks and write nothing yet; the record lives in pending_.
  if (exclusive_) {
    if (count_ == UINT32_MAX) return Unsupported(name_ + ": the table is full");
    // With record length 1000, 1048 pending records fill 1,048,000 bytes; the next would make
    // 1,049,000, above 1,048,576, so pending_ is written first.
    if (pending_.size() + rlen() > kWriteBehindBytes) ZV_RETURN_IF_ERROR(FlushPending());
    pending_.append(rlen(), ' ');
    ++pending_count_;
    ++count_;
    recno_ = count_;
    at_end_ = false;
    record_.assign(rlen(), ' ');
    // appended_ makes the next FlushCurrent tell observers even if nothing is assigned.
    appended_ = true;
    return Status::Ok();
  }

  // The header lock keeps appends from several processes apart.
  ZV_RETURN_IF_ERROR(LockHeaderBriefly());
  auto release_header = [this] { file_.Unlock(lock_scheme::kHeaderOffset, 1).IgnoreError(); };
  // Recounting under the header lock puts the new record after any another process just appended.
  Status s = RefreshCount();
  if (!s.ok()) {
    release_header();
    return s;
  }
  const uint32_t n = count_;
  // A record beyond the lock range could not be locked for the caller's commit.
  if (n + 1 > lock_scheme::kMaxLockableRecord) {
    release_header();
    return Unsupported(name_ + ": the table is full");
  }
  const uint32_t recno = n + 1;
  // Under this open's table lock the new record is already covered, so no separate lock byte is
  // taken.
  const bool had_lock = RecordLocked(recno);
  if (!had_lock) {
    s = file_.TryLock(lock_scheme::RecordOffset(recno), 1, LockKind::kWrite);
    if (!s.ok()) {
      release_header();
      // Another process's table lock covers the new record's lock byte.
      if (s.code() == Code::kLocked) return Locked(name_ + ": another user has locked the table");
      return s;
    }
  }
  std::string bytes = BlankRecord(header_.record_length);
  bytes.push_back(static_cast<char>(kEndOfFile));
  // The blank record and end marker go out before the header count, so this open never leaves a
  // count ahead of the file.
  s = file_.WriteAt(RecordOffset(recno), bytes);
  if (s.ok()) s = WriteHeaderCounts(recno);
  // The header lock is released whether or not the writes succeeded; the record lock stays for the
  // caller.
  release_header();
  if (!s.ok()) {
    // The record lock is undone only if it was taken here.
    if (!had_lock) file_.Unlock(lock_scheme::RecordOffset(recno), 1).IgnoreError();
    return s;
  }
  count_ = recno;
  file_count_ = recno;
  // The caller commits and unlocks the new record.
  locked_.insert(recno);
  recno_ = recno;
  at_end_ = false;
  record_.assign(rlen(), ' ');
  appended_ = true;
  return Status::Ok();
}

Status Table::LockRecord(uint32_t recno) {
  ZV_RETURN_IF_ERROR(CheckOpen());
  if (recno == 0 || recno > count_) ZV_RETURN_IF_ERROR(RefreshCount());
  if (recno == 0 || recno > count_) {
    return NotFound(name_ + ": record " + std::to_string(recno) + " does not exist");
  }
  // No lock byte is taken when the table is exclusive, already table-locked, or the record is
  // already held; the record is still entered in locked_.
  if (!exclusive_ && !table_locked_ && locked_.count(recno) == 0) {
    if (recno > lock_scheme::kMaxLockableRecord) return Unsupported(name_ + ": record number beyond the lock range");
    Status s = file_.TryLock(lock_scheme::RecordOffset(recno), 1, LockKind::kWrite);
    if (s.code() == Code::kLocked) {
      return Locked(name_ + ": record " + std::to_string(recno) + " is locked by another user");
    }
    ZV_RETURN_IF_ERROR(s);
  }
  locked_.insert(recno);
  // What we show and change must be what the file holds now.
  if (recno == recno_ && !dirty_ && !appended_) return Load(recno, false);
  return Status::Ok();
}

Status Table::UnlockRecord(uint32_t recno) {
  ZV_RETURN_IF_ERROR(CheckOpen());
  // The current record is written while its lock is still held.
  if (recno == recno_) ZV_RETURN_IF_ERROR(FlushCurrent());
  // A record this open does not hold needs nothing.
  if (locked_.erase(recno) == 0) return Status::Ok();
  // No lock byte of its own was taken, so only the bookkeeping changes.
  if (exclusive_ || table_locked_) return Status::Ok();
  return file_.Unlock(lock_scheme::RecordOffset(recno), 1);
}

Status Table::LockTable() {
  ZV_RETURN_IF_ERROR(CheckOpen());
  if (!exclusive_ && !table_locked_) {
    // A write lock on the whole range conflicts with any record lock another process holds.
    Status s = file_.TryLock(lock_scheme::kTableStart, lock_scheme::kTableLength, LockKind::kWrite);
    if (s.code() == Code::kLocked) return Locked(name_ + ": another user has locked records of the table");
    ZV_RETURN_IF_ERROR(s);
  }
  table_locked_ = true;
  // The read-ahead is dropped so scans read the file again under the lock.
  cache_count_ = 0;
  if (!at_end_ && !dirty_ && !appended_) return Load(recno_, false);
  return Status::Ok();
}

Status Table::UnlockTable() {
  ZV_RETURN_IF_ERROR(CheckOpen());
  // The pending change is written before the locks go.
  ZV_RETURN_IF_ERROR(FlushCurrent());
  if (!table_locked_) return Status::Ok();
  table_locked_ = false;
  if (exclusive_) return Status::Ok();
  // Release the range around the records we still hold one by one: their
  // lock bytes lie inside it, and releasing the whole range would drop them.
  int64_t from = lock_scheme::kTableStart;
  const int64_t end = lock_scheme::kTableStart + lock_scheme::kTableLength;
  std::vector<int64_t> held;
  for (uint32_t r : locked_) {
    if (r <= lock_scheme::kMaxLockableRecord) held.push_back(lock_scheme::RecordOffset(r));
  }
  std::sort(held.begin(), held.end());
  for (int64_t off : held) {
    // With the range starting at S and held bytes at S+5 and S+9, this unlocks [S, S+5), [S+6,
    // S+9) and then [S+10, end).
    if (off > from) ZV_RETURN_IF_ERROR(file_.Unlock(from, off - from));
    from = off + 1;
  }
  if (end > from) ZV_RETURN_IF_ERROR(file_.Unlock(from, end - from));
  return Status::Ok();
}

Status Table::UnlockAll() {
  ZV_RETURN_IF_ERROR(CheckOpen());
  // A read-only open has nothing to write.
  Status first = read_only_ ? Status::Ok() : FlushCurrent();
  if (!exclusive_) {
    if (table_locked_) {
      Status s = file_.Unlock(lock_scheme::kTableStart, lock_scheme::kTableLength);
      // Every unlock is attempted; the first error is the one returned.
      if (first.ok()) first = s;
    }
    for (uint32_t r : locked_) {
      if (table_locked_ && r <= lock_scheme::kMaxLockableRecord) continue;  // gone with the range
      Status s = file_.Unlock(lock_scheme::RecordOffset(r), 1);
      if (first.ok()) first = s;
    }
  }
  // The bookkeeping is cleared even when an unlock failed.
  locked_.clear();
  table_locked_ = false;
  return first;
}

Status Table::Pack() {
  ZV_RETURN_IF_ERROR(CheckWritable());
  if (!exclusive_) return Unsupported(name_ + ": packing needs the table open exclusively");
  // After the commit file_count_ covers every record and the file holds them all.
  ZV_RETURN_IF_ERROR(Commit());

  std::string head;
  // The header is copied unchanged to the packed file, apart from its counts and date.
  ZV_RETURN_IF_ERROR(file_.ReadExactly(0, header_.header_length, &head));
  // The table is ours alone: what an earlier pack left beside it goes.
  ZV_RETURN_IF_ERROR(RemoveStrays(path_));
  const std::filesystem::path tmp = BesideName(path_);
  ZV_ASSIGN_OR_RETURN(OsFile out, OsFile::Create(tmp));
  auto fail = [&tmp](Status s) {
    RemovePath(tmp).IgnoreError();
    return s;
  };
  // The packed copy carries the exclusive open-mode lock from the start, and it keeps that lock
  // once it replaces the table.
  Status s = out.TryLock(lock_scheme::kOpenModeOffset, 1, LockKind::kWrite);
  if (!s.ok()) return fail(ToSharing(s, tmp.string()));

  const size_t len = rlen();
  // Chunks are the read-ahead size: record length 100 reads 2621 records at a time, records 1 to
  // 2621, then from 2622 on.
  const uint32_t per_chunk = static_cast<uint32_t>(std::max<size_t>(1, kReadAheadBytes / len));
  uint64_t out_pos = header_.header_length;
  uint32_t kept = 0;
  std::string chunk, keep;
  for (uint32_t r = 1; r <= file_count_; r += per_chunk) {
    const uint32_t n = std::min(per_chunk, file_count_ - r + 1);
    if (s = file_.ReadExactly(RecordOffset(r), static_cast<size_t>(n) * len, &chunk); !s.ok()) return fail(s);
    keep.clear();
    for (uint32_t i = 0; i < n; ++i) {
      const char flag = chunk[i * len];
      if (!IsValidFlag(flag)) {
        return fail(Corrupt(name_ + ": record " + std::to_string(r + i) + " has a garbled deletion flag"));
      }
      if (flag == kDeletedFlag) continue;
      keep.append(chunk, i * len, len);
      ++kept;
    }
    if (s = out.WriteAt(out_pos, keep); !s.ok()) return fail(s);
    out_pos += keep.size();
  }
  const Date today = Clock::Today();
  // The seven bytes from offset 1 get the kept count and today's date.
  head.replace(1, 7, BuildHeaderCounts(kept, today.year(), today.month(), today.day()));
  if (s = out.WriteAt(0, head); !s.ok()) return fail(s);
  // The end-of-file byte follows the last kept record.
  if (s = out.WriteAt(out_pos, std::string(1, static_cast<char>(kEndOfFile))); !s.ok()) return fail(s);
  // The data reaches the disk before the rename makes it the table.
  if (s = out.Sync(); !s.ok()) return fail(s);
  if (s = RenamePath(tmp, path_); !s.ok()) {
    return fail(s.WithContext(name_ + ": cannot replace the table with its packed copy"));
  }
  // From here the packed table is in place; the table continues on it
  // even when the directory cannot be flushed.
  Status flushed = SyncDirectory(path_.parent_path());

  Unmap();
  // The packed file's descriptor already holds the open-mode write lock.
  file_ = std::move(out);  // the old file's locks go with its descriptor
  header_.record_count = kept;
  count_ = file_count_ = kept;
  cache_count_ = 0;
  locked_.clear();
  table_locked_ = false;
  dirty_ = appended_ = false;
  // Observers drop their stale state before any directory-flush error is reported; the table then
  // moves to record 1.
  ZV_RETURN_IF_ERROR(NotifyRewritten());
  ZV_RETURN_IF_ERROR(flushed);
  return Load(1, false);
}

Status Table::Zap() {
  ZV_RETURN_IF_ERROR(CheckWritable());
  if (!exclusive_) return Unsupported(name_ + ": zapping needs the table open exclusively");
  // The pending change and write-behind records are dropped unwritten.
  dirty_ = appended_ = false;
  pending_.clear();
  pending_count_ = 0;
  // The count first: a crash after it leaves an empty table, not a mix.
  ZV_RETURN_IF_ERROR(WriteHeaderCounts(0));
  Unmap();  // nothing may read the cut-off records through the mapping
  ZV_RETURN_IF_ERROR(file_.Truncate(header_.header_length));
  // The file becomes the header plus the end-of-file byte.
  ZV_RETURN_IF_ERROR(file_.WriteAt(header_.header_length, std::string(1, static_cast<char>(kEndOfFile))));
  count_ = file_count_ = 0;
  cache_count_ = 0;
  locked_.clear();
  header_dirty_ = false;
  ZV_RETURN_IF_ERROR(NotifyRewritten());
  // With no records, record 1 is the end position.
  return Load(1, false);
}

void Table::AddObserver(TableObserver* observer) {
  // A pointer already registered is not added twice; the table never deletes observers.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void Table::RemoveObserver(TableObserver* observer) {
  // Removes every entry for the pointer; an unregistered pointer is ignored.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace zv::xbase
