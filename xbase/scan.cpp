#include "xbase/scan.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>

namespace zv::xbase {
namespace {

// The read buffer: large enough that a read() call costs little per record,
// small enough to stay in the processor's cache while its records are used.
constexpr size_t kBufferBytes = 512 * 1024;
// In a shared table a buffer older than this (milliseconds) is read again.
constexpr int64_t kMaxAgeMs = 1000;
// Room before the records in the buffer (see FastUnits).
constexpr size_t kSlack = 16;

int64_t ScanMillis() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

RecordScanner::RecordScanner(Table& table, uint32_t first, uint32_t last)
    : table_(&table), name_(table.name()), rlen_(table.header().record_length), current_(nullptr) {
  for (const FieldDef& f : table.fields()) {
    Slot s;
    s.offset = static_cast<uint32_t>(f.offset);
    s.width = static_cast<uint32_t>(f.width);
    s.decimals = f.decimals;
    s.numeric = f.type == Type::kNumeric;
    s.fast = s.numeric && f.decimals <= Decimal::kMaxScale && f.decimals < f.width && f.width <= 16;
    if (s.fast) {
      const size_t field_start = 16 - static_cast<size_t>(f.width);
      std::memset(s.lead, 0xFF, field_start);
      if (f.decimals > 0) {
        const size_t point = 15 - static_cast<size_t>(f.decimals);  // byte of the "." in the word
        std::memset(s.above_point, 0xFF, point + 1);
        s.point_bit = 1u << point;
      }
    }
    slots_.push_back(s);
  }
  next_ = chunk_end_ = std::max<uint32_t>(first, 1);
  if (Status s = table.CheckOpen(); !s.ok()) {
    Fail(s);
    return;
  }
  // What this table still holds back (the current record's change, the
  // write-behind appends of an exclusive open) goes to the file first.
  if (!table.read_only()) {
    if (Status s = table.Commit(); !s.ok()) {
      Fail(s);
      return;
    }
  }
  count_ = std::min(table.RecCount(), last);
  const size_t per_chunk = std::max<size_t>(1, kBufferBytes / rlen_);
  // The records start kSlack bytes in: a field's 16-byte word may begin
  // before the first record.
  buffer_.resize(kSlack + per_chunk * rlen_);
}

bool RecordScanner::Fail(Status s) {
  if (status_.ok()) status_ = std::move(s);
  count_ = 0;
  next_ = chunk_end_ = 1;
  return false;
}

Status RecordScanner::GarbledFlag() const {
  return Corrupt(name_ + ": record " + std::to_string(recno_) + " has a garbled deletion flag");
}

bool RecordScanner::NextChunk() {
  if (!status_.ok()) return false;
  // Still inside the buffer: only the age check brought us here.
  if (next_ < chunk_end_ && (table_->exclusive() || ScanMillis() - chunk_time_ms_ < kMaxAgeMs)) {
    current_ += rlen_;
    recno_ = next_++;
    if (IsValidFlag(*current_)) return true;
    return Fail(GarbledFlag());
  }
  if (next_ > count_) return false;
  if (!table_->is_open()) return Fail(Unsupported(name_ + ": the table was closed during a scan"));
  const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>((buffer_.size() - kSlack) / rlen_), count_ - next_ + 1);
  size_t got = 0;
  Status s = table_->file_.ReadAt(table_->RecordOffset(next_), static_cast<size_t>(want) * rlen_, buffer_.data() + kSlack, &got);
  if (!s.ok()) return Fail(s);
  const uint32_t whole = static_cast<uint32_t>(got / rlen_);
  if (whole == 0) {
    recno_ = next_;
    return Fail(Corrupt(name_ + ": record " + std::to_string(next_) + " lies beyond the end of the file (" +
                        std::to_string(count_) + " records counted)"));
  }
  // A short read leaves the rest for the next call, which reports the end
  // of the file when nothing more comes.
  chunk_end_ = next_ + whole;
  chunk_time_ms_ = table_->exclusive() ? 0 : ScanMillis();
  current_ = buffer_.data() + kSlack;
  recno_ = next_++;
  if (IsValidFlag(*current_)) return true;
  return Fail(GarbledFlag());
}

Status RecordScanner::RecordError(const Status& s) const {
  return Status(s.code(), name_ + ": record " + std::to_string(recno_) + ": " + s.message());
}

Result<int64_t> RecordScanner::SlowUnits(int field) const {
  if (field < 0 || static_cast<size_t>(field) >= slots_.size()) {
    return NotFound(name_ + ": no field number " + std::to_string(field + 1));
  }
  const FieldDef& f = table_->field(field);
  if (f.type != Type::kNumeric) return BadInput(name_ + ": field " + f.name + " is not numeric");
  auto v = DecodeField(f, record());
  if (!v.ok()) return RecordError(v.status());
  return v->num().units();
}

Result<Decimal> RecordScanner::Number(int field) const {
  ZV_ASSIGN_OR_RETURN(int64_t units, Units(field));
  return Decimal::FromUnits(units, slots_[static_cast<size_t>(field)].decimals);
}

Result<Value> RecordScanner::Get(int field) const {
  if (field < 0 || static_cast<size_t>(field) >= slots_.size()) {
    return NotFound(name_ + ": no field number " + std::to_string(field + 1));
  }
  auto v = DecodeField(table_->field(field), record());
  if (!v.ok()) return RecordError(v.status());
  return v;
}

}  // namespace zv::xbase
