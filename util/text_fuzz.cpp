// Fuzz target for the text conversions that take other programs' bytes:
// UTF-8 and XML text (UD), Windows-1250 bank files (WD, KWD).  Checks the
// properties every input must keep, not only the absence of crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/cp852.h"
#include "util/hungarian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto check = [](bool ok) {
    if (!ok) std::abort();
  };

  // A forgiving read never lengthens the text, and agrees with the strict
  // read wherever that succeeds.
  const std::string best = zv::Utf8ToCp852BestEffort(in);
  check(best.size() <= in.size());
  if (auto strict = zv::Utf8ToCp852(in); strict.ok()) check(*strict == best);
  check(zv::UD(in).size() <= in.size());

  // Any code page 852 text survives the trip to XML and back.
  check(zv::UD(zv::DU(in)) == in);
  check(zv::HUNGORD(in).size() == in.size());

  // Byte-for-byte conversions keep the length.
  check(zv::WD(in).size() == in.size() && zv::KWD(in).size() == in.size());
  for (zv::Charset cs : {zv::Charset::kIso8859_2, zv::Charset::kWindows1250}) {
    const std::string there = zv::Cp852ToCharsetLossy(in, cs);
    check(there.size() == in.size());
    if (auto strict = zv::Cp852ToCharset(in, cs); strict.ok()) {
      check(*strict == there && *zv::CharsetToCp852(there, cs) == in);
    }
  }
  return 0;
}
