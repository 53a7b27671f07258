#include "print/text.h"

#include <stdexcept>

#include "util/cp852.h"

namespace zv::print {

std::string Cp852(std::string_view utf8) {
  auto r = Utf8ToCp852(utf8);
  if (!r.ok()) throw std::logic_error("text not in code page 852: " + r.status().ToString());
  return std::move(r).value();
}

std::string Trim(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace zv::print
