// Compact compound index files (.cdx), FoxPro compatible.
//
// A CDX file holds one or more tags.  Each tag is a B+ tree of 512-byte
// nodes over (key, record number) entries in ascending byte order; leaf keys
// are compressed (leading bytes shared with the previous key and trailing
// fill bytes are not stored).  A directory, itself a small compact index,
// maps tag names to the offsets of the tags' headers.  The byte layout is in
// docs/cdx-format.md.
//
// This layer knows keys and record numbers only.  A table order wraps a
// CdxTag: it evaluates the key expression of a record, encodes it with
// xbase/cdx_key.h and calls Insert/Remove on writes, and positions with
// First/Last/Next/Prev/Seek to get record numbers.
//
// The program writes one tag per file, named after the file (fkfw1.cdx holds
// tag FKFW1); other programs' multi-tag files are read and may be updated.
//
// Several processes may use one index file.  Every change increments the
// tag header's update counter; a handle opened `shared` compares the counter
// before it trusts its cached nodes (at every positioning call and whenever a
// walk crosses into another leaf) and drops the cache when it moved.  Changes
// must be made under the index lock, which the caller takes (Lock/TryLock
// below, or a lock of the caller's own scheme covering the same moments).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/os_file.h"
#include "util/status.h"
#include "xbase/cdx_key.h"
#include "xbase/value.h"

namespace zv::xbase {

class CdxFile;

struct CdxTagInfo {
  std::string name;  // as stored, without padding (the program writes upper case)
  uint32_t header_offset = 0;
  int key_length = 0;
  std::string key_expr;  // key expression text as stored
  std::string for_expr;  // FOR condition text; empty when the tag has none
  bool descending = false;
  bool unique = false;
  // Character (blank fill) or numeric (NUL fill) when the file is opened:
  // the file does not record the type, it is inferred from the nodes.  The
  // order that compiles the key expression knows it and calls set_key_type().
  Type key_type = Type::kChar;
};

// One tag of an open CDX file, with one position in index order.
//
// Index order is ascending key, then ascending record number; a DESCENDING
// tag walks the same entries in exactly the reverse order.
class CdxTag {
 public:
  enum class Match {
    kExact,   // the whole key, the search value padded to the key length
    kPrefix,  // the first entry whose key begins with the search bytes
  };

  CdxTag(const CdxTag&) = delete;
  CdxTag& operator=(const CdxTag&) = delete;
  ~CdxTag();

  const CdxTagInfo& info() const { return info_; }
  void set_key_type(Type type);

  // Positioning.  Each returns true when it leaves the position on an entry,
  // false at the end (after the last entry) or the beginning (before the
  // first).  Next from the beginning goes to the first entry, Prev from the
  // end to the last.
  Result<bool> First();
  Result<bool> Last();
  Result<bool> Next();
  Result<bool> Prev();

  // Finds the first entry in index order that matches `key` and returns
  // true.  When none matches: with `soft` the position goes to the entry
  // that follows the key in index order (false is still returned; see
  // positioned()), otherwise to the end.
  Result<bool> Seek(std::string_view key, Match match = Match::kExact, bool soft = false);
  // Positions on the entry (key, recno); false (and the end) when absent.
  Result<bool> SeekEntry(std::string_view key, uint32_t recno);
  // Positions on the entry (key, recno) and returns true; when the tag does
  // not hold it, on the entry that would follow it in index order (or the
  // end) and returns false.  Next/Prev then step from where it would be.
  Result<bool> SeekNear(std::string_view key, uint32_t recno);

  bool positioned() const { return state_ == State::kOn; }
  // After the last entry in index order.
  bool at_end() const;
  // The current entry; only meaningful when positioned().
  const std::string& key() const { return cur_key_; }
  uint32_t recno() const { return cur_recno_; }

  // Adds the entry (key, recno): key is padded or cut to the key length.
  // Returns false when nothing was added: the entry is already there, or the
  // tag is UNIQUE and already holds the key.  The caller holds the index
  // lock.  Fails with kUnsupported on a read-only handle.
  Result<bool> Insert(std::string_view key, uint32_t recno);
  // Removes the entry (key, recno); kNotFound when the tag does not hold it.
  Status Remove(std::string_view key, uint32_t recno);

  // The update counter as last read from the file.
  uint32_t update_counter() const { return counter_; }

  // Walks the whole tag and checks its structure: node attributes, equal
  // leaf depth, sibling chains, interior entries equal to the last entry of
  // their child, strictly ascending entries.  kCorrupt names the first fault.
  Status Verify();

 private:
  friend class CdxFile;
  struct Node;
  struct Path;
  struct Cache;
  enum class State { kNone, kOn, kEnd, kBegin };  // in ascending storage order
  using NodePtr = std::shared_ptr<const Node>;

  CdxTag(CdxFile* file, CdxTagInfo info);

  char fill() const { return KeyFill(info_.key_type); }
  std::string PadKey(std::string_view key) const;
  Status CorruptAt(uint32_t offset, const std::string& what) const;

  Status LoadHeader();
  void InferKeyType();
  // A shared file: rereads the header and drops the cache when another
  // process changed the tag.
  Status RereadHeader();
  void DropCache();
  Result<NodePtr> ReadNode(uint32_t offset);
  Status DecodeNode(const unsigned char* page, uint32_t offset, char fill, Node* node) const;

  // Cursor primitives in ascending storage order.
  Result<bool> StoreFirst();
  Result<bool> StoreLast();
  Result<bool> StoreNext();
  Result<bool> StorePrev();
  Result<bool> Descend(bool leftmost);
  Result<bool> LowerBound(std::string_view key, uint32_t recno, size_t prefix, bool by_entry);
  Result<bool> LastNotAfter(std::string_view prefix);
  Result<bool> Reposition();
  Result<NodePtr> Neighbor(const Node& from, bool right);
  void SetOn(const NodePtr& leaf, int pos);

  // Writing: changed nodes collect in the cache's pending set and reach the
  // file, followed by the header with the next counter value, in CommitWrite.
  Status BeginWrite();
  Status CommitWrite();
  void AbortWrite();
  Result<Path> FindPath(std::string_view key, uint32_t recno);
  Status Store(Path& path, int depth, std::shared_ptr<Node> node);
  Status Split(Path& path, int depth, std::shared_ptr<Node> node);
  Status RemoveEmpty(Path& path, int depth, const Node& node);
  Result<bool> TryMerge(Path& path, int depth);
  Status SetSibling(uint32_t offset, bool left, uint32_t value);
  Result<uint32_t> AllocNode();
  void FreeNode(uint32_t offset);
  // A changed node, written out by CommitWrite.
  void Stage(const std::shared_ptr<Node>& node);
  bool Fits(const Node& node) const;
  int UsedBytes(const Node& node) const;
  void EncodeNode(const Node& node, unsigned char* page) const;

  CdxFile* file_;
  CdxTagInfo info_;

  // Header fields, and the cache of decoded nodes they validate.
  uint32_t root_ = 0;
  uint32_t free_ = 0;
  uint32_t counter_ = 0;
  uint64_t generation_ = 1;  // bumped whenever cached nodes may be stale
  std::unique_ptr<Cache> cache_;
  bool writing_ = false;

  // Current position.
  State state_ = State::kNone;
  NodePtr leaf_;
  int pos_ = 0;
  uint64_t leaf_generation_ = 0;
  std::string cur_key_;
  uint32_t cur_recno_ = 0;
};

struct CdxOpenOptions {
  bool writable = false;
  // Other processes may change the file: check the update counter before
  // trusting cached nodes.  Off for files opened exclusively.
  bool shared = true;
};

class CdxFile {
 public:
  // The byte of the index file that the index lock covers (an OFD write
  // lock of length 1, beyond any real data).
  static constexpr off_t kLockOffset = 0x7FFFFFFE;

  // A missing file fails with kNotFound (the caller rebuilds it), a damaged
  // one with kCorrupt.
  static Result<std::unique_ptr<CdxFile>> Open(const std::string& path, CdxOpenOptions options = {});
  // Takes over a file already open (read-only unless `writable`); messages
  // name it by its name().
  static Result<std::unique_ptr<CdxFile>> Adopt(OsFile file, CdxOpenOptions options = {});

  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  const std::string& path() const { return path_; }
  bool writable() const { return options_.writable; }
  bool shared() const { return options_.shared; }
  size_t tag_count() const { return tags_.size(); }
  CdxTag& tag(size_t i) { return *tags_[i]; }
  // By name, ignoring case; kNotFound when the file has no such tag.
  Result<CdxTag*> FindTag(std::string_view name);

  // The index lock, for the moment of an update.  TryLock fails with kLocked
  // when another process holds it; Lock waits.
  Status TryLock();
  Status Lock();
  void Unlock();

 private:
  friend class CdxTag;
  CdxFile(OsFile file, std::string path, CdxOpenOptions options)
      : file_(std::move(file)), path_(std::move(path)), options_(options) {}
  Status LoadDirectory();
  Status ReadAt(uint64_t offset, void* buf, size_t size) const;
  Status WriteAt(uint64_t offset, const void* buf, size_t size);
  Status RefreshSize();
  Status LockStatus(Status s) const;

  OsFile file_;
  std::string path_;
  CdxOpenOptions options_;
  uint64_t size_ = 0;
  std::vector<std::unique_ptr<CdxTag>> tags_;
};

// Writes a new one-tag CDX file from a stream of (key, record number)
// entries given in any order: it sorts them and builds the tree bottom up,
// full nodes left to right.  The file appears under its name only when
// complete (written beside it and renamed).
struct CdxCreateOptions {
  std::string tag_name;  // empty: the file name without extension, upper case
  int key_length = 0;    // 1..240; numeric and date keys are 8
  Type key_type = Type::kChar;
  std::string key_expr;  // stored in the header; the caller evaluates it
  std::string for_expr;  // stored when not empty; the caller applies it
  bool descending = false;
  bool unique = false;   // only the lowest record number of each key enters
  // Called after every 100 records counted by Add and Skip, with the count.
  std::function<void(uint64_t)> progress;
  size_t expected_keys = 0;  // a hint (the table's record count) to size memory once
  // The file flushed before the rename and the directory after it, as
  // ReplaceFile (util/durable_file.h) does; off for an index that is made
  // again when missing (a temporary index, a rebuild the caller flushes).
  bool sync = false;
};

class CdxBuilder {
 public:
  static Result<std::unique_ptr<CdxBuilder>> Start(const std::string& path, CdxCreateOptions options);
  ~CdxBuilder();

  // One record's key (padded or cut to the key length).
  Status Add(std::string_view key, uint32_t recno);
  // One record that does not enter the index (its FOR condition is false);
  // it counts for the progress callback only.
  void Skip();
  // Sorts, writes and renames into place.
  Status Finish();

 private:
  CdxBuilder(std::string path, CdxCreateOptions options);
  void Count();

  Status Write(const char* keys, size_t key_stride, const uint32_t* recnos, size_t recno_stride, size_t entries);

  // A key as it arrives: its first eight bytes (they decide most
  // comparisons; all of a key of up to 8 bytes), the rest in tails_.
  struct Item {
    unsigned char head[8];
    uint32_t recno;
    uint32_t index;
  };
  std::string path_;
  CdxCreateOptions options_;
  std::vector<Item> items_;
  std::string tails_;
  bool recnos_ascending_ = true;
  uint64_t counted_ = 0;
  bool finished_ = false;
};

}  // namespace zv::xbase
