// The node codec: a 512-byte page to a decoded node and back (compressed
// leaves, interior nodes), how many bytes a node's entries take, and the
// header this program writes for a tag or the directory.
#include "xbase/cdx_internal.h"

namespace zv::xbase {
namespace cdx {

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

}  // namespace cdx

using namespace cdx;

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

}  // namespace zv::xbase
