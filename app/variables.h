// The name -> value table of the run: values the program looks up by a name
// it composes while it runs (the record images "X" + field name, variables
// named in stored key texts, value lists offered by a field's name).
//
// Names are case-insensitive (stored upper case, ASCII letters folded).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zv::app {

class Variables {
 public:
  // Creates or overwrites `name`.
  void Set(std::string_view name, xbase::Value value);
  // The value of `name`, or nullptr when it was never set.
  const xbase::Value* Find(std::string_view name) const;
  xbase::Value* FindMutable(std::string_view name);
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The text of a character variable; "" for one that is missing or of
  // another type.
  std::string Text(std::string_view name) const;
  void Erase(std::string_view name);

  // Value lists: arrays of texts whose first characters are the stored code
  // (KNAPLO, KJELL ...), and other arrays of the run (KNBA, TAFA ...).
  void SetList(std::string_view name, std::vector<std::string> items);
  // nullptr when there is no such list.
  const std::vector<std::string>* FindList(std::string_view name) const;

  static std::string Key(std::string_view name);

 private:
  std::map<std::string, xbase::Value, std::less<>> values_;
  std::map<std::string, std::vector<std::string>, std::less<>> lists_;
};

}  // namespace zv::app
