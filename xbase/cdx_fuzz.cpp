// Fuzz target: any bytes as an index file.  Opening, walking every tag both
// ways, seeking, checking and updating must end in a Status (kCorrupt for
// damage), never in a crash, a hang or an endless allocation.
//
// The input lives in an in-memory file, so the updates change nothing on disk.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "util/os_file.h"
#include "xbase/cdx.h"

namespace {

using zv::xbase::CdxFile;
using zv::xbase::CdxTag;

constexpr int kMaxSteps = 200000;

void Exercise(CdxTag& tag, const std::string& probe) {
  int steps = 0;
  for (auto r = tag.First(); r.ok() && *r && steps < kMaxSteps; r = tag.Next()) ++steps;
  for (auto r = tag.Last(); r.ok() && *r && steps < 2 * kMaxSteps; r = tag.Prev()) ++steps;
  tag.Seek(probe).status().IgnoreError();
  tag.Seek(probe.substr(0, 2), CdxTag::Match::kPrefix, true).status().IgnoreError();
  for (int i = 0; i < 3 && tag.positioned(); ++i) tag.Next().status().IgnoreError();
  tag.Verify().IgnoreError();
  for (uint32_t i = 1; i <= 40; ++i) {
    std::string key = probe;
    key[0] = static_cast<char>(key[0] + i);
    tag.Insert(key, i).status().IgnoreError();
    if (i % 3 == 0) tag.Remove(key, i).IgnoreError();
  }
  tag.Verify().IgnoreError();
  for (auto r = tag.First(); r.ok() && *r && steps < 3 * kMaxSteps; r = tag.Next()) ++steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const int fd = memfd_create("cdx_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  zv::OsFile memory = zv::OsFile::Adopt(fd, "fuzz.cdx");
  if (!memory.WriteAt(0, std::string_view(reinterpret_cast<const char*>(data), size)).ok()) return 0;
  const std::string probe = size >= 12 ? std::string(reinterpret_cast<const char*>(data) + size - 12, 12) : "A";
  auto file = CdxFile::Adopt(std::move(memory), {.writable = true, .shared = true});
  if (!file.ok()) return 0;  // the memory file was closed with it
  for (size_t i = 0; i < (*file)->tag_count(); ++i) Exercise((*file)->tag(i), probe);
  return 0;
}
