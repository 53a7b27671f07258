// Where the table engine puts its byte-range locks.
//
// Workstations share a table over a network drive and coordinate through
// byte-range locks on the table's .dbf file, at the offsets FoxPro uses, so
// that the suite's other programs and ours see each other's locks.  The locks
// lie far beyond the end of any real table (a DBF never reaches 2 GiB); no
// data byte is ever locked.
//
//   offset                      length        meaning
//   0x7FFFFFFE - n              1             record n locked (n >= 1)
//   0x77FFFFFF                  0x07FFFFFF    whole table locked (covers
//                                             every record lock byte)
//   0x7FFFFFFE                  1             header lock, held while a
//                                             record is appended
//   0x80000000                  1             open mode: a read lock per
//                                             shared open, a write lock for
//                                             an exclusive open
//
// The open-mode byte is our own: it lies outside every FoxPro range, so that
// an open never disturbs a record or table lock.  A shared open takes a read
// lock there and an exclusive open a write lock; a conflicting open is the
// sharing violation of the platform the system was born on.
//
// Every lock is an open-file-description lock (F_OFD_SETLK): it belongs to
// the open table, not to the process, so closing another descriptor of the
// same file (a second open of the table, a copy reading it) keeps it, and two
// opens inside one process exclude each other exactly as two workstations do.
// Locks are only ever tried, never waited for in the kernel; the retry
// budgets live in netuse.h.
#pragma once

#include <cstdint>

namespace zv::xbase::lock_scheme {

inline constexpr int64_t kRecordBase = 0x7FFFFFFE;  // record n at kRecordBase - n
inline constexpr int64_t kTableStart = 0x77FFFFFF;
inline constexpr int64_t kTableLength = 0x07FFFFFF;
inline constexpr int64_t kHeaderOffset = 0x7FFFFFFE;
inline constexpr int64_t kOpenModeOffset = 0x80000000;

// The highest record number that has a lock byte of its own inside the
// table range.
inline constexpr uint32_t kMaxLockableRecord = 0x07FFFFFF;

inline constexpr int64_t RecordOffset(uint32_t recno) { return kRecordBase - static_cast<int64_t>(recno); }

}  // namespace zv::xbase::lock_scheme
