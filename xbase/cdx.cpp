#include "xbase/cdx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "util/durable_file.h"

namespace zv::xbase {

namespace {

constexpr uint32_t kPage = 512;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kLeafHeader = 24;
constexpr int kLeafSpace = kPage - kLeafHeader;  // bytes for entries and key data
constexpr int kInteriorHeader = 12;
constexpr int kMaxDepth = 64;
constexpr size_t kMaxCachedBytes = size_t{64} << 20;  // decoded keys kept in memory
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// Layout of the one-tag files this program writes.
constexpr uint32_t kDirRoot = 1024;
constexpr uint32_t kTagHeader = 1536;
constexpr uint32_t kFirstNode = 2560;
constexpr int kTagNameLength = 10;
constexpr unsigned char kDirOptions = 0xE0;
constexpr unsigned char kTagOptions = 0x60;  // compact | compound
constexpr unsigned char kOptUnique = 0x01;
constexpr unsigned char kOptFor = 0x08;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutBe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

int InteriorCapacity(int key_length) { return (kPage - kInteriorHeader) / (key_length + 8); }

// Bit fields of a leaf entry: the record number, the count of leading bytes
// shared with the previous key, the count of trailing fill bytes dropped.
struct LeafShape {
  int entry_bytes;
  int recno_bits;
  int count_bits;  // the duplicate and the trailing count have the same width
};

LeafShape ShapeFor(int key_length, uint32_t max_recno) {
  const int count_bits = std::max(4, static_cast<int>(std::bit_width(static_cast<unsigned>(key_length))));
  const int recno_bits = max_recno ? static_cast<int>(std::bit_width(max_recno)) : 1;
  const int entry_bytes = std::max(3, (recno_bits + 2 * count_bits + 7) / 8);
  return {entry_bytes, std::min(32, entry_bytes * 8 - 2 * count_bits), count_bits};
}

int TrailCount(std::string_view key, char fill) {
  int t = 0;
  for (size_t i = key.size(); i > 0 && key[i - 1] == fill; --i) ++t;
  return t;
}

// How many leading bytes a leaf key may take from the key before it: not
// its own dropped trailing bytes, and not the ones the previous key dropped
// either.  (A reader rebuilding keys from stored bytes alone would see the
// latter as NULs; every key we write reads back from its stored bytes.)
int DupLimit(int key_length, int trail, int prev_trail) {
  return std::min(key_length - trail, key_length - prev_trail);
}

int DupCount(std::string_view prev, std::string_view key, int limit) {
  int d = 0;
  while (d < limit && prev[d] == key[d]) ++d;
  return d;
}

int CompareEntry(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The first 12 bytes of every node: attributes, entry count, siblings.
void PutNodeHead(unsigned char* page, uint16_t attr, int count, uint32_t left, uint32_t right) {
  PutU16(page, attr);
  PutU16(page + 2, static_cast<uint16_t>(count));
  PutU32(page + 4, left);
  PutU32(page + 8, right);
}

// The rest of a leaf's header: its free bytes and the bit fields of its
// entries.
void PutLeafLayout(unsigned char* page, int free_bytes, const LeafShape& shape) {
  PutU16(page + 12, static_cast<uint16_t>(free_bytes));
  PutU32(page + 14, shape.recno_bits >= 32 ? 0xFFFFFFFFu : ((uint32_t{1} << shape.recno_bits) - 1));
  page[18] = page[19] = static_cast<unsigned char>((1u << shape.count_bits) - 1);
  page[20] = static_cast<unsigned char>(shape.recno_bits);
  page[21] = page[22] = static_cast<unsigned char>(shape.count_bits);
  page[23] = static_cast<unsigned char>(shape.entry_bytes);
}

// Leaf entry `index`: its stored key bytes (without the `dup` leading and
// `trail` trailing ones) go just below *key_end, which moves down to them.
void PutLeafEntry(unsigned char* page, const LeafShape& shape, int index, std::string_view key, uint32_t recno,
                  int dup, int trail, int* key_end) {
  const int take = static_cast<int>(key.size()) - dup - trail;
  *key_end -= take;
  std::memcpy(page + *key_end, key.data() + dup, static_cast<size_t>(take));
  const uint64_t raw = uint64_t{recno} | (uint64_t(dup) << shape.recno_bits) |
                       (uint64_t(trail) << (shape.recno_bits + shape.count_bits));
  unsigned char* e = page + kLeafHeader + index * shape.entry_bytes;
  for (int b = 0; b < shape.entry_bytes; ++b) e[b] = static_cast<unsigned char>(b < 8 ? raw >> (8 * b) : 0);
}

// Interior entry `index`: the whole key, the record number and the child.
void PutInteriorEntry(unsigned char* page, int index, std::string_view key, uint32_t recno, uint32_t child) {
  const int key_length = static_cast<int>(key.size());
  unsigned char* e = page + kInteriorHeader + index * (key_length + 8);
  std::memcpy(e, key.data(), key.size());
  PutBe32(e + key_length, recno);
  PutBe32(e + key_length + 4, child);
}

// Bytes `count` entries take in a leaf (entry table and key data), or -1
// when they exceed the leaf.  The keys stand one after another in `keys`.
int LeafUsedBytes(int key_length, char fill, int count, const char* keys, const uint32_t* recnos) {
  uint32_t max_recno = 0;
  for (int i = 0; i < count; ++i) max_recno = std::max(max_recno, recnos[i]);
  const LeafShape shape = ShapeFor(key_length, max_recno);
  int used = count * shape.entry_bytes;
  std::string_view prev;
  int prev_trail = key_length;
  for (int i = 0; i < count && used <= kLeafSpace; ++i) {
    const std::string_view key(keys + static_cast<size_t>(i) * key_length, key_length);
    const int trail = TrailCount(key, fill);
    used += key_length - DupCount(prev, key, DupLimit(key_length, trail, prev_trail)) - trail;
    prev = key;
    prev_trail = trail;
  }
  return used <= kLeafSpace ? used : -1;
}

// A whole leaf page; false (and the page untouched) when the entries do not
// fit.
bool EncodeLeafPage(int key_length, char fill, int count, const char* keys, const uint32_t* recnos, uint16_t attr,
                    uint32_t left, uint32_t right, unsigned char* page) {
  const int used = LeafUsedBytes(key_length, fill, count, keys, recnos);
  if (used < 0) return false;
  uint32_t max_recno = 0;
  for (int i = 0; i < count; ++i) max_recno = std::max(max_recno, recnos[i]);
  const LeafShape shape = ShapeFor(key_length, max_recno);
  std::memset(page, 0, kPage);
  PutNodeHead(page, attr, count, left, right);
  PutLeafLayout(page, kLeafSpace - used, shape);
  int key_end = kPage;
  std::string_view prev;
  int prev_trail = key_length;
  for (int i = 0; i < count; ++i) {
    const std::string_view key(keys + static_cast<size_t>(i) * key_length, key_length);
    const int trail = TrailCount(key, fill);
    const int dup = DupCount(prev, key, DupLimit(key_length, trail, prev_trail));
    PutLeafEntry(page, shape, i, key, recnos[i], dup, trail, &key_end);
    prev = key;
    prev_trail = trail;
  }
  return true;
}

std::string TagNameFromPath(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return stem.substr(0, kTagNameLength);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Header of a tag (or of the directory) as written by this program.
void PutHeader(unsigned char* h, uint32_t root, int key_length, unsigned char options, bool descending,
               std::string_view key_expr, std::string_view for_expr) {
  std::memset(h, 0, 1024);
  PutU32(h, root);
  PutU32(h + 4, 0);
  PutBe32(h + 8, 0);
  PutU16(h + 12, static_cast<uint16_t>(key_length));
  h[14] = options;
  h[15] = 1;
  PutU16(h + 502, descending ? 1 : 0);
  const uint16_t key_pool = static_cast<uint16_t>(key_expr.size() + 1);
  PutU16(h + 504, key_pool);  // where the FOR text starts
  PutU16(h + 506, static_cast<uint16_t>(for_expr.size() + 1));
  PutU16(h + 508, 0);  // where the key text starts
  PutU16(h + 510, key_pool);
  std::memcpy(h + 512, key_expr.data(), key_expr.size());
  std::memcpy(h + 512 + key_pool, for_expr.data(), for_expr.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes and the cache

struct CdxTag::Node {
  uint32_t offset = 0;
  uint16_t attr = 0;
  uint32_t left = kNone;
  uint32_t right = kNone;
  int key_length = 0;
  std::string keys;  // size() * key_length bytes, full keys
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> children;  // interior nodes only

  bool leaf() const { return attr & kAttrLeaf; }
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
      int c = by_entry ? CompareEntry(this->key(mid), recnos[mid], key, recno)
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
    if (bytes > kMaxCachedBytes) {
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

CdxTag::CdxTag(CdxFile* file, CdxTagInfo info)
    : file_(file), info_(std::move(info)), cache_(std::make_unique<Cache>()) {}

CdxTag::~CdxTag() = default;

bool CdxTag::at_end() const {
  return info_.descending ? state_ == State::kBegin : state_ == State::kEnd;
}

void CdxTag::set_key_type(Type type) {
  if (KeyFill(type) != KeyFill(info_.key_type)) DropCache();
  info_.key_type = type;
}

std::string CdxTag::PadKey(std::string_view key) const {
  std::string k(key.substr(0, info_.key_length));
  k.resize(info_.key_length, fill());
  return k;
}

Status CdxTag::CorruptAt(uint32_t offset, const std::string& what) const {
  return Corrupt(file_->path_ + ": tag " + info_.name + ", node " + Hex(offset) + ": " + what);
}

void CdxTag::DropCache() {
  cache_->nodes.clear();
  cache_->bytes = 0;
  ++generation_;
}

Status CdxTag::LoadHeader() {
  unsigned char h[1024];
  if (uint64_t{info_.header_offset} + 1024 > file_->size_) {
    return Corrupt(file_->path_ + ": tag " + info_.name + ": header at " + Hex(info_.header_offset) +
                   " beyond the end of the file");
  }
  ZV_RETURN_IF_ERROR(file_->ReadAt(info_.header_offset, h, sizeof h));
  root_ = U32(h);
  free_ = U32(h + 4);
  counter_ = Be32(h + 8);
  info_.key_length = U16(h + 12);
  if (info_.key_length < 1 || info_.key_length > kMaxKeyLength) {
    return Corrupt(file_->path_ + ": tag " + info_.name + ": key length " + std::to_string(info_.key_length));
  }
  const unsigned char options = h[14];
  info_.unique = options & kOptUnique;
  info_.descending = U16(h + 502) != 0;
  auto pool_text = [&](uint16_t pos, uint16_t len) {
    if (pos >= 512 || len == 0) return std::string();
    len = static_cast<uint16_t>(std::min<int>(len, 512 - pos));
    const char* p = reinterpret_cast<const char*>(h + 512 + pos);
    return std::string(p, strnlen(p, len));
  };
  info_.key_expr = pool_text(U16(h + 508), U16(h + 510));
  info_.for_expr = pool_text(U16(h + 504), U16(h + 506));
  DropCache();
  return Status::Ok();
}

Status CdxTag::RereadHeader() {
  if (!file_->shared() || writing_) return Status::Ok();
  unsigned char h[12];
  ZV_RETURN_IF_ERROR(file_->ReadAt(info_.header_offset, h, sizeof h));
  const uint32_t root = U32(h), free = U32(h + 4), counter = Be32(h + 8);
  if (root != root_ || free != free_ || counter != counter_) {
    root_ = root;
    free_ = free;
    counter_ = counter;
    DropCache();
    ZV_RETURN_IF_ERROR(file_->RefreshSize());
  }
  return Status::Ok();
}

Status CdxTag::DecodeNode(const unsigned char* page, uint32_t offset, char fill, Node* node) const {
  const int kl = info_.key_length;
  node->offset = offset;
  node->attr = U16(page);
  node->left = U32(page + 4);
  node->right = U32(page + 8);
  node->key_length = kl;
  const int n = U16(page + 2);
  if (node->leaf()) {
    const int recno_bits = page[20], dup_bits = page[21], trail_bits = page[22], entry_bytes = page[23];
    if (entry_bytes < 1 || entry_bytes > 8 || recno_bits > 32 || dup_bits > 8 || trail_bits > 8 ||
        recno_bits + dup_bits + trail_bits > entry_bytes * 8) {
      return CorruptAt(offset, "leaf entry layout " + std::to_string(recno_bits) + "/" + std::to_string(dup_bits) +
                                   "/" + std::to_string(trail_bits) + " in " + std::to_string(entry_bytes) + " bytes");
    }
    const int table_end = kLeafHeader + n * entry_bytes;
    if (table_end > static_cast<int>(kPage)) return CorruptAt(offset, std::to_string(n) + " keys do not fit");
    node->keys.resize(static_cast<size_t>(n) * kl);
    node->recnos.resize(n);
    const uint64_t recno_mask = recno_bits == 64 ? ~uint64_t{0} : (uint64_t{1} << recno_bits) - 1;
    const uint64_t dup_mask = (uint64_t{1} << dup_bits) - 1, trail_mask = (uint64_t{1} << trail_bits) - 1;
    int pos = kPage;
    char* out = node->keys.data();
    for (int i = 0; i < n; ++i) {
      const unsigned char* e = page + kLeafHeader + i * entry_bytes;
      uint64_t raw = 0;
      for (int b = entry_bytes - 1; b >= 0; --b) raw = (raw << 8) | e[b];
      const uint32_t recno = static_cast<uint32_t>(raw & recno_mask);
      const int dup = static_cast<int>((raw >> recno_bits) & dup_mask);
      const int trail = static_cast<int>((raw >> (recno_bits + dup_bits)) & trail_mask);
      if (dup + trail > kl) return CorruptAt(offset, "key " + std::to_string(i) + " longer than the key length");
      if (i == 0 && dup != 0) return CorruptAt(offset, "first key shares bytes with nothing");
      const int take = kl - dup - trail;
      pos -= take;
      if (pos < table_end) return CorruptAt(offset, "key data overlaps the entry table");
      char* key = out + static_cast<size_t>(i) * kl;
      if (dup) std::memcpy(key, key - kl, dup);
      std::memcpy(key + dup, page + pos, take);
      std::memset(key + dup + take, fill, trail);
      node->recnos[i] = recno;
    }
    node->children.clear();
  } else {
    const int step = kl + 8;
    if (n == 0) return CorruptAt(offset, "interior node without keys");
    if (kInteriorHeader + n * step > static_cast<int>(kPage)) {
      return CorruptAt(offset, std::to_string(n) + " keys do not fit");
    }
    node->keys.resize(static_cast<size_t>(n) * kl);
    node->recnos.resize(n);
    node->children.resize(n);
    for (int i = 0; i < n; ++i) {
      const unsigned char* e = page + kInteriorHeader + i * step;
      std::memcpy(node->keys.data() + static_cast<size_t>(i) * kl, e, kl);
      node->recnos[i] = Be32(e + kl);
      node->children[i] = Be32(e + kl + 4);
    }
  }
  return Status::Ok();
}

Result<CdxTag::NodePtr> CdxTag::ReadNode(uint32_t offset) {
  if (auto it = cache_->pending.find(offset); it != cache_->pending.end()) return NodePtr(it->second);
  if (auto it = cache_->nodes.find(offset); it != cache_->nodes.end()) return it->second;
  if (offset % kPage != 0 || offset < 2 * kPage || uint64_t{offset} + kPage > file_->size_) {
    return CorruptAt(offset, "node pointer outside the file");
  }
  unsigned char page[kPage];
  ZV_RETURN_IF_ERROR(file_->ReadAt(offset, page, kPage));
  auto node = std::make_shared<Node>();
  ZV_RETURN_IF_ERROR(DecodeNode(page, offset, fill(), node.get()));
  cache_->Add(offset, node);
  return NodePtr(node);
}

void CdxTag::InferKeyType() {
  // Interior entries hold whole keys: the trailing bytes a leaf dropped show
  // the fill byte.  Decode a few leaves both ways and compare.
  auto root = ReadNode(root_);
  if (!root.ok()) return;
  NodePtr parent, node = *root;
  for (int depth = 0; !node->leaf() && depth < kMaxDepth; ++depth) {
    parent = node;
    auto child = ReadNode(node->children[0]);
    if (!child.ok()) return;
    node = *child;
  }
  if (!node->leaf()) return;
  if (parent) {
    for (int i = 0; i < parent->size() && i < 16; ++i) {
      const uint32_t offset = parent->children[i];
      if (offset % kPage != 0 || offset < 2 * kPage || uint64_t{offset} + kPage > file_->size_) return;
      unsigned char page[kPage];
      if (!file_->ReadAt(offset, page, kPage).ok()) return;
      Node blank, nul;
      if (!DecodeNode(page, offset, ' ', &blank).ok() || !DecodeNode(page, offset, '\0', &nul).ok()) return;
      if (!blank.leaf() || blank.size() == 0) continue;
      const bool blank_ok = blank.key(blank.size() - 1) == parent->key(i);
      const bool nul_ok = nul.key(nul.size() - 1) == parent->key(i);
      if (blank_ok != nul_ok) {
        set_key_type(blank_ok ? Type::kChar : Type::kNumeric);
        return;
      }
    }
  }
  // One leaf, or nothing decided: numeric and date keys are 8 bytes and begin
  // with the sign-and-exponent byte of a double, which text keys hardly do.
  if (info_.key_length != kNumericKeyLength || node->size() == 0) return;
  bool numeric = true;
  for (int i = 0; i < node->size() && numeric; ++i) {
    const unsigned char b = static_cast<unsigned char>(node->key(i)[0]);
    const bool negative = b >= 0x3B && b <= 0x40;
    const bool positive = b == 0x80 || (b >= 0xBC && b <= 0xC4);
    numeric = negative || positive;
  }
  if (numeric) set_key_type(Type::kNumeric);
}

// ---------------------------------------------------------------------------
// Positioning

void CdxTag::SetOn(const NodePtr& leaf, int pos) {
  leaf_ = leaf;
  pos_ = pos;
  leaf_generation_ = generation_;
  state_ = State::kOn;
  cur_key_.assign(leaf->key(pos));
  cur_recno_ = leaf->recnos[pos];
}

// The next non-empty leaf to the right (or left); nullptr at the end of the
// level.  Each step must move strictly forward in key order.
Result<CdxTag::NodePtr> CdxTag::Neighbor(const Node& from, bool right) {
  const Node* cur = &from;
  NodePtr hold;
  for (uint64_t steps = 0;; ++steps) {
    const uint32_t next = right ? cur->right : cur->left;
    if (next == kNone) return NodePtr();
    if (steps > file_->size_ / kPage) return CorruptAt(from.offset, "sibling chain loops");
    ZV_ASSIGN_OR_RETURN(hold, ReadNode(next));
    if (!hold->leaf()) return CorruptAt(next, "interior node in a leaf chain");
    if (hold->offset == from.offset) return CorruptAt(from.offset, "sibling chain loops");
    if (hold->size() > 0) return hold;
    cur = hold.get();
  }
}

Result<bool> CdxTag::Descend(bool leftmost) {
  ZV_ASSIGN_OR_RETURN(NodePtr node, ReadNode(root_));
  for (int depth = 0; !node->leaf(); ++depth) {
    if (depth >= kMaxDepth) return CorruptAt(root_, "tree deeper than " + std::to_string(kMaxDepth));
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[leftmost ? 0 : node->size() - 1]));
  }
  if (node->size() == 0) {
    ZV_ASSIGN_OR_RETURN(NodePtr next, Neighbor(*node, leftmost));
    if (!next) {
      state_ = info_.descending ? State::kBegin : State::kEnd;  // an empty tag: the end
      return false;
    }
    node = next;
  }
  SetOn(node, leftmost ? 0 : node->size() - 1);
  return true;
}

Result<bool> CdxTag::StoreFirst() { return Descend(true); }
Result<bool> CdxTag::StoreLast() { return Descend(false); }

Result<bool> CdxTag::LowerBound(std::string_view key, uint32_t recno, size_t prefix, bool by_entry) {
  ZV_ASSIGN_OR_RETURN(NodePtr node, ReadNode(root_));
  for (int depth = 0; !node->leaf(); ++depth) {
    if (depth >= kMaxDepth) return CorruptAt(root_, "tree deeper than " + std::to_string(kMaxDepth));
    int i = node->LowerBound(key, recno, prefix, by_entry);
    if (i == node->size()) i = node->size() - 1;
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[i]));
  }
  int pos = node->LowerBound(key, recno, prefix, by_entry);
  if (pos == node->size()) {
    ZV_ASSIGN_OR_RETURN(NodePtr next, Neighbor(*node, true));
    if (!next) {
      state_ = State::kEnd;
      return false;
    }
    if (node->size() > 0 && CompareEntry(next->key(0), next->recnos[0], node->key(node->size() - 1),
                                         node->recnos[node->size() - 1]) <= 0) {
      return CorruptAt(next->offset, "keys out of order along the leaf chain");
    }
    node = next;
    pos = 0;
  }
  SetOn(node, pos);
  return true;
}

Result<bool> CdxTag::LastNotAfter(std::string_view prefix) {
  ZV_ASSIGN_OR_RETURN(NodePtr node, ReadNode(root_));
  for (int depth = 0; !node->leaf(); ++depth) {
    if (depth >= kMaxDepth) return CorruptAt(root_, "tree deeper than " + std::to_string(kMaxDepth));
    int i = node->UpperBound(prefix);
    if (i == node->size()) i = node->size() - 1;
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[i]));
  }
  int pos = node->UpperBound(prefix);
  if (pos == 0) {
    ZV_ASSIGN_OR_RETURN(NodePtr prev, Neighbor(*node, false));
    if (!prev) {
      state_ = State::kBegin;
      return false;
    }
    node = prev;
    pos = node->size();
  }
  SetOn(node, pos - 1);
  return true;
}

// After the cached nodes went stale: finds the current entry again, or the
// place where it was.  Returns whether the position is on an entry at or
// after it.
Result<bool> CdxTag::Reposition() {
  const std::string key = cur_key_;
  const uint32_t recno = cur_recno_;
  ZV_ASSIGN_OR_RETURN(bool on, LowerBound(key, recno, key.size(), true));
  if (on && cur_key_ == key && cur_recno_ == recno) return true;
  // The entry went away; the position is on its successor (or the end).
  // Record that the current entry is not the old one: callers step from here.
  return on;
}

Result<bool> CdxTag::StoreNext() {
  switch (state_) {
    case State::kNone:
    case State::kBegin:
      return StoreFirst();
    case State::kEnd:
      return false;
    case State::kOn:
      break;
  }
  if (leaf_generation_ != generation_) {
    const std::string key = cur_key_;
    const uint32_t recno = cur_recno_;
    ZV_ASSIGN_OR_RETURN(bool on, Reposition());
    if (!on) return false;
    if (cur_key_ != key || cur_recno_ != recno) return true;  // already on the successor
  }
  if (pos_ + 1 < leaf_->size()) {
    SetOn(leaf_, pos_ + 1);
    return true;
  }
  // Crossing into the next leaf: another process may have changed the tree.
  const uint64_t before = generation_;
  ZV_RETURN_IF_ERROR(RereadHeader());
  if (before != generation_) {
    const std::string key = cur_key_;
    const uint32_t recno = cur_recno_;
    ZV_ASSIGN_OR_RETURN(bool on, Reposition());
    if (!on) return false;
    if (cur_key_ != key || cur_recno_ != recno) return true;
    if (pos_ + 1 < leaf_->size()) {
      SetOn(leaf_, pos_ + 1);
      return true;
    }
  }
  ZV_ASSIGN_OR_RETURN(NodePtr next, Neighbor(*leaf_, true));
  if (!next) {
    state_ = State::kEnd;
    return false;
  }
  if (CompareEntry(next->key(0), next->recnos[0], cur_key_, cur_recno_) <= 0) {
    return CorruptAt(next->offset, "keys out of order along the leaf chain");
  }
  SetOn(next, 0);
  return true;
}

Result<bool> CdxTag::StorePrev() {
  switch (state_) {
    case State::kNone:
    case State::kEnd:
      return StoreLast();
    case State::kBegin:
      return false;
    case State::kOn:
      break;
  }
  bool fresh = leaf_generation_ == generation_;
  if (fresh && pos_ == 0) {
    const uint64_t before = generation_;
    ZV_RETURN_IF_ERROR(RereadHeader());
    fresh = before == generation_;
  }
  if (!fresh) {
    // Back on the entry or its successor; the entry before either is the answer.
    ZV_ASSIGN_OR_RETURN(bool on, Reposition());
    if (!on) return StoreLast();
  }
  if (pos_ > 0) {
    SetOn(leaf_, pos_ - 1);
    return true;
  }
  ZV_ASSIGN_OR_RETURN(NodePtr prev, Neighbor(*leaf_, false));
  if (!prev) {
    state_ = State::kBegin;
    return false;
  }
  const int last = prev->size() - 1;
  if (CompareEntry(prev->key(last), prev->recnos[last], cur_key_, cur_recno_) >= 0) {
    return CorruptAt(prev->offset, "keys out of order along the leaf chain");
  }
  SetOn(prev, last);
  return true;
}

Result<bool> CdxTag::First() {
  ZV_RETURN_IF_ERROR(RereadHeader());
  return info_.descending ? StoreLast() : StoreFirst();
}

Result<bool> CdxTag::Last() {
  ZV_RETURN_IF_ERROR(RereadHeader());
  return info_.descending ? StoreFirst() : StoreLast();
}

Result<bool> CdxTag::Next() { return info_.descending ? StorePrev() : StoreNext(); }
Result<bool> CdxTag::Prev() { return info_.descending ? StoreNext() : StorePrev(); }

Result<bool> CdxTag::Seek(std::string_view key, Match match, bool soft) {
  ZV_RETURN_IF_ERROR(RereadHeader());
  const std::string target = match == Match::kExact ? PadKey(key) : std::string(key.substr(0, info_.key_length));
  if (target.empty()) return First();
  const State miss = info_.descending ? State::kBegin : State::kEnd;
  bool on;
  if (!info_.descending) {
    ZV_ASSIGN_OR_RETURN(on, LowerBound(target, 0, target.size(), false));
  } else {
    ZV_ASSIGN_OR_RETURN(on, LastNotAfter(target));
  }
  if (on && std::memcmp(cur_key_.data(), target.data(), target.size()) == 0) return true;
  if (!soft) state_ = miss;
  return false;
}

Result<bool> CdxTag::SeekEntry(std::string_view key, uint32_t recno) {
  ZV_RETURN_IF_ERROR(RereadHeader());
  const std::string k = PadKey(key);
  ZV_ASSIGN_OR_RETURN(bool on, LowerBound(k, recno, k.size(), true));
  if (on && cur_key_ == k && cur_recno_ == recno) return true;
  state_ = info_.descending ? State::kBegin : State::kEnd;
  return false;
}

Result<bool> CdxTag::SeekNear(std::string_view key, uint32_t recno) {
  ZV_RETURN_IF_ERROR(RereadHeader());
  const std::string k = PadKey(key);
  ZV_ASSIGN_OR_RETURN(bool on, LowerBound(k, recno, k.size(), true));
  if (on && cur_key_ == k && cur_recno_ == recno) return true;
  // Ascending: already on the successor, or at the end.  Descending walks
  // storage order backwards, so the entry that follows is the one before.
  if (info_.descending) ZV_RETURN_IF_ERROR(StorePrev().status());
  return false;
}

// ---------------------------------------------------------------------------
// Writing

bool CdxTag::Fits(const Node& node) const {
  if (!node.leaf()) return node.size() <= InteriorCapacity(info_.key_length);
  return LeafUsedBytes(info_.key_length, fill(), node.size(), node.keys.data(), node.recnos.data()) >= 0;
}

int CdxTag::UsedBytes(const Node& node) const {
  if (!node.leaf()) return node.size() * (info_.key_length + 8);
  return LeafUsedBytes(info_.key_length, fill(), node.size(), node.keys.data(), node.recnos.data());
}

void CdxTag::EncodeNode(const Node& node, unsigned char* page) const {
  if (node.leaf()) {
    EncodeLeafPage(info_.key_length, fill(), node.size(), node.keys.data(), node.recnos.data(), node.attr, node.left,
                   node.right, page);
    return;
  }
  std::memset(page, 0, kPage);
  PutNodeHead(page, node.attr, node.size(), node.left, node.right);
  for (int i = 0; i < node.size(); ++i) PutInteriorEntry(page, i, node.key(i), node.recnos[i], node.children[i]);
}

Status CdxTag::BeginWrite() {
  if (!file_->writable()) return Unsupported(file_->path_ + ": index opened read-only");
  ZV_RETURN_IF_ERROR(RereadHeader());
  ZV_RETURN_IF_ERROR(file_->RefreshSize());
  cache_->pending.clear();
  cache_->freed.clear();
  writing_ = true;
  return Status::Ok();
}

void CdxTag::AbortWrite() {
  cache_->pending.clear();
  cache_->freed.clear();
  writing_ = false;
  DropCache();
  // The header fields in memory may have moved: take them from the file.
  unsigned char h[12];
  if (file_->ReadAt(info_.header_offset, h, sizeof h).ok()) {
    root_ = U32(h);
    free_ = U32(h + 4);
    counter_ = Be32(h + 8);
  } else {
    root_ = kNone;
  }
}

Status CdxTag::CommitWrite() {
  writing_ = false;
  unsigned char page[kPage];
  Status status;
  for (auto& [offset, node] : cache_->pending) {
    EncodeNode(*node, page);
    status = file_->WriteAt(offset, page, kPage);
    if (!status.ok()) break;
  }
  for (auto [offset, next] : cache_->freed) {
    if (!status.ok()) break;
    std::memset(page, 0, kPage);
    PutU32(page + 4, next);
    PutU32(page + 8, kNone);
    status = file_->WriteAt(offset, page, kPage);
  }
  if (status.ok()) {
    unsigned char h[12];
    PutU32(h, root_);
    PutU32(h + 4, free_);
    PutBe32(h + 8, counter_ + 1);
    status = file_->WriteAt(info_.header_offset, h, sizeof h);
  }
  if (!status.ok()) {
    writing_ = true;
    AbortWrite();
    return status;
  }
  ++counter_;
  for (auto& [offset, node] : cache_->pending) cache_->Add(offset, node);
  for (auto& [offset, next] : cache_->freed) cache_->nodes.erase(offset);
  cache_->pending.clear();
  cache_->freed.clear();
  ++generation_;  // positions step through fresh nodes
  return Status::Ok();
}

void CdxTag::Stage(const std::shared_ptr<Node>& node) {
  cache_->freed.erase(node->offset);
  cache_->pending[node->offset] = node;
}

Result<uint32_t> CdxTag::AllocNode() {
  const uint32_t head = free_;
  if (head != 0 && head != kNone) {
    if (auto it = cache_->freed.find(head); it != cache_->freed.end()) {
      free_ = it->second;
      cache_->freed.erase(it);
      return head;
    }
    if (head % kPage == 0 && head >= kFirstNode && uint64_t{head} + kPage <= file_->size_) {
      unsigned char link[12];
      ZV_RETURN_IF_ERROR(file_->ReadAt(head, link, sizeof link));
      if (U32(link) == 0 && U32(link + 8) == kNone) {
        free_ = U32(link + 4);
        cache_->nodes.erase(head);
        return head;
      }
    }
    free_ = 0;  // a broken list is dropped; its nodes are lost, not reused
  }
  uint64_t offset = (file_->size_ + kPage - 1) / kPage * kPage;
  if (offset + kPage > 0xFFFFFFFFu) return Unsupported(file_->path_ + ": index file full");
  file_->size_ = offset + kPage;
  return static_cast<uint32_t>(offset);
}

void CdxTag::FreeNode(uint32_t offset) {
  cache_->pending.erase(offset);
  cache_->nodes.erase(offset);
  cache_->freed[offset] = free_;
  free_ = offset;
}

Status CdxTag::SetSibling(uint32_t offset, bool left, uint32_t value) {
  ZV_ASSIGN_OR_RETURN(NodePtr node, ReadNode(offset));
  auto copy = std::make_shared<Node>(*node);
  (left ? copy->left : copy->right) = value;
  Stage(copy);
  return Status::Ok();
}

Result<CdxTag::Path> CdxTag::FindPath(std::string_view key, uint32_t recno) {
  Path path;
  ZV_ASSIGN_OR_RETURN(NodePtr node, ReadNode(root_));
  for (;;) {
    for (const NodePtr& up : path.nodes) {
      if (up->offset == node->offset) return CorruptAt(node->offset, "node is its own descendant");
    }
    if (path.nodes.size() >= static_cast<size_t>(kMaxDepth)) {
      return CorruptAt(root_, "tree deeper than " + std::to_string(kMaxDepth));
    }
    path.nodes.push_back(node);
    if (node->leaf()) {
      path.index.push_back(node->LowerBound(key, recno, key.size(), true));
      return path;
    }
    int i = node->LowerBound(key, recno, key.size(), true);
    if (i == node->size()) i = node->size() - 1;
    path.index.push_back(i);
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[i]));
  }
}

// `node` (a changed copy of path.nodes[depth]) goes back into the tree:
// written as it is, split, merged with a sibling or removed, and the parent
// entry that names it kept equal to its last entry.
Status CdxTag::Store(Path& path, int depth, std::shared_ptr<Node> node) {
  if (depth == 0) {
    if (node->size() == 0 && !node->leaf()) {
      node->attr = kAttrRoot | kAttrLeaf;  // the tree is empty again
      node->children.clear();
    }
    if (!Fits(*node)) return Split(path, depth, std::move(node));
    // A root with a single child hands the root over to it.
    for (int guard = 0; !node->leaf() && node->size() == 1; ++guard) {
      if (guard >= kMaxDepth || node->children[0] == node->offset) {
        return CorruptAt(node->offset, "root chain loops");
      }
      ZV_ASSIGN_OR_RETURN(NodePtr child, ReadNode(node->children[0]));
      auto root = std::make_shared<Node>(*child);
      root->attr |= kAttrRoot;
      root->left = root->right = kNone;
      FreeNode(node->offset);
      node = root;
    }
    node->attr |= kAttrRoot;
    Stage(node);
    root_ = node->offset;
    path.nodes[0] = node;
    return Status::Ok();
  }
  if (node->size() == 0) return RemoveEmpty(path, depth, *node);
  if (!Fits(*node)) return Split(path, depth, std::move(node));
  Stage(node);
  path.nodes[depth] = node;
  ZV_ASSIGN_OR_RETURN(bool merged, TryMerge(path, depth));
  if (merged) return Status::Ok();
  const NodePtr& parent = path.nodes[depth - 1];
  const int idx = path.index[depth - 1];
  const int last = node->size() - 1;
  if (parent->key(idx) == node->key(last) && parent->recnos[idx] == node->recnos[last]) return Status::Ok();
  auto changed = std::make_shared<Node>(*parent);
  changed->SetEntry(idx, node->key(last), node->recnos[last]);
  return Store(path, depth - 1, changed);
}

Status CdxTag::Split(Path& path, int depth, std::shared_ptr<Node> node) {
  const int n = node->size();
  auto part_of = [&](int from, int to) {
    auto part = std::make_shared<Node>();
    part->attr = static_cast<uint16_t>(node->attr & ~kAttrRoot);
    part->key_length = node->key_length;
    part->Append(*node, from, to);
    return part;
  };
  int cut = n / 2;
  if (node->leaf()) {
    // Prefer the middle; otherwise any cut where both halves fit.
    auto fits = [&](int c) { return c > 0 && c < n && Fits(*part_of(0, c)) && Fits(*part_of(c, n)); };
    if (!fits(cut)) {
      cut = -1;
      for (int d = 1; d < n && cut < 0; ++d) {
        if (fits(n / 2 - d)) cut = n / 2 - d;
        else if (fits(n / 2 + d)) cut = n / 2 + d;
      }
      if (cut < 0) return CorruptAt(node->offset, "entries cannot be split into two nodes");
    }
  }
  auto left_half = part_of(0, cut);
  auto right_half = part_of(cut, n);
  ZV_ASSIGN_OR_RETURN(uint32_t right_offset, AllocNode());
  left_half->offset = node->offset;
  right_half->offset = right_offset;
  left_half->left = node->left;
  left_half->right = right_offset;
  right_half->left = left_half->offset;
  right_half->right = node->right;
  if (node->right != kNone) ZV_RETURN_IF_ERROR(SetSibling(node->right, true, right_offset));
  Stage(left_half);
  Stage(right_half);
  if (depth == 0) {
    ZV_ASSIGN_OR_RETURN(uint32_t root_offset, AllocNode());
    auto root = std::make_shared<Node>();
    root->offset = root_offset;
    root->attr = kAttrRoot;
    root->key_length = node->key_length;
    root->Insert(0, left_half->key(left_half->size() - 1), left_half->recnos.back(), left_half->offset);
    root->Insert(1, right_half->key(right_half->size() - 1), right_half->recnos.back(), right_half->offset);
    Stage(root);
    root_ = root_offset;
    path.nodes[0] = root;
    return Status::Ok();
  }
  auto parent = std::make_shared<Node>(*path.nodes[depth - 1]);
  const int idx = path.index[depth - 1];
  parent->SetEntry(idx, left_half->key(left_half->size() - 1), left_half->recnos.back());
  parent->Insert(idx + 1, right_half->key(right_half->size() - 1), right_half->recnos.back(), right_half->offset);
  path.nodes[depth] = left_half;
  return Store(path, depth - 1, parent);
}

Status CdxTag::RemoveEmpty(Path& path, int depth, const Node& node) {
  if (node.left != kNone) ZV_RETURN_IF_ERROR(SetSibling(node.left, false, node.right));
  if (node.right != kNone) ZV_RETURN_IF_ERROR(SetSibling(node.right, true, node.left));
  FreeNode(node.offset);
  auto changed = std::make_shared<Node>(*path.nodes[depth - 1]);
  changed->Erase(path.index[depth - 1]);
  return Store(path, depth - 1, changed);
}

// A node less than half full joins a sibling of the same parent when the
// two fit into one node; true when it did (the parent is stored then).
Result<bool> CdxTag::TryMerge(Path& path, int depth) {
  if (depth == 0) return false;
  const NodePtr node = path.nodes[depth];
  const int capacity = node->leaf() ? kLeafSpace : InteriorCapacity(info_.key_length) * (info_.key_length + 8);
  if (UsedBytes(*node) * 2 >= capacity) return false;
  const NodePtr parent = path.nodes[depth - 1];
  const int idx = path.index[depth - 1];
  for (int side : {idx + 1, idx - 1}) {
    if (side < 0 || side >= parent->size()) continue;
    ZV_ASSIGN_OR_RETURN(NodePtr sibling, ReadNode(parent->children[side]));
    if (sibling->leaf() != node->leaf() || sibling->offset == node->offset) {
      return CorruptAt(sibling->offset, "sibling on another level");
    }
    const Node& left = side > idx ? *node : *sibling;
    const Node& right = side > idx ? *sibling : *node;
    auto merged = std::make_shared<Node>();
    merged->offset = left.offset;
    merged->attr = static_cast<uint16_t>(left.attr & ~kAttrRoot);
    merged->key_length = left.key_length;
    merged->left = left.left;
    merged->right = right.right;
    merged->Append(left, 0, left.size());
    merged->Append(right, 0, right.size());
    if (!Fits(*merged)) continue;
    if (right.right != kNone) ZV_RETURN_IF_ERROR(SetSibling(right.right, true, left.offset));
    FreeNode(right.offset);
    Stage(merged);
    const int left_idx = std::min(idx, side);
    auto changed = std::make_shared<Node>(*parent);
    changed->SetEntry(left_idx, merged->key(merged->size() - 1), merged->recnos.back());
    changed->Erase(left_idx + 1);
    ZV_RETURN_IF_ERROR(Store(path, depth - 1, changed));
    return true;
  }
  return false;
}

Result<bool> CdxTag::Insert(std::string_view key_in, uint32_t recno) {
  const std::string key = PadKey(key_in);
  ZV_RETURN_IF_ERROR(BeginWrite());
  auto done = [&](Result<bool> r) -> Result<bool> {
    if (!r.ok() || !*r) {
      if (!r.ok()) AbortWrite();
      else writing_ = false;
      return r;
    }
    ZV_RETURN_IF_ERROR(CommitWrite());
    return true;
  };
  auto path = FindPath(key, recno);
  if (!path.ok()) return done(path.status());
  const NodePtr leaf = path->nodes.back();
  const int pos = path->index.back();
  if (pos < leaf->size() && leaf->key(pos) == key && leaf->recnos[pos] == recno) return done(false);
  if (info_.unique) {
    // Equal keys are adjacent: the entry before the insertion point, or the
    // first entry from it on, would hold the key.
    const std::string saved_key = cur_key_;
    const uint32_t saved_recno = cur_recno_;
    const State saved_state = state_;
    auto found = LowerBound(key, 0, key.size(), false);
    const bool exists = found.ok() && *found && cur_key_ == key;
    cur_key_ = saved_key;
    cur_recno_ = saved_recno;
    state_ = saved_state;
    leaf_generation_ = 0;
    if (!found.ok()) return done(found.status());
    if (exists) return done(false);
  }
  auto copy = std::make_shared<Node>(*leaf);
  copy->Insert(pos, key, recno, 0);
  Status s = Store(*path, static_cast<int>(path->nodes.size()) - 1, copy);
  if (!s.ok()) return done(s);
  return done(true);
}

Status CdxTag::Remove(std::string_view key_in, uint32_t recno) {
  const std::string key = PadKey(key_in);
  ZV_RETURN_IF_ERROR(BeginWrite());
  auto path = FindPath(key, recno);
  if (!path.ok()) {
    AbortWrite();
    return path.status();
  }
  const NodePtr leaf = path->nodes.back();
  const int pos = path->index.back();
  if (pos >= leaf->size() || leaf->key(pos) != key || leaf->recnos[pos] != recno) {
    writing_ = false;
    return NotFound(file_->path_ + ": tag " + info_.name + " has no entry for record " + std::to_string(recno));
  }
  auto copy = std::make_shared<Node>(*leaf);
  copy->Erase(pos);
  Status s = Store(*path, static_cast<int>(path->nodes.size()) - 1, copy);
  if (!s.ok()) {
    AbortWrite();
    return s;
  }
  return CommitWrite();
}

// ---------------------------------------------------------------------------
// Verification

Status CdxTag::Verify() {
  ZV_RETURN_IF_ERROR(RereadHeader());
  std::vector<std::vector<NodePtr>> levels;
  std::unordered_set<uint32_t> seen;
  std::string last_key;
  uint32_t last_recno = 0;
  bool have_last = false;
  // Depth-first, left to right: every level's nodes come out in key order.
  struct Frame {
    NodePtr node;
    int depth;
  };
  std::vector<Frame> stack;
  ZV_ASSIGN_OR_RETURN(NodePtr root, ReadNode(root_));
  if (!(root->attr & kAttrRoot)) return CorruptAt(root->offset, "root node without the root mark");
  stack.push_back({root, 0});
  int leaf_depth = -1;
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    const Node& node = *frame.node;
    if (!seen.insert(node.offset).second) return CorruptAt(node.offset, "node reached twice");
    if (frame.depth > 0 && (node.attr & kAttrRoot)) return CorruptAt(node.offset, "root mark below the root");
    if (static_cast<int>(levels.size()) <= frame.depth) levels.resize(frame.depth + 1);
    levels[frame.depth].push_back(frame.node);
    if (node.leaf()) {
      if (leaf_depth < 0) leaf_depth = frame.depth;
      if (leaf_depth != frame.depth) return CorruptAt(node.offset, "leaves at different depths");
      if (node.size() == 0 && frame.depth > 0) return CorruptAt(node.offset, "empty leaf");
      for (int i = 0; i < node.size(); ++i) {
        if (have_last && CompareEntry(last_key, last_recno, node.key(i), node.recnos[i]) >= 0) {
          return CorruptAt(node.offset, "keys out of order at key " + std::to_string(i));
        }
        last_key.assign(node.key(i));
        last_recno = node.recnos[i];
        have_last = true;
      }
      continue;
    }
    if (frame.depth + 1 >= kMaxDepth) return CorruptAt(node.offset, "tree too deep");
    for (int i = node.size() - 1; i >= 0; --i) {
      ZV_ASSIGN_OR_RETURN(NodePtr child, ReadNode(node.children[i]));
      if (child->size() == 0) return CorruptAt(child->offset, "empty node below an interior node");
      const int last = child->size() - 1;
      if (child->key(last) != node.key(i) || child->recnos[last] != node.recnos[i]) {
        return CorruptAt(node.offset, "entry " + std::to_string(i) + " differs from the last entry of its child");
      }
      stack.push_back({child, frame.depth + 1});
    }
  }
  for (const auto& level : levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      const uint32_t left = i ? level[i - 1]->offset : kNone;
      const uint32_t right = i + 1 < level.size() ? level[i + 1]->offset : kNone;
      if (level[i]->left != left || level[i]->right != right) {
        return CorruptAt(level[i]->offset, "sibling pointers do not match the tree");
      }
    }
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// The file

CdxFile::~CdxFile() = default;

Status CdxFile::ReadAt(uint64_t offset, void* buf, size_t size) const {
  size_t got = 0;
  Status s = file_.ReadAt(offset, size, static_cast<char*>(buf), &got);
  if (!s.ok()) return IoError(s.message() + " (at " + Hex(offset) + ")");
  if (got != size) return Corrupt(path_ + ": file ends at " + Hex(offset + got) + " inside a node");
  return Status::Ok();
}

Status CdxFile::WriteAt(uint64_t offset, const void* buf, size_t size) {
  Status s = file_.WriteAt(offset, std::string_view(static_cast<const char*>(buf), size));
  if (!s.ok()) return Status(s.code(), s.message() + " (at " + Hex(offset) + ")");
  return Status::Ok();
}

Status CdxFile::RefreshSize() {
  ZV_ASSIGN_OR_RETURN(size_, file_.Size());
  return Status::Ok();
}

Result<std::unique_ptr<CdxFile>> CdxFile::Open(const std::string& path, CdxOpenOptions options) {
  Result<OsFile> file = OsFile::Open(path, options.writable);
  if (!file.ok()) {
    if (file.status().code() == Code::kNotFound) return NotFound(path + ": index file missing");
    return file.status();
  }
  return FromFile(std::move(*file), path, options);
}

Result<std::unique_ptr<CdxFile>> CdxFile::OpenFd(int fd, std::string name, CdxOpenOptions options) {
  OsFile file = OsFile::Adopt(fd, name);
  return FromFile(std::move(file), std::move(name), options);
}

Result<std::unique_ptr<CdxFile>> CdxFile::FromFile(OsFile os_file, std::string name, CdxOpenOptions options) {
  std::unique_ptr<CdxFile> file(new CdxFile(std::move(os_file), std::move(name), options));
  ZV_RETURN_IF_ERROR(file->RefreshSize());
  if (file->size_ < 3 * kPage) return Corrupt(file->path_ + ": too short for an index file");
  ZV_RETURN_IF_ERROR(file->LoadDirectory());
  return file;
}

Status CdxFile::LoadDirectory() {
  CdxTagInfo dir_info;
  dir_info.name = "(directory)";
  CdxTag dir(this, dir_info);
  ZV_RETURN_IF_ERROR(dir.LoadHeader());
  std::vector<std::pair<std::string, uint32_t>> entries;
  ZV_ASSIGN_OR_RETURN(bool on, dir.StoreFirst());
  while (on) {
    std::string name = dir.key();
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    entries.emplace_back(std::move(name), dir.recno());
    if (entries.size() > size_ / kPage) return Corrupt(path_ + ": tag directory lists more tags than fit");
    ZV_ASSIGN_OR_RETURN(on, dir.StoreNext());
  }
  for (auto& [name, offset] : entries) {
    CdxTagInfo info;
    info.name = name;
    info.header_offset = offset;
    std::unique_ptr<CdxTag> tag(new CdxTag(this, info));
    ZV_RETURN_IF_ERROR(tag->LoadHeader());
    tag->InferKeyType();
    tags_.push_back(std::move(tag));
  }
  return Status::Ok();
}

Result<CdxTag*> CdxFile::FindTag(std::string_view name) {
  for (auto& tag : tags_) {
    if (EqualsIgnoreCase(tag->info().name, name)) return tag.get();
  }
  return NotFound(path_ + ": no tag " + std::string(name));
}

Status CdxFile::LockStatus(Status s) const {
  if (s.code() == Code::kLocked) return Locked(path_ + ": index locked by another process");
  return s;
}

Status CdxFile::TryLock() {
  if (!writable()) return Unsupported(path_ + ": index opened read-only");
  return LockStatus(file_.TryLock(kLockOffset, 1, OsFile::LockKind::kWrite));
}

Status CdxFile::Lock() {
  if (!writable()) return Unsupported(path_ + ": index opened read-only");
  return LockStatus(file_.Lock(kLockOffset, 1, OsFile::LockKind::kWrite));
}

void CdxFile::Unlock() { file_.Unlock(kLockOffset, 1).IgnoreError(); }

// ---------------------------------------------------------------------------
// Building

CdxBuilder::CdxBuilder(std::string path, CdxCreateOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}

CdxBuilder::~CdxBuilder() = default;

Result<std::unique_ptr<CdxBuilder>> CdxBuilder::Start(const std::string& path, CdxCreateOptions options) {
  if (options.tag_name.empty()) options.tag_name = TagNameFromPath(path);
  if (options.tag_name.empty() || options.tag_name.size() > kTagNameLength ||
      options.tag_name.find('\0') != std::string::npos) {
    return BadInput(path + ": tag name \"" + options.tag_name + "\" is not 1 to 10 characters");
  }
  const bool numeric = options.key_type == Type::kNumeric || options.key_type == Type::kDate;
  if (options.key_length < 1 || options.key_length > kMaxKeyLength ||
      (numeric && options.key_length != kNumericKeyLength)) {
    return BadInput(path + ": key length " + std::to_string(options.key_length) + " not possible");
  }
  if (options.key_expr.size() + options.for_expr.size() + 2 > 512) {
    return BadInput(path + ": key and FOR expressions longer than 510 characters");
  }
  return std::unique_ptr<CdxBuilder>(new CdxBuilder(path, std::move(options)));
}

void CdxBuilder::Count() {
  ++counted_;
  if (counted_ % 100 == 0 && options_.progress) options_.progress(counted_);
}

Status CdxBuilder::Add(std::string_view key, uint32_t recno) {
  const size_t kl = static_cast<size_t>(options_.key_length);
  if (items_.size() >= 0x7FFFFFFFu) return Unsupported(path_ + ": too many keys");
  char padded[kMaxKeyLength];
  const char* k = key.data();
  if (key.size() < kl) {
    std::memcpy(padded, key.data(), key.size());
    std::memset(padded + key.size(), KeyFill(options_.key_type), kl - key.size());
    k = padded;
  }
  if (items_.empty() && options_.expected_keys) {
    items_.reserve(options_.expected_keys);
    if (kl > 8) tails_.reserve(options_.expected_keys * (kl - 8));
  }
  Item item{{0, 0, 0, 0, 0, 0, 0, 0}, recno, static_cast<uint32_t>(items_.size())};
  std::memcpy(item.head, k, std::min<size_t>(kl, 8));
  if (!items_.empty() && recno < items_.back().recno) recnos_ascending_ = false;
  items_.push_back(item);
  if (kl > 8) tails_.append(k + 8, kl - 8);
  Count();
  return Status::Ok();
}

void CdxBuilder::Skip() { Count(); }

namespace {

// Stable sort by the 64-bit head, a byte at a time from the lowest; bytes
// that are the same in every item cost no pass.
template <typename Item>
void RadixSortByHead(std::vector<Item>& items) {
  std::vector<std::array<size_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (const Item& it : items) {
    for (int d = 0; d < 8; ++d) ++counts[d][it.head[7 - d]];
  }
  std::vector<Item> other;
  for (int d = 0; d < 8; ++d) {
    auto& c = counts[d];
    if (std::find(c.begin(), c.end(), items.size()) != c.end()) continue;  // one value only
    size_t at = 0;
    for (size_t& v : c) {
      const size_t n = v;
      v = at;
      at += n;
    }
    other.resize(items.size());
    for (const Item& it : items) other[c[it.head[7 - d]]++] = it;
    items.swap(other);
  }
}

}  // namespace

Status CdxBuilder::Finish() {
  if (finished_) return Status::Ok();
  finished_ = true;
  const int kl = options_.key_length;
  const size_t tail = kl > 8 ? static_cast<size_t>(kl - 8) : 0;

  // Sort by (key, recno).  Records usually arrive in record order: then a
  // stable radix sort by the first eight bytes leaves equal heads in record
  // order, and only runs of equal heads of longer keys need comparing.
  auto tail_of = [&](const Item& it) { return std::string_view(tails_).substr(it.index * tail, tail); };
  auto less = [&](const Item& a, const Item& b) {
    int c = std::memcmp(a.head, b.head, 8);
    if (c == 0 && tail) c = tail_of(a).compare(tail_of(b));
    return c != 0 ? c < 0 : a.recno < b.recno;
  };
  if (!std::is_sorted(items_.begin(), items_.end(), less)) {
    if (!recnos_ascending_) {
      std::sort(items_.begin(), items_.end(), less);
    } else {
      RadixSortByHead(items_);
      if (tail) {
        for (size_t i = 0; i < items_.size();) {
          size_t j = i + 1;
          while (j < items_.size() && std::memcmp(items_[j].head, items_[i].head, 8) == 0) ++j;
          if (j - i > 1) std::stable_sort(items_.begin() + i, items_.begin() + j, less);
          i = j;
        }
      }
    }
  }

  // A later record of a UNIQUE key, or the same entry twice, goes.
  auto same_key = [&](const Item& a, const Item& b) {
    return std::memcmp(a.head, b.head, 8) == 0 && (!tail || tail_of(a) == tail_of(b));
  };
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (kept > 0 && same_key(items_[kept - 1], items_[i]) &&
        (options_.unique || items_[kept - 1].recno == items_[i].recno)) {
      continue;
    }
    items_[kept++] = items_[i];
  }
  items_.resize(kept);
  if (kept == 0) return Write(nullptr, 0, nullptr, 0, 0);
  if (!tail) {
    // Keys of up to 8 bytes are whole in the items.
    return Write(reinterpret_cast<const char*>(items_.data()->head), sizeof(Item), &items_.data()->recno,
                 sizeof(Item) / sizeof(uint32_t), kept);
  }
  // Longer keys are put together in order once: every pass below reads them
  // in sequence.
  std::string keys(kept * kl, '\0');
  std::vector<uint32_t> recnos(kept);
  for (size_t i = 0; i < kept; ++i) {
    char* k = keys.data() + i * kl;
    std::memcpy(k, items_[i].head, 8);
    std::memcpy(k + 8, tails_.data() + items_[i].index * tail, tail);
    recnos[i] = items_[i].recno;
  }
  items_ = std::vector<Item>();
  tails_ = std::string();
  return Write(keys.data(), kl, recnos.data(), 1, kept);
}

Status CdxBuilder::Write(const char* keys, size_t key_stride, const uint32_t* recno_base, size_t recno_stride,
                         size_t entries) {
  const int kl = options_.key_length;
  const char fill = KeyFill(options_.key_type);
  auto key_at = [&](size_t i) { return std::string_view(keys + i * key_stride, kl); };
  struct Recnos {
    const uint32_t* base;
    size_t stride;
    uint32_t operator[](size_t i) const { return base[i * stride]; }
  } recnos{recno_base, recno_stride};
  // Trailing fill and bytes shared with the previous key, once per entry.
  std::vector<uint8_t> trails(entries), dups(entries);
  for (size_t i = 0; i < entries; ++i) {
    trails[i] = static_cast<uint8_t>(TrailCount(key_at(i), fill));
    dups[i] = i == 0 ? 0
                     : static_cast<uint8_t>(
                           DupCount(key_at(i - 1), key_at(i), DupLimit(kl, trails[i], trails[i - 1])));
  }

  // Leaves: as many entries as fit, left to right.
  struct Leaf {
    size_t from, to;
    int used;
    uint32_t max_recno;
  };
  std::vector<Leaf> leaves;
  for (size_t from = 0; from < entries || leaves.empty();) {
    size_t to = from;
    uint32_t max_recno = 0;
    int entry_bytes = ShapeFor(kl, 0).entry_bytes;
    int takes = 0;
    while (to < entries) {
      const int take = kl - (to == from ? 0 : dups[to]) - trails[to];
      const uint32_t mr = std::max(max_recno, recnos[to]);
      if (mr != max_recno) entry_bytes = ShapeFor(kl, mr).entry_bytes;
      if (static_cast<int>(to - from + 1) * entry_bytes + takes + take > kLeafSpace) break;
      takes += take;
      max_recno = mr;
      ++to;
    }
    leaves.push_back({from, to, static_cast<int>(to - from) * ShapeFor(kl, max_recno).entry_bytes + takes, max_recno});
    if (to == from) break;  // empty tag
    from = to;
  }

  // Written beside the old file and renamed over it (ReplaceFile); nodes go
  // out in big sequential writes, the headers last.
  OsFile file;
  Status status;
  constexpr size_t kChunk = 512 * kPage;
  std::string chunk;
  chunk.reserve(kChunk);
  uint64_t next_offset = kFirstNode;
  auto flush = [&]() {
    if (status.ok() && !chunk.empty()) status = file.WriteAt(next_offset - chunk.size(), chunk);
    chunk.clear();
  };
  auto alloc = [&]() -> unsigned char* {
    if (chunk.size() == kChunk) flush();
    chunk.resize(chunk.size() + kPage, '\0');
    next_offset += kPage;
    return reinterpret_cast<unsigned char*>(chunk.data()) + chunk.size() - kPage;
  };

  struct Child {
    uint32_t offset;
    size_t last;  // its last entry
  };
  const size_t capacity = static_cast<size_t>(InteriorCapacity(kl));
  const size_t pages = leaves.size() + leaves.size() / (capacity - 1) + 8;
  if (kFirstNode + pages * kPage > 0xFFFFFFFFu) return Unsupported(path_ + ": index would exceed 4 GB");
  // Everything from here is written into the beside file.
  auto write = [&](const std::filesystem::path& beside) -> Status {
    ZV_ASSIGN_OR_RETURN(file, OsFile::Create(beside));
    std::vector<Child> level;
    const bool single = leaves.size() == 1;
    for (size_t i = 0; i < leaves.size(); ++i) {
      const Leaf& leaf = leaves[i];
      const uint32_t offset = static_cast<uint32_t>(next_offset);
      unsigned char* page = alloc();
      const LeafShape shape = ShapeFor(kl, leaf.max_recno);
      PutNodeHead(page, single ? (kAttrRoot | kAttrLeaf) : kAttrLeaf, static_cast<int>(leaf.to - leaf.from),
                  i ? offset - kPage : kNone, i + 1 < leaves.size() ? offset + kPage : kNone);
      PutLeafLayout(page, kLeafSpace - leaf.used, shape);
      int key_end = kPage;
      for (size_t j = leaf.from; j < leaf.to; ++j) {
        PutLeafEntry(page, shape, static_cast<int>(j - leaf.from), key_at(j), recnos[j], j == leaf.from ? 0 : dups[j],
                     trails[j], &key_end);
      }
      if (leaf.to > leaf.from) level.push_back({offset, leaf.to - 1});
    }
    uint32_t root = kFirstNode;
    // Interior levels: children spread evenly over as few nodes as hold them.
    while (level.size() > 1) {
      const size_t nodes = (level.size() + capacity - 1) / capacity;
      std::vector<Child> up;
      size_t at = 0;
      for (size_t i = 0; i < nodes; ++i) {
        const size_t count = level.size() / nodes + (i < level.size() % nodes ? 1 : 0);
        const uint32_t offset = static_cast<uint32_t>(next_offset);
        unsigned char* page = alloc();
        PutNodeHead(page, nodes == 1 ? kAttrRoot : 0, static_cast<int>(count), i ? offset - kPage : kNone,
                    i + 1 < nodes ? offset + kPage : kNone);
        for (size_t j = 0; j < count; ++j) {
          const Child& child = level[at + j];
          PutInteriorEntry(page, static_cast<int>(j), key_at(child.last), recnos[child.last], child.offset);
        }
        up.push_back({offset, level[at + count - 1].last});
        at += count;
      }
      level = std::move(up);
    }
    if (!level.empty()) root = level[0].offset;
    flush();

    // Directory (one entry: the tag) and the tag header.
    std::vector<unsigned char> head(kFirstNode, 0);
    PutHeader(head.data(), kDirRoot, kTagNameLength, kDirOptions, false, "", "");
    std::string name = options_.tag_name;
    name.resize(kTagNameLength, ' ');
    EncodeLeafPage(kTagNameLength, ' ', 1, name.data(), &kTagHeader, kAttrRoot | kAttrLeaf, kNone, kNone,
                   head.data() + kDirRoot);
    unsigned char options = kTagOptions;
    if (options_.unique) options |= kOptUnique;
    if (!options_.for_expr.empty()) options |= kOptFor;
    PutHeader(head.data() + kTagHeader, root, kl, options, options_.descending, options_.key_expr,
              options_.for_expr);
    if (status.ok()) status = file.WriteAt(0, std::string_view(reinterpret_cast<const char*>(head.data()), kFirstNode));
    Status closed = file.Close();
    return status.ok() ? closed : status;
  };
  return ReplaceFile(path_, write, options_.sync);
}

}  // namespace zv::xbase
