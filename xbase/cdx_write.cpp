// Changes to a tag: one insert or remove is a write in memory (changed
// nodes staged, nodes allocated and freed) that reaches the file in
// CommitWrite; nodes split, merge and disappear on the way up the path.
#include "xbase/cdx_internal.h"

namespace zv::xbase {

using namespace cdx;

// Must precede FindPath and Store. It rereads the header and the file size so that new nodes are
// placed past the current end of the file, and it clears whatever a previous write left staged.
Status CdxTag::BeginWrite() {
  if (!file_->writable()) return Unsupported(file_->path_ + ": index opened read-only");
  ZV_RETURN_IF_ERROR(RereadHeader());
  ZV_RETURN_IF_ERROR(file_->RefreshSize());
  cache_->pending.clear();
  cache_->freed.clear();
  writing_ = true;
  return Status::Ok();
}

// Throws away staged and freed nodes and the node cache. The in-memory header returns to what the
// file holds: root at byte 0, free list head at byte 4, and a big-endian counter at byte 8. If
// that read fails, only root_ is reset, to kNone.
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

// Writes staged nodes first, then each freed page as a free-list link, then the header with the
// counter raised by one. On any failed write, AbortWrite reloads the header fields from the file
// and the error is returned.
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
    // A free page is all zero except for the next link at byte 4 and kNone at byte 8. AllocNode
    // only reuses a page on disk that matches this pattern.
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
  // Only after every write succeeded do staged nodes enter the cache and freed pages leave it.
  for (auto& [offset, node] : cache_->pending) cache_->Add(offset, node);
  for (auto& [offset, next] : cache_->freed) cache_->nodes.erase(offset);
  cache_->pending.clear();
  cache_->freed.clear();
  // Bumping the generation makes positions step through fresh nodes.
  ++generation_;  // positions step through fresh nodes
  return Status::Ok();
}

// Erasing from freed means that a page freed and then staged again in the same write is written as
// a node, not as a free link.
void CdxTag::Stage(const std::shared_ptr<Node>& node) {
  cache_->freed.erase(node->offset);
  cache_->pending[node->offset] = node;
}

Result<uint32_t> CdxTag::AllocNode() {
  const uint32_t head = free_;
  // A head of 0 is treated like kNone: the free list is empty.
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
  // Node offsets are 32-bit, so no page may end past the largest 32-bit offset.
  if (offset + kPage > 0xFFFFFFFFu) return Unsupported(file_->path_ + ": index file full");
  // The size grows now, before anything is written, so a second allocation in the same write gets
  // the next page.
  file_->size_ = offset + kPage;
  return static_cast<uint32_t>(offset);
}

// Pushes the page onto the head of the free list in memory. The old head becomes its next link,
// which CommitWrite writes into the page. The page is dropped from pending so that no node data
// overwrites the link.
void CdxTag::FreeNode(uint32_t offset) {
  cache_->pending.erase(offset);
  cache_->nodes.erase(offset);
  cache_->freed[offset] = free_;
  free_ = offset;
}

Status CdxTag::SetSibling(uint32_t offset, bool left, uint32_t value) {
  ZV_ASSIGN_OR_RETURN(NodePtr node, ReadNode(offset));
  // Changes a copy, so the node already held in the cache stays as it was until CommitWrite.
  auto copy = std::make_shared<Node>(*node);
  (left ? copy->left : copy->right) = value;
  Stage(copy);
  return Status::Ok();
}

// Descends from the root. At each level it takes the first entry not below (key, recno); because
// an interior entry equals its child's last entry, that child is the one that would hold the pair.
// The leaf index is the position of the pair, or where it would be inserted. Each node is checked
// against its ancestors, and depth is capped at kMaxDepth, so a looping tree ends with an error.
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
    // A pair above every entry follows the last child, so it lands at the end of the rightmost
    // leaf.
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
      // Removals emptied an interior root, so it becomes an empty root leaf.
      node->attr = kAttrRoot | kAttrLeaf;  // the tree is empty again
      node->children.clear();
    }
    if (!Fits(*node)) return Split(path, depth, std::move(node));
    // A root with a single child hands the root over to it.
    for (int guard = 0; !node->leaf() && node->size() == 1; ++guard) {
      // The guard and the self-pointer test stop the hand-over when the children form a chain that
      // never reaches a leaf.
      if (guard >= kMaxDepth || node->children[0] == node->offset) {
        return CorruptAt(node->offset, "root chain loops");
      }
      ZV_ASSIGN_OR_RETURN(NodePtr child, ReadNode(node->children[0]));
      auto root = std::make_shared<Node>(*child);
      root->attr |= kAttrRoot;
      // The new root is alone on its level, so it has no siblings.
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
  // An empty node below the root leaves the tree; its parent loses the entry that named it.
  if (node->size() == 0) return RemoveEmpty(path, depth, *node);
  if (!Fits(*node)) return Split(path, depth, std::move(node));
  Stage(node);
  path.nodes[depth] = node;
  // When a merge happens, TryMerge has already stored the parent, so nothing is left to do here.
  ZV_ASSIGN_OR_RETURN(bool merged, TryMerge(path, depth));
  if (merged) return Status::Ok();
  const NodePtr& parent = path.nodes[depth - 1];
  const int idx = path.index[depth - 1];
  const int last = node->size() - 1;
  // The parent already names this node by its last entry, so no level above changes and the upward
  // walk stops.
  if (parent->key(idx) == node->key(last) && parent->recnos[idx] == node->recnos[last]) return Status::Ok();
  auto changed = std::make_shared<Node>(*parent);
  // Changing the parent can make it overflow or underflow, so it goes through Store one level up.
  changed->SetEntry(idx, node->key(last), node->recnos[last]);
  return Store(path, depth - 1, changed);
}

// Halves an overfull node. The left half keeps the old page, so the parent's existing child
// pointer still names it; the right half gets a new page. The parent gains an entry for the right
// half and is stored again, which may split it in turn. Splitting the root adds a new root with
// two entries, so the tree grows by one level.
Status CdxTag::Split(Path& path, int depth, std::shared_ptr<Node> node) {
  const int n = node->size();
  auto part_of = [&](int from, int to) {
    auto part = std::make_shared<Node>();
    part->attr = static_cast<uint16_t>(node->attr & ~kAttrRoot);
    part->key_length = node->key_length;
    part->Append(*node, from, to);
    return part;
  };
  // Interior nodes always cut at the middle. Leaves try cuts moving outward from the middle. With
  // n = 7 the order is 3, 2, 4, 1, 5, 0 and 6, where 0 and 6 are rejected by the c > 0 test.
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
  // The old right neighbour must now point back to the right half instead of the original node.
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
  // The parent's entry for the original page now ends at the left half's last entry, and a new
  // entry right after it names the right half.
  parent->SetEntry(idx, left_half->key(left_half->size() - 1), left_half->recnos.back());
  parent->Insert(idx + 1, right_half->key(right_half->size() - 1), right_half->recnos.back(), right_half->offset);
  // From here on the path names the left half at this depth.
  path.nodes[depth] = left_half;
  return Store(path, depth - 1, parent);
}

// Unlinks the node from its two neighbours, frees its page, erases the parent's entry for it and
// stores the parent. If that leaves the parent empty, the removal repeats one level up.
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
  // A leaf is measured against kLeafSpace. An interior node is measured against its entry count
  // times key_length plus 8 bytes per entry.
  const int capacity = node->leaf() ? kLeafSpace : InteriorCapacity(info_.key_length) * (info_.key_length + 8);
  if (UsedBytes(*node) * 2 >= capacity) return false;
  const NodePtr parent = path.nodes[depth - 1];
  const int idx = path.index[depth - 1];
  // The right sibling is tried first, then the left. Both must share the node's parent.
  for (int side : {idx + 1, idx - 1}) {
    if (side < 0 || side >= parent->size()) continue;
    ZV_ASSIGN_OR_RETURN(NodePtr sibling, ReadNode(parent->children[side]));
    if (sibling->leaf() != node->leaf() || sibling->offset == node->offset) {
      return CorruptAt(sibling->offset, "sibling on another level");
    }
    // The merged node keeps the left page, so the parent's left entry still points to it, and the
    // right page is freed.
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
    // If the pair does not fit in one node, the other side is tried.
    if (!Fits(*merged)) continue;
    if (right.right != kNone) ZV_RETURN_IF_ERROR(SetSibling(right.right, true, left.offset));
    FreeNode(right.offset);
    Stage(merged);
    const int left_idx = std::min(idx, side);
    auto changed = std::make_shared<Node>(*parent);
    // The left entry now ends at the merged node's last entry, and the right sibling's entry goes.
    changed->SetEntry(left_idx, merged->key(merged->size() - 1), merged->recnos.back());
    changed->Erase(left_idx + 1);
    ZV_RETURN_IF_ERROR(Store(path, depth - 1, changed));
    return true;
  }
  return false;
}

// Returns false, writing nothing, when the exact key and record pair is present, or when a unique
// tag already holds the key. Returns true once the new entry is committed. On an error the write
// is aborted.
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
    // A lower bound with record 0 finds the first entry with this key, if any; only an exact key
    // match counts.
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

// Returns NotFound when the key and record pair is absent; the write is then dropped without
// touching the file.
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

}  // namespace zv::xbase
