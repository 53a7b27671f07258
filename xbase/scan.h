// Fast forward scans over a table: reports, totals, copies.
//
// A RecordScanner walks a table's records in file order and hands out each
// record's bytes (deletion flag first) as a view into a large read buffer,
// with cheap accessors for one field: its raw bytes, or a numeric field
// parsed straight into units of its decimals without building a Value.
//
//   RecordScanner scan(*table);
//   const int fok = table->FieldIndex("FOKSZAM"), ertek = table->FieldIndex("ERTEK");
//   while (scan.Next()) {
//     if (scan.deleted()) continue;
//     ZV_ASSIGN_OR_RETURN(int64_t cents, scan.Units(ertek));
//     totals[scan.Raw(fok)] += cents;
//   }
//   ZV_RETURN_IF_ERROR(scan.status());
//
// What the scan sees:
// - The records counted when the scanner is made: RecCount() at that moment,
//   which for a shared table comes from the file size and so includes the
//   records other processes have appended until then.  Records appended
//   later are not visited.  Pending changes and write-behind appends of this
//   table are committed first, so they are seen too.
// - The same guarantee as Table::Scan: a record comes from a read-ahead
//   buffer and may be as old as the buffer (never older than about a
//   second; an older buffer is read again from the current record on).  In
//   a shared table, lock the record (or Go() to it) before relying on its
//   contents for a write.
// - A view stays valid until the next call of Next() only.
//
// The file is read with pread() into a buffer of about half a megabyte that
// stays in the processor cache; on the machines measured this costs far less
// than mapping the file (page-table work for every 4 KB page).
//
// Reading never writes (apart from the commit above) and never trusts the
// file: a file that ends before the counted records, or a garbled deletion
// flag, ends the scan with kCorrupt naming the file and the record; a field
// that holds no number gives kCorrupt naming the file, record and field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/decimal.h"
#include "util/status.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace zv::xbase {

class RecordScanner {
 public:
  // Scans `table` from record `first` to record `last` or the record count
  // as it is now, whichever is less.  The table must stay open while the
  // scanner is used; its current record is not moved.  A failure to start
  // (closed table, commit failure) shows as Next() returning false with
  // status() set.
  //
  // Once made, scanners of one table may run on different threads at once
  // (reading never changes the table); nothing else may use the table
  // meanwhile.
  explicit RecordScanner(Table& table, uint32_t first = 1, uint32_t last = UINT32_MAX);
  RecordScanner(const RecordScanner&) = delete;
  RecordScanner& operator=(const RecordScanner&) = delete;

  // Moves to the next record.  False at the end of the scan or on a
  // failure; status() tells which.
  bool Next() {
    if (next_ < chunk_end_ && ++age_checks_ % kAgeCheckEvery != 0) {
      current_ += rlen_;
      recno_ = next_++;
      if (IsValidFlag(*current_)) return true;
      return Fail(GarbledFlag());
    }
    return NextChunk();
  }

  // Ok while scanning and after a clean end.
  const Status& status() const { return status_; }

  // The number of the record handed out last (0 before the first).
  uint32_t recno() const { return recno_; }
  // The last record this scan visits.
  uint32_t count() const { return count_; }

  // The current record (after Next() returned true): its bytes, deletion
  // flag first.
  std::string_view record() const { return std::string_view(current_, rlen_); }
  bool deleted() const { return *current_ == kDeletedFlag; }

  // The bytes of field `field` (0-based, as Table::FieldIndex gives; it must
  // be a field of the table) in the current record.
  std::string_view Raw(int field) const {
    const Slot& s = slots_[static_cast<size_t>(field)];
    return std::string_view(current_ + s.offset, s.width);
  }

  // A numeric field's value in units of 10^-decimals of the field (cents for
  // an N 14.2 field): blanks are 0, the usual right-aligned text is read in
  // place, anything else goes through Decimal::ParseDbf's rules.  kCorrupt
  // naming the field for garbage; kBadInput for a field that is not numeric.
  Result<int64_t> Units(int field) const {
    if (static_cast<size_t>(field) >= slots_.size()) return SlowUnits(field);
    const Slot& s = slots_[static_cast<size_t>(field)];
    int64_t units;
    if (s.fast && FastUnits(current_ + s.offset, s, &units)) return units;
    return SlowUnits(field);
  }
  // The same as a Decimal with the field's decimals.
  Result<Decimal> Number(int field) const;
  // Any field as a Value, as Table::Get decodes it.
  Result<Value> Get(int field) const;

 private:
  static constexpr uint32_t kAgeCheckEvery = 256;

  // A field's place in the record, and what the fast numeric path needs.
  struct Slot {
    uint32_t offset = 0;
    uint32_t width = 0;
    int decimals = 0;
    bool numeric = false;
    // Numeric, at most 16 wide, decimals within Decimal's scale.
    bool fast = false;
    // For FastUnits, over the 16-byte word that ends at the field's last
    // byte: 0xFF in the bytes before the field, and in the bytes up to and
    // including the decimal point; the point's bit in a byte mask.
    alignas(16) unsigned char lead[16] = {};
    alignas(16) unsigned char above_point[16] = {};
    uint32_t point_bit = 0;
  };

  // Reads the usual layout of a numeric field (at most 16 wide): blanks, an
  // optional "-", digits, and with decimals a "." exactly `decimals` places
  // from the right followed by digits; all blanks are 0.  False for anything
  // else (including "+"), which the slow path reads by the full rules.
  //
  // The field is taken as one 16-byte word ending at its last byte (the
  // scan buffer has 16 bytes of room before the first record): the bytes
  // before the field become blanks, the digits above the point move one
  // byte right over it, and then every byte is classified at once (blank,
  // minus, digit) and the layout checked on the three bit masks, so that no
  // branch depends on how long the number is.
  static bool FastUnits(const char* p, const Slot& s, int64_t* out) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i lead = _mm_load_si128(reinterpret_cast<const __m128i*>(s.lead));
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s.width - 16));
    v = _mm_or_si128(_mm_andnot_si128(lead, v), _mm_and_si128(lead, blank));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)) == 0xFFFF) {  // an empty field is 0
      *out = 0;
      return true;
    }
    bool point_ok = true;
    if (s.decimals > 0) {
      point_ok = (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')))) & s.point_bit) != 0;
      const __m128i above = _mm_load_si128(reinterpret_cast<const __m128i*>(s.above_point));
      // Shifted one byte towards the end, a blank coming in at the front.
      const __m128i shifted = _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(' '));
      v = _mm_or_si128(_mm_and_si128(above, shifted), _mm_andnot_si128(above, v));
    }
    const uint32_t blanks = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    const uint32_t minus = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const uint32_t digits = static_cast<uint32_t>(_mm_movemask_epi8(is_digit));
    // Blanks from the front, then at most one "-", then only digits, at
    // least one.
    const bool ok = point_ok & ((blanks & (blanks + 1)) == 0) & ((minus == 0) | (minus == blanks + 1)) &
                    ((blanks | minus | digits) == 0xFFFF) & (digits != 0);
    const __m128i values = _mm_and_si128(d, is_digit);
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(values));
    const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(values, values)));
    const int64_t n = static_cast<int64_t>(EightDigits(lo) * 100000000ULL + EightDigits(hi));
    *out = minus != 0 ? -n : n;
    return ok;
#else
    (void)p, (void)s, (void)out;
    return false;
#endif
  }
  // The number eight digit values (0..9 in each byte) spell, the first byte
  // most significant.
  static uint64_t EightDigits(uint64_t v) {
    v = v * 2561 >> 8;
    v = (v & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
    return (v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32;
  }

  bool NextChunk();
  bool Fail(Status s);
  Status GarbledFlag() const;
  Result<int64_t> SlowUnits(int field) const;
  Status RecordError(const Status& s) const;

  Table* table_;
  std::string name_;
  size_t rlen_ = 0;
  std::vector<Slot> slots_;
  uint32_t count_ = 0;
  uint32_t next_ = 1;       // the record Next() hands out next
  uint32_t chunk_end_ = 1;  // records [.., chunk_end_) are in the buffer
  uint32_t recno_ = 0;
  uint32_t age_checks_ = 0;
  int64_t chunk_time_ms_ = 0;
  const char* current_;
  std::vector<char> buffer_;
  Status status_;
};

}  // namespace zv::xbase
