/*
 * Parses a memory-variable file into values keyed by upper-case name. The file is a run of 32-byte
 * headers, each followed by its variable's data. The header holds the name in its first 11 bytes
 * up to a NUL, the type at byte 11 and the length at bytes 16–17. Reading stops at the end of the
 * bytes or at a 0x1a byte.
 */
#include "store/memory_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "util/date.h"
#include "util/decimal.h"
#include "util/text.h"

namespace zv::store {

namespace fs = std::filesystem;
using xbase::Value;

Result<std::map<std::string, Value>> ReadMemoryFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string() + ": cannot read");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, Value> out;
  size_t at = 0;
  auto bad = [&](const std::string& why) { return Corrupt(path.string() + ": " + why + " at byte " + std::to_string(at)); };
  while (at < bytes.size() && bytes[at] != '\x1a') {
    // A whole header must remain; otherwise the file is reported corrupt with the offset.
    if (bytes.size() - at < 32) return bad("a variable's header is cut short");
    std::string name(bytes.data() + at, 11);
    name = name.substr(0, name.find('\0'));
    // The high bit of the type byte is masked off. The test writes types with it set.
    const unsigned char type = static_cast<unsigned char>(bytes[at + 11]) & 0x7f;
    const unsigned length = static_cast<unsigned char>(bytes[at + 16]);
    const unsigned high = static_cast<unsigned char>(bytes[at + 17]);
    at += 32;
    size_t size = 0;
    switch (type) {
      // Example: length byte 44 and high byte 1 give 300.
      case 'C': size = length + 256u * high; break;  // long texts keep their length over two bytes
      case 'N': case 'D': size = 8; break;
      case 'L': size = 1; break;
      default: return bad("unknown variable type");
    }
    // The data is checked to be whole before it is read.
    if (bytes.size() - at < size) return bad("variable " + name + " is cut short");
    const char* data = bytes.data() + at;
    Value v;
    if (type == 'C') {
      std::string text(data, size);
      v = Value(text.substr(0, text.find('\0')));
    } else if (type == 'L') {
      v = Value(data[0] != 0);
    } else {
      double d;
      std::memcpy(&d, data, 8);
      if (type == 'N') {
        // Numbers pass through text: 27.0 becomes "27.000000". A parse failure gives 0.
        Result<Decimal> dec = Decimal::Parse(std::to_string(d));
        v = dec.ok() ? Value(*dec) : Value::Int(0);
      } else {
        // A zero or negative day number gives the empty Date.
        v = d > 0 ? Value(Date::FromJulian(static_cast<int64_t>(d))) : Value(Date());
      }
    }
    // A later variable of the same name overwrites an earlier one.
    out[Upper(name)] = std::move(v);
    at += size;
  }
  return out;
}

}  // namespace zv::store
