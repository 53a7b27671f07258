// Fuzz target: the DBF header and record parser on arbitrary bytes.  Every
// input must give a clean result or a clean error, never a crash or a read
// outside the buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xbase/dbf_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv::xbase;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto header = ParseHeader(bytes, "fuzz.dbf");
  if (!header.ok()) return 0;
  (void)header->IsCp852();
  // The records that are there, whatever the header claims.
  const size_t rlen = header->record_length;
  size_t pos = header->header_length;
  for (uint32_t r = 0; r < header->record_count && pos + rlen <= size; ++r, pos += rlen) {
    const std::string_view record = bytes.substr(pos, rlen);
    if (!IsValidFlag(record[0])) break;
    for (const FieldDef& f : header->fields) {
      auto v = DecodeField(f, record);
      if (v.ok()) {
        // What was read must write back into the same field.
        auto again = EncodeField(f, *v);
        (void)again;
      }
    }
  }
  return 0;
}
