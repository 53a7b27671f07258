// The index file (opening, the tag directory, positioned reads and writes,
// the index lock) and what every part of a tag shares.  The tag's other
// parts: cdx_node.cpp (the node codec), cdx_cursor.cpp (reading and
// moving), cdx_write.cpp (changes), cdx_verify.cpp (the structural check);
// the bulk build is cdx_build.cpp.
#include "xbase/cdx.h"

#include <cstdio>

#include "xbase/cdx_internal.h"

namespace zv::xbase {
namespace cdx {

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace cdx

using namespace cdx;

namespace {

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

}  // namespace

CdxTag::CdxTag(CdxFile* file, CdxTagInfo info)
    : file_(file), info_(std::move(info)), cache_(std::make_unique<Cache>()) {}

CdxTag::~CdxTag() = default;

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
  return Adopt(std::move(*file), options);
}

Result<std::unique_ptr<CdxFile>> CdxFile::Adopt(OsFile os_file, CdxOpenOptions options) {
  std::string name = os_file.name();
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

}  // namespace zv::xbase
