// Reading and moving: the tag header, nodes through the cache, the key
// type a file does not record, and the position in index order (first,
// last, next, previous, the seeks, finding the place again after another
// process changed the tag).
#include "xbase/cdx_internal.h"

namespace zv::xbase {

using namespace cdx;

// In a descending tag, index order runs backwards through storage, so its end is the storage
// beginning.
bool CdxTag::at_end() const {
  return info_.descending ? state_ == State::kBegin : state_ == State::kEnd;
}

// This reads the first 1024 bytes at the tag header: the node fields up front, the expression
// fields near byte 502, and a 512-byte text pool after them.
Status CdxTag::LoadHeader() {
  unsigned char h[1024];
  // The check covers the whole 1024-byte read, not only the header's start.
  if (uint64_t{info_.header_offset} + 1024 > file_->size_) {
    return Corrupt(file_->path_ + ": tag " + info_.name + ": header at " + Hex(info_.header_offset) +
                   " beyond the end of the file");
  }
  ZV_RETURN_IF_ERROR(file_->ReadAt(info_.header_offset, h, sizeof h));
  // root, free and counter are the three fields RereadHeader later compares to detect a change by
  // another process. The counter is stored big-endian, the others little-endian.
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
    // A text whose position lies outside the pool, or whose length is 0, is empty. The length is
    // clamped to the pool and the text ends at its first NUL. For example, pos 500 with len 40
    // reads at most 12 bytes.
    if (pos >= 512 || len == 0) return std::string();
    len = static_cast<uint16_t>(std::min<int>(len, 512 - pos));
    const char* p = reinterpret_cast<const char*>(h + 512 + pos);
    return std::string(p, strnlen(p, len));
  };
  info_.key_expr = pool_text(U16(h + 508), U16(h + 510));
  info_.for_expr = pool_text(U16(h + 504), U16(h + 506));
  // The root and key length may differ from before, so cached nodes can no longer be trusted.
  DropCache();
  return Status::Ok();
}

Status CdxTag::RereadHeader() {
  // Only a shared file can be changed by someone else. While this tag is writing, the in-memory
  // header is the newer one.
  if (!file_->shared() || writing_) return Status::Ok();
  unsigned char h[12];
  ZV_RETURN_IF_ERROR(file_->ReadAt(info_.header_offset, h, sizeof h));
  const uint32_t root = U32(h), free = U32(h + 4), counter = Be32(h + 8);
  // On any change, the cache is dropped and the file size refreshed, so ReadNode's bounds checks
  // use the new length.
  if (root != root_ || free != free_ || counter != counter_) {
    root_ = root;
    free_ = free;
    counter_ = counter;
    DropCache();
    ZV_RETURN_IF_ERROR(file_->RefreshSize());
  }
  return Status::Ok();
}

Result<CdxTag::NodePtr> CdxTag::ReadNode(uint32_t offset) {
  // Nodes in pending take precedence over both the cache and the disk.
  if (auto it = cache_->pending.find(offset); it != cache_->pending.end()) return NodePtr(it->second);
  if (auto it = cache_->nodes.find(offset); it != cache_->nodes.end()) return it->second;
  // A node must be page-aligned, lie past the first two pages, and end inside the file.
  if (offset % kPage != 0 || offset < 2 * kPage || uint64_t{offset} + kPage > file_->size_) {
    return CorruptAt(offset, "node pointer outside the file");
  }
  unsigned char page[kPage];
  ZV_RETURN_IF_ERROR(file_->ReadAt(offset, page, kPage));
  auto node = std::make_shared<Node>();
  // DecodeNode restores dropped trailing bytes with fill(), so an unknown key type would produce
  // wrong keys.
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
  // The walk follows the leftmost children down to the first leaf, keeping its parent. The depth
  // cap stops the walk at kMaxDepth on a cyclic tree.
  for (int depth = 0; !node->leaf() && depth < kMaxDepth; ++depth) {
    parent = node;
    auto child = ReadNode(node->children[0]);
    if (!child.ok()) return;
    node = *child;
  }
  if (!node->leaf()) return;
  if (parent) {
    // Up to 16 children are checked. Each is decoded with both fill bytes and compared with the
    // whole key its parent holds for it. The loop stops at the first child where exactly one fill
    // reproduces that key. A leaf that dropped no trailing bytes decodes the same both ways and
    // decides nothing.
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
  // Every key's first byte must fall in one of the listed bands. A single key outside them leaves
  // the type as it was.
  bool numeric = true;
  for (int i = 0; i < node->size() && numeric; ++i) {
    const unsigned char b = static_cast<unsigned char>(node->key(i)[0]);
    const bool negative = b >= 0x3B && b <= 0x40;
    const bool positive = b == 0x80 || (b >= 0xBC && b <= 0xC4);
    numeric = negative || positive;
  }
  if (numeric) set_key_type(Type::kNumeric);
}

// The key is copied into cur_key_, so the position can be found again after the leaf is dropped.
// leaf_generation_ records which generation the leaf came from.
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
  // Empty leaves are skipped. The number of steps is capped by the file's page count, and a step
  // back onto the starting node is also reported as a loop.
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
  // ReadNode does not check depth, so the loop checks it here against kMaxDepth.
  for (int depth = 0; !node->leaf(); ++depth) {
    if (depth >= kMaxDepth) return CorruptAt(root_, "tree deeper than " + std::to_string(kMaxDepth));
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[leftmost ? 0 : node->size() - 1]));
  }
  // Only an empty tree's leaf can be empty at the very edge. Otherwise, the walk moves along the
  // leaf chain in the same direction.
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
    // Interior keys are each child's last entry. Running past all of them means the target lies
    // beyond the subtree, so the last child is taken. The leaf search then ends at its size and
    // moves on to the right neighbour.
    int i = node->LowerBound(key, recno, prefix, by_entry);
    if (i == node->size()) i = node->size() - 1;
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[i]));
  }
  // prefix limits how many key bytes are compared, and by_entry adds recno as a tiebreak.
  int pos = node->LowerBound(key, recno, prefix, by_entry);
  if (pos == node->size()) {
    ZV_ASSIGN_OR_RETURN(NodePtr next, Neighbor(*node, true));
    if (!next) {
      state_ = State::kEnd;
      return false;
    }
    // The first entry of the next leaf must lie strictly after the last entry of this one.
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
    // UpperBound gives the first entry after the prefix, so the entry just before it is the last
    // one not after the prefix.
    int i = node->UpperBound(prefix);
    if (i == node->size()) i = node->size() - 1;
    ZV_ASSIGN_OR_RETURN(node, ReadNode(node->children[i]));
  }
  int pos = node->UpperBound(prefix);
  // Position 0 means the whole leaf lies after the prefix, so the answer is the left neighbour's
  // last entry.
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
  // LowerBound overwrites cur_key_ and cur_recno_, so the old values are saved first.
  const std::string key = cur_key_;
  const uint32_t recno = cur_recno_;
  ZV_ASSIGN_OR_RETURN(bool on, LowerBound(key, recno, key.size(), true));
  // true means on the old entry or on its successor. Callers tell the two apart by comparing
  // against the key and recno they saved.
  if (on && cur_key_ == key && cur_recno_ == recno) return true;
  // The entry went away; the position is on its successor (or the end).
  // Record that the current entry is not the old one: callers step from here.
  return on;
}

Result<bool> CdxTag::StoreNext() {
  switch (state_) {
    // Before the first entry, or with no position yet, the next entry is the first one.
    case State::kNone:
    case State::kBegin:
      return StoreFirst();
    case State::kEnd:
      return false;
    case State::kOn:
      break;
  }
  // The leaf came from an earlier generation, so the position is found again before stepping.
  if (leaf_generation_ != generation_) {
    const std::string key = cur_key_;
    const uint32_t recno = cur_recno_;
    ZV_ASSIGN_OR_RETURN(bool on, Reposition());
    if (!on) return false;
    // The old entry is gone and the successor is already the next entry, so there is no further
    // step.
    if (cur_key_ != key || cur_recno_ != recno) return true;  // already on the successor
  }
  if (pos_ + 1 < leaf_->size()) {
    SetOn(leaf_, pos_ + 1);
    return true;
  }
  // Crossing into the next leaf: another process may have changed the tree.
  const uint64_t before = generation_;
  // The header is reread only when leaving a leaf, which keeps steps within one leaf free of I/O.
  // A moved generation_ shows the header changed.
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
  // The next leaf must start strictly after the current entry.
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
  // A stale leaf, or a header change found when leaving a leaf at position 0, forces a reposition.
  bool fresh = leaf_generation_ == generation_;
  if (fresh && pos_ == 0) {
    const uint64_t before = generation_;
    ZV_RETURN_IF_ERROR(RereadHeader());
    fresh = before == generation_;
  }
  if (!fresh) {
    // Back on the entry or its successor; the entry before either is the answer.
    ZV_ASSIGN_OR_RETURN(bool on, Reposition());
    // If no entry at or after the old one is left, the last entry of the tag is the one before it.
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
  // The left neighbour's last entry must lie strictly before the current entry.
  if (CompareEntry(prev->key(last), prev->recnos[last], cur_key_, cur_recno_) >= 0) {
    return CorruptAt(prev->offset, "keys out of order along the leaf chain");
  }
  SetOn(prev, last);
  return true;
}

// The header is reread before each First, Last and seek, so these always start from the current
// root.
Result<bool> CdxTag::First() {
  ZV_RETURN_IF_ERROR(RereadHeader());
  return info_.descending ? StoreLast() : StoreFirst();
}

Result<bool> CdxTag::Last() {
  ZV_RETURN_IF_ERROR(RereadHeader());
  return info_.descending ? StoreFirst() : StoreLast();
}

// In a descending tag, each step in index order is the opposite step in storage.
Result<bool> CdxTag::Next() { return info_.descending ? StorePrev() : StoreNext(); }
Result<bool> CdxTag::Prev() { return info_.descending ? StoreNext() : StorePrev(); }

Result<bool> CdxTag::Seek(std::string_view key, Match match, bool soft) {
  ZV_RETURN_IF_ERROR(RereadHeader());
  // An exact match uses the padded full key. Otherwise, the key is a prefix cut to key_length. For
  // example, "SM" matches "SMITH".
  const std::string target = match == Match::kExact ? PadKey(key) : std::string(key.substr(0, info_.key_length));
  // An empty prefix matches every key, so the result is the first entry.
  if (target.empty()) return First();
  const State miss = info_.descending ? State::kBegin : State::kEnd;
  bool on;
  if (!info_.descending) {
    // recno 0 with by_entry false finds the first entry whose leading target.size() bytes are at
    // least the target.
    ZV_ASSIGN_OR_RETURN(on, LowerBound(target, 0, target.size(), false));
  } else {
    ZV_ASSIGN_OR_RETURN(on, LastNotAfter(target));
  }
  // Only the target's bytes are compared. On a miss, soft leaves the cursor where the search
  // landed, and otherwise the cursor is moved past the end.
  if (on && std::memcmp(cur_key_.data(), target.data(), target.size()) == 0) return true;
  if (!soft) state_ = miss;
  return false;
}

Result<bool> CdxTag::SeekEntry(std::string_view key, uint32_t recno) {
  ZV_RETURN_IF_ERROR(RereadHeader());
  const std::string k = PadKey(key);
  ZV_ASSIGN_OR_RETURN(bool on, LowerBound(k, recno, k.size(), true));
  // Both the key and the recno must match. Otherwise, the cursor goes past the end in index order.
  if (on && cur_key_ == k && cur_recno_ == recno) return true;
  state_ = info_.descending ? State::kBegin : State::kEnd;
  return false;
}

Result<bool> CdxTag::SeekNear(std::string_view key, uint32_t recno) {
  ZV_RETURN_IF_ERROR(RereadHeader());
  const std::string k = PadKey(key);
  ZV_ASSIGN_OR_RETURN(bool on, LowerBound(k, recno, k.size(), true));
  // A miss still returns false, but the cursor stays near the place of the missing entry.
  if (on && cur_key_ == k && cur_recno_ == recno) return true;
  // Ascending: already on the successor, or at the end.  Descending walks
  // storage order backwards, so the entry that follows is the one before.
  if (info_.descending) ZV_RETURN_IF_ERROR(StorePrev().status());
  return false;
}

}  // namespace zv::xbase
