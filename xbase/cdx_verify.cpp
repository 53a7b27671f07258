// The structural check of a whole tag (CdxTag::Verify).
#include "xbase/cdx_internal.h"

#include <unordered_set>

namespace zv::xbase {

using namespace cdx;

// Returns the first inconsistency found, or Ok. Checks that every node is reached once and only
// the root carries the root mark. All leaves must sit at one depth, and no leaf below the root may
// be empty. Leaf entries must rise strictly by key and then record number across the whole tree.
// Each interior entry must equal the last entry of its child. Each level's left and right links
// must follow the order the walk met its nodes.
Status CdxTag::Verify() {
  ZV_RETURN_IF_ERROR(RereadHeader());
  // Nodes grouped by depth in visiting order; the final loop checks sibling links against this
  // order.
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
    // Catches cycles and a child shared by two parents; without it, a loop in the child pointers
    // would be walked again and again.
    if (!seen.insert(node.offset).second) return CorruptAt(node.offset, "node reached twice");
    if (frame.depth > 0 && (node.attr & kAttrRoot)) return CorruptAt(node.offset, "root mark below the root");
    if (static_cast<int>(levels.size()) <= frame.depth) levels.resize(frame.depth + 1);
    levels[frame.depth].push_back(frame.node);
    if (node.leaf()) {
      if (leaf_depth < 0) leaf_depth = frame.depth;
      if (leaf_depth != frame.depth) return CorruptAt(node.offset, "leaves at different depths");
      // An empty root leaf is allowed: it is the empty tree.
      if (node.size() == 0 && frame.depth > 0) return CorruptAt(node.offset, "empty leaf");
      for (int i = 0; i < node.size(); ++i) {
        // Leaves come out left to right, so each entry is compared with the last one of any
        // earlier leaf. An equal key and record pair also fails, because the test is >= 0.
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
    // Children are pushed last to first so that child 0 is popped first, which keeps the
    // left-to-right order.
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
      // The first node of a level must have no left neighbour and the last must have no right
      // neighbour; both are expressed as kNone.
      const uint32_t left = i ? level[i - 1]->offset : kNone;
      const uint32_t right = i + 1 < level.size() ? level[i + 1]->offset : kNone;
      if (level[i]->left != left || level[i]->right != right) {
        return CorruptAt(level[i]->offset, "sibling pointers do not match the tree");
      }
    }
  }
  return Status::Ok();
}

}  // namespace zv::xbase
