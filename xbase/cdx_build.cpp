// The bulk build of a new one-tag file (CdxBuilder): the entries sorted,
// leaves filled left to right, interior levels on top, written beside the
// old file and renamed over it.
#include "xbase/cdx_internal.h"

#include <array>
#include <filesystem>

#include "util/durable_file.h"

namespace zv::xbase {

using namespace cdx;

namespace {

// Only the ASCII letters a to z are upper-cased, and the stem is cut to kTagNameLength bytes. For
// example, "/data/orders.cdx" gives "ORDERS". A path with no stem gives an empty name, which Start
// then rejects.
std::string TagNameFromPath(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return stem.substr(0, kTagNameLength);
}

}  // namespace

CdxBuilder::CdxBuilder(std::string path, CdxCreateOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}

CdxBuilder::~CdxBuilder() = default;

// All option checks happen here, before any builder exists, so Add and Finish can rely on a valid
// tag name, key length and expression size.
Result<std::unique_ptr<CdxBuilder>> CdxBuilder::Start(const std::string& path, CdxCreateOptions options) {
  // The tag name is filled in only when the caller left it empty. An explicit name must then pass
  // the same checks as a derived one.
  if (options.tag_name.empty()) options.tag_name = TagNameFromPath(path);
  if (options.tag_name.empty() || options.tag_name.size() > kTagNameLength ||
      options.tag_name.find('\0') != std::string::npos) {
    return BadInput(path + ": tag name \"" + options.tag_name + "\" is not 1 to 10 characters");
  }
  // Numeric and date keys must have exactly kNumericKeyLength bytes. Character keys may have any
  // length from 1 to kMaxKeyLength.
  const bool numeric = options.key_type == Type::kNumeric || options.key_type == Type::kDate;
  if (options.key_length < 1 || options.key_length > kMaxKeyLength ||
      (numeric && options.key_length != kNumericKeyLength)) {
    return BadInput(path + ": key length " + std::to_string(options.key_length) + " not possible");
  }
  // The key and FOR texts, plus two more bytes, must fit in 512. For example, a 300-character key
  // with a 211-character FOR expression gives 513 and is refused.
  if (options.key_expr.size() + options.for_expr.size() + 2 > 512) {
    return BadInput(path + ": key and FOR expressions longer than 510 characters");
  }
  return std::unique_ptr<CdxBuilder>(new CdxBuilder(path, std::move(options)));
}

// Added and skipped records both count here. The progress callback fires at 100, 200, 300 and so
// on, and only if one was given.
void CdxBuilder::Count() {
  ++counted_;
  if (counted_ % 100 == 0 && options_.progress) options_.progress(counted_);
}

// Each key is stored as an 8-byte head inside the Item plus, for keys longer than 8 bytes, a tail
// in tails_ at index * (key_length - 8). A key longer than key_length is cut to key_length bytes.
Status CdxBuilder::Add(std::string_view key, uint32_t recno) {
  const size_t kl = static_cast<size_t>(options_.key_length);
  // The item count is capped so that the index field and later casts to int stay in range.
  if (items_.size() >= 0x7FFFFFFFu) return Unsupported(path_ + ": too many keys");
  char padded[kMaxKeyLength];
  const char* k = key.data();
  // A short key is padded with the key type's fill byte. For example, with key_length 10, "AB"
  // becomes "AB" followed by eight fill bytes: head "AB" plus six fill bytes, tail two fill bytes.
  if (key.size() < kl) {
    std::memcpy(padded, key.data(), key.size());
    std::memset(padded + key.size(), KeyFill(options_.key_type), kl - key.size());
    k = padded;
  }
  // The reserve happens once, on the first key, so later adds do not regrow the vectors.
  if (items_.empty() && options_.expected_keys) {
    items_.reserve(options_.expected_keys);
    if (kl > 8) tails_.reserve(options_.expected_keys * (kl - 8));
  }
  // index is the position at add time. It keeps pointing at the item's tail in tails_ after
  // sorting moves the item.
  Item item{{0, 0, 0, 0, 0, 0, 0, 0}, recno, static_cast<uint32_t>(items_.size())};
  std::memcpy(item.head, k, std::min<size_t>(kl, 8));
  // Finish uses this flag to choose the radix path, which depends on equal keys already being in
  // record order.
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
    // If one bucket holds every item, the whole list shares this byte and a pass would change
    // nothing.
    if (std::find(c.begin(), c.end(), items.size()) != c.end()) continue;  // one value only
    size_t at = 0;
    // The counts become start offsets. For example, counts 2, 0, 3 become 0, 2, 2.
    for (size_t& v : c) {
      const size_t n = v;
      v = at;
      at += n;
    }
    other.resize(items.size());
    // Items are scanned in their current order, which makes each pass stable. Passes run from
    // head[7] to head[0], so the final order follows the head bytes from first to last.
    for (const Item& it : items) other[c[it.head[7 - d]]++] = it;
    items.swap(other);
  }
}

}  // namespace

Status CdxBuilder::Finish() {
  // A second call writes nothing and reports success.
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
  // Input that is already in (key, recno) order skips sorting entirely.
  if (!std::is_sorted(items_.begin(), items_.end(), less)) {
    // If record numbers did not arrive in ascending order, a stable head sort would not leave
    // equal keys in recno order, so a full comparison sort is used instead.
    if (!recnos_ascending_) {
      std::sort(items_.begin(), items_.end(), less);
    } else {
      RadixSortByHead(items_);
      // Only runs of equal heads can differ in their tails. Each run is sorted on its own, and
      // stable_sort keeps the record order among fully equal keys.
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
  // Compaction happens in place, and the first item of each group is kept. For example, with
  // unique set, A/5 and A/9 keep only A/5. Without unique, A/5 appearing twice keeps one copy.
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (kept > 0 && same_key(items_[kept - 1], items_[i]) &&
        (options_.unique || items_[kept - 1].recno == items_[i].recno)) {
      continue;
    }
    items_[kept++] = items_[i];
  }
  items_.resize(kept);
  // An empty tag still gets a file with one empty root leaf and full headers.
  if (kept == 0) return Write(nullptr, 0, nullptr, 0, 0);
  // The keys are read from each Item's head and the recnos from each Item's recno field, both one
  // Item apart.
  if (!tail) {
    // Keys of up to 8 bytes are whole in the items.
    return Write(reinterpret_cast<const char*>(items_.data()->head), sizeof(Item), &items_.data()->recno,
                 sizeof(Item) / sizeof(uint32_t), kept);
  }
  // Longer keys are put together in order once: every pass below reads them
  // in sequence.
  std::string keys(kept * kl, '\0');
  std::vector<uint32_t> recnos(kept);
  // Each key is written as head plus tail into a contiguous kl-byte slot, with its recno alongside
  // at the same index.
  for (size_t i = 0; i < kept; ++i) {
    char* k = keys.data() + i * kl;
    std::memcpy(k, items_[i].head, 8);
    std::memcpy(k + 8, tails_.data() + items_[i].index * tail, tail);
    recnos[i] = items_[i].recno;
  }
  // Assigning fresh empty containers releases the memory of items_ and tails_ before the file is
  // written. clear() would keep the capacity.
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
  // trails counts the trailing fill bytes, and dups counts the leading bytes shared with the
  // previous key, limited by DupLimit. Both are computed over the whole sequence, and a leaf's
  // first entry later ignores its dup value.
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
  // The loop runs at least once even with no entries, so an empty tag still produces one empty
  // leaf.
  for (size_t from = 0; from < entries || leaves.empty();) {
    size_t to = from;
    uint32_t max_recno = 0;
    int entry_bytes = ShapeFor(kl, 0).entry_bytes;
    int takes = 0;
    while (to < entries) {
      // take is the number of key bytes this entry stores. The first entry of a leaf has nothing
      // before it in that leaf to share bytes with, so its dup count is taken as zero.
      const int take = kl - (to == from ? 0 : dups[to]) - trails[to];
      const uint32_t mr = std::max(max_recno, recnos[to]);
      // The per-entry size depends on the largest recno in the leaf. When a new maximum widens it,
      // every entry already counted is charged at the new size.
      if (mr != max_recno) entry_bytes = ShapeFor(kl, mr).entry_bytes;
      // An entry fits only if all entries at the current size, plus all stored key bytes, stay
      // within kLeafSpace.
      if (static_cast<int>(to - from + 1) * entry_bytes + takes + take > kLeafSpace) break;
      takes += take;
      max_recno = mr;
      ++to;
    }
    // used is the space the leaf takes. The remainder, kLeafSpace - used, is written as the leaf's
    // free space.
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
  // The chunk always holds the pages ending just before next_offset, so its first byte belongs at
  // next_offset - chunk.size(). After the first failure, status keeps that error and later writes
  // are skipped.
  auto flush = [&]() {
    if (status.ok() && !chunk.empty()) status = file.WriteAt(next_offset - chunk.size(), chunk);
    chunk.clear();
  };
  // Each call appends one zeroed page and advances next_offset. The new node's offset is therefore
  // next_offset as read before the call.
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
  // This is an upper bound on the pages: the leaves, an allowance for every interior level, and 8
  // more. Node offsets are 32-bit, so a file past 4 GB is refused before anything is created.
  const size_t pages = leaves.size() + leaves.size() / (capacity - 1) + 8;
  if (kFirstNode + pages * kPage > 0xFFFFFFFFu) return Unsupported(path_ + ": index would exceed 4 GB");
  // Everything from here is written into the beside file.
  auto write = [&](const std::filesystem::path& beside) -> Status {
    ZV_ASSIGN_OR_RETURN(file, OsFile::Create(beside));
    std::vector<Child> level;
    // A tag that fits one leaf has no interior level, so that leaf is also the root.
    const bool single = leaves.size() == 1;
    for (size_t i = 0; i < leaves.size(); ++i) {
      const Leaf& leaf = leaves[i];
      // Leaves take consecutive pages. Their siblings are therefore the pages just before and
      // after, and the first and last leaves have kNone on their outer sides.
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
      // The parent entry for a leaf uses that leaf's last key and recno, so only the index of the
      // last entry is recorded.
      if (leaf.to > leaf.from) level.push_back({offset, leaf.to - 1});
    }
    // This default applies only to the empty tag, whose single leaf was the first page allocated,
    // at kFirstNode.
    uint32_t root = kFirstNode;
    // Interior levels: children spread evenly over as few nodes as hold them.
    while (level.size() > 1) {
      // The children are split evenly. For example, 250 children with a capacity of 100 give 3
      // nodes holding 84, 83 and 83.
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
        // Each node's last entry travels up, so every interior key is the last key of its subtree.
        up.push_back({offset, level[at + count - 1].last});
        at += count;
      }
      level = std::move(up);
    }
    // The loop ends with one node, the root. A single leaf is the root itself.
    if (!level.empty()) root = level[0].offset;
    // All nodes must be on disk before the header that points at them is written.
    flush();

    // Directory (one entry: the tag) and the tag header.
    std::vector<unsigned char> head(kFirstNode, 0);
    // The directory is a header at offset 0 whose root is a one-entry leaf at kDirRoot. That entry
    // names the tag and points at the tag header at kTagHeader.
    PutHeader(head.data(), kDirRoot, kTagNameLength, kDirOptions, false, "", "");
    std::string name = options_.tag_name;
    // Directory keys are kTagNameLength bytes padded with spaces, matching the fill byte passed to
    // EncodeLeafPage.
    name.resize(kTagNameLength, ' ');
    EncodeLeafPage(kTagNameLength, ' ', 1, name.data(), &kTagHeader, kAttrRoot | kAttrLeaf, kNone, kNone,
                   head.data() + kDirRoot);
    unsigned char options = kTagOptions;
    if (options_.unique) options |= kOptUnique;
    if (!options_.for_expr.empty()) options |= kOptFor;
    PutHeader(head.data() + kTagHeader, root, kl, options, options_.descending, options_.key_expr,
              options_.for_expr);
    if (status.ok()) status = file.WriteAt(0, std::string_view(reinterpret_cast<const char*>(head.data()), kFirstNode));
    // The file is closed even after a failed write. A write error takes precedence over a close
    // error.
    Status closed = file.Close();
    return status.ok() ? closed : status;
  };
  // The write lambda produces the new file beside the old one, and ReplaceFile puts it in place,
  // syncing when options_.sync asks for it.
  return ReplaceFile(path_, write, options_.sync);
}

}  // namespace zv::xbase
