// Numbers from table fields and typed texts, shown through arbitrary
// pictures: nothing may crash, a number template always gives its width, and
// a shown number reads back as the value it shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "util/decimal.h"
#include "util/picture.h"

using zv::Decimal;
using zv::Result;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // "picture|value"
  size_t bar = input.find('|');
  std::string_view picture = input.substr(0, bar);
  std::string_view value = bar == std::string_view::npos ? input : input.substr(bar + 1);

  for (int decimals : {0, 2, 8}) {
    Result<Decimal> field = Decimal::ParseDbf(value, decimals);
    if (field.ok()) {
      Result<std::string> bytes = field->ToDbf(40, decimals);
      if (!bytes.ok() || !(Decimal::ParseDbf(*bytes, decimals).value_or(Decimal::FromInt(1)) == *field)) {
        std::abort();
      }
    }
  }

  zv::Picture p = zv::Picture::Parse(picture);
  (void)p.Format(value);
  (void)p.ParseText(value);
  (void)p.ParseNumber(value);
  for (int pos = -1; pos <= static_cast<int>(picture.size()); ++pos) {
    (void)p.Accepts(pos, 'a', true);
    (void)p.Shape(pos, 0xA0);
  }

  Result<Decimal> number = Decimal::Parse(value);
  if (!number.ok()) return 0;
  std::string shown = p.Format(*number);
  if (p.has_mask()) {
    if (shown.size() != p.mask().size()) std::abort();
    // The template's own letters read back only when they are plain digits,
    // points, separators and blanks.
    if (p.mask().find_first_not_of("9#.,") != std::string::npos || p.zero_blank()) return 0;
    if (shown.find('*') != std::string::npos) return 0;
    Decimal expected;
    try {
      expected = number->Round(p.decimals());
    } catch (const std::overflow_error&) {
      return 0;  // no 64-bit value with the template's decimals
    }
    Result<Decimal> back = p.ParseNumber(shown);
    if (!back.ok() || !(*back == expected)) std::abort();
  }
  return 0;
}
