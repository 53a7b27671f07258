// Inside the CDX code (cdx*.cpp): the byte layout of nodes and headers, the
// node codec's free functions and the tag's node, path and cache types.
// Nothing outside xbase/cdx*.cpp includes this.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/cdx.h"

namespace zv::xbase {
namespace cdx {

inline constexpr uint32_t kPage = 512;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr int kLeafHeader = 24;
inline constexpr int kLeafSpace = kPage - kLeafHeader;  // bytes for entries and key data
inline constexpr int kInteriorHeader = 12;
inline constexpr int kMaxDepth = 64;
inline constexpr size_t kMaxCachedBytes = size_t{64} << 20;  // decoded keys kept in memory
inline constexpr uint16_t kAttrRoot = 1;
inline constexpr uint16_t kAttrLeaf = 2;

// Layout of the one-tag files this program writes.
inline constexpr uint32_t kDirRoot = 1024;
inline constexpr uint32_t kTagHeader = 1536;
inline constexpr uint32_t kFirstNode = 2560;
inline constexpr int kTagNameLength = 10;
inline constexpr unsigned char kDirOptions = 0xE0;
inline constexpr unsigned char kTagOptions = 0x60;  // compact | compound
inline constexpr unsigned char kOptUnique = 0x01;
inline constexpr unsigned char kOptFor = 0x08;

// Little-endian and big-endian fields of nodes and headers.
inline uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutBe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// "0x..." for offsets in messages.
std::string Hex(uint64_t v);

inline int InteriorCapacity(int key_length) { return (kPage - kInteriorHeader) / (key_length + 8); }

// Bit fields of a leaf entry: the record number, the count of leading bytes
// shared with the previous key, the count of trailing fill bytes dropped.
struct LeafShape {
  int entry_bytes;
  int recno_bits;
  int count_bits;  // the duplicate and the trailing count have the same width
};

inline LeafShape ShapeFor(int key_length, uint32_t max_recno) {
  const int count_bits = std::max(4, static_cast<int>(std::bit_width(static_cast<unsigned>(key_length))));
  const int recno_bits = max_recno ? static_cast<int>(std::bit_width(max_recno)) : 1;
  const int entry_bytes = std::max(3, (recno_bits + 2 * count_bits + 7) / 8);
  return {entry_bytes, std::min(32, entry_bytes * 8 - 2 * count_bits), count_bits};
}

inline int TrailCount(std::string_view key, char fill) {
  int t = 0;
  for (size_t i = key.size(); i > 0 && key[i - 1] == fill; --i) ++t;
  return t;
}

// How many leading bytes a leaf key may take from the key before it: not
// its own dropped trailing bytes, and not the ones the previous key dropped
// either.  (A reader rebuilding keys from stored bytes alone would see the
// latter as NULs; every key we write reads back from its stored bytes.)
inline int DupLimit(int key_length, int trail, int prev_trail) {
  return std::min(key_length - trail, key_length - prev_trail);
}

inline int DupCount(std::string_view prev, std::string_view key, int limit) {
  int d = 0;
  while (d < limit && prev[d] == key[d]) ++d;
  return d;
}

inline int CompareEntry(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The first 12 bytes of every node: attributes, entry count, siblings.
inline void PutNodeHead(unsigned char* page, uint16_t attr, int count, uint32_t left, uint32_t right) {
  PutU16(page, attr);
  PutU16(page + 2, static_cast<uint16_t>(count));
  PutU32(page + 4, left);
  PutU32(page + 8, right);
}

// The rest of a leaf's header: its free bytes and the bit fields of its
// entries.
inline void PutLeafLayout(unsigned char* page, int free_bytes, const LeafShape& shape) {
  PutU16(page + 12, static_cast<uint16_t>(free_bytes));
  PutU32(page + 14, shape.recno_bits >= 32 ? 0xFFFFFFFFu : ((uint32_t{1} << shape.recno_bits) - 1));
  page[18] = page[19] = static_cast<unsigned char>((1u << shape.count_bits) - 1);
  page[20] = static_cast<unsigned char>(shape.recno_bits);
  page[21] = page[22] = static_cast<unsigned char>(shape.count_bits);
  page[23] = static_cast<unsigned char>(shape.entry_bytes);
}

// Leaf entry `index`: its stored key bytes (without the `dup` leading and
// `trail` trailing ones) go just below *key_end, which moves down to them.
inline void PutLeafEntry(unsigned char* page, const LeafShape& shape, int index, std::string_view key,
                         uint32_t recno, int dup, int trail, int* key_end) {
  const int take = static_cast<int>(key.size()) - dup - trail;
  *key_end -= take;
  std::memcpy(page + *key_end, key.data() + dup, static_cast<size_t>(take));
  const uint64_t raw = uint64_t{recno} | (uint64_t(dup) << shape.recno_bits) |
                       (uint64_t(trail) << (shape.recno_bits + shape.count_bits));
  unsigned char* e = page + kLeafHeader + index * shape.entry_bytes;
  for (int b = 0; b < shape.entry_bytes; ++b) e[b] = static_cast<unsigned char>(b < 8 ? raw >> (8 * b) : 0);
}

// Interior entry `index`: the whole key, the record number and the child.
inline void PutInteriorEntry(unsigned char* page, int index, std::string_view key, uint32_t recno, uint32_t child) {
  const int key_length = static_cast<int>(key.size());
  unsigned char* e = page + kInteriorHeader + index * (key_length + 8);
  std::memcpy(e, key.data(), key.size());
  PutBe32(e + key_length, recno);
  PutBe32(e + key_length + 4, child);
}

// Bytes `count` entries take in a leaf (entry table and key data), or -1
// when they exceed the leaf.  The keys stand one after another in `keys`.
int LeafUsedBytes(int key_length, char fill, int count, const char* keys, const uint32_t* recnos);

// A whole leaf page; false (and the page untouched) when the entries do not
// fit.
bool EncodeLeafPage(int key_length, char fill, int count, const char* keys, const uint32_t* recnos, uint16_t attr,
                    uint32_t left, uint32_t right, unsigned char* page);

// Header of a tag (or of the directory) as written by this program.
void PutHeader(unsigned char* h, uint32_t root, int key_length, unsigned char options, bool descending,
               std::string_view key_expr, std::string_view for_expr);

}  // namespace cdx

// ---------------------------------------------------------------------------
// Nodes and the cache

struct CdxTag::Node {
  uint32_t offset = 0;
  uint16_t attr = 0;
  uint32_t left = cdx::kNone;
  uint32_t right = cdx::kNone;
  int key_length = 0;
  std::string keys;  // size() * key_length bytes, full keys
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> children;  // interior nodes only

  bool leaf() const { return attr & cdx::kAttrLeaf; }
  int size() const { return static_cast<int>(recnos.size()); }
  std::string_view key(int i) const {
    return std::string_view(keys).substr(static_cast<size_t>(i) * key_length, key_length);
  }
  void Insert(int i, std::string_view key, uint32_t recno, uint32_t child) {
    keys.insert(static_cast<size_t>(i) * key_length, key);
    recnos.insert(recnos.begin() + i, recno);
    if (!leaf()) children.insert(children.begin() + i, child);
  }
  void Erase(int i) {
    keys.erase(static_cast<size_t>(i) * key_length, key_length);
    recnos.erase(recnos.begin() + i);
    if (!leaf()) children.erase(children.begin() + i);
  }
  void SetEntry(int i, std::string_view key, uint32_t recno) {
    keys.replace(static_cast<size_t>(i) * key_length, key_length, key);
    recnos[i] = recno;
  }
  // Entries [from, to) of `other` appended.
  void Append(const Node& other, int from, int to) {
    keys.append(other.keys, static_cast<size_t>(from) * key_length, static_cast<size_t>(to - from) * key_length);
    recnos.insert(recnos.end(), other.recnos.begin() + from, other.recnos.begin() + to);
    if (!leaf()) children.insert(children.end(), other.children.begin() + from, other.children.begin() + to);
  }
  // First position whose entry is not before (key, recno); by prefix only
  // when prefix < key_length (recno then ignored).
  int LowerBound(std::string_view key, uint32_t recno, size_t prefix, bool by_entry) const {
    int lo = 0, hi = size();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = by_entry ? cdx::CompareEntry(this->key(mid), recnos[mid], key, recno)
                       : std::memcmp(this->key(mid).data(), key.data(), prefix);
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  // First position whose key prefix is after `prefix`.
  int UpperBound(std::string_view prefix) const {
    int lo = 0, hi = size();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (std::memcmp(key(mid).data(), prefix.data(), prefix.size()) <= 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
};

struct CdxTag::Path {
  std::vector<NodePtr> nodes;  // root first
  std::vector<int> index;      // entry taken in nodes[d]
};

struct CdxTag::Cache {
  std::unordered_map<uint32_t, NodePtr> nodes;
  size_t bytes = 0;  // roughly what `nodes` holds; emptied past kMaxCachedBytes
  void Add(uint32_t offset, NodePtr node) {
    bytes += node->keys.size() + node->recnos.size() * 8 + 64;
    if (bytes > cdx::kMaxCachedBytes) {
      nodes.clear();
      bytes = 0;
    }
    nodes[offset] = std::move(node);
  }
  // Nodes changed by the write in progress, and nodes it freed (with the
  // free list link each gets).
  std::unordered_map<uint32_t, std::shared_ptr<Node>> pending;
  std::unordered_map<uint32_t, uint32_t> freed;
};

}  // namespace zv::xbase
