// The copies of a record image that a form edits.
//
// The record image lives in the run's variables ("X" + field name, made by
// PUBI, blanked by INI, loaded by BEOLV, written by CSERE).  A form edits
// variables through stable pointers, so the editor keeps a copy of each
// variable a field asks for: Load() refreshes every copy from the run's
// variables (after INI or BEOLV), Store() puts them back (before CSERE).
// A variable that does not exist, or holds another type, gets no pointer.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "app/variables.h"
#include "util/date.h"
#include "util/decimal.h"

namespace zv::entry {

class Image {
 public:
  explicit Image(app::Variables& vars) : vars_(vars) {}

  // The edited copy of `name` ("XFOKSZAM"), taken from the variables when
  // first asked for; nullptr when the variable is missing or of another
  // type.  Pointers stay valid for the life of the image.
  std::string* Text(std::string_view name);
  Decimal* Number(std::string_view name);
  Date* DateOf(std::string_view name);
  bool* Logical(std::string_view name);

  // The current value of a text variable ("" when there is none): the
  // edited copy when there is one, else the run's variable.
  std::string TextOf(std::string_view name) const;
  Decimal NumberOf(std::string_view name) const;
  Date DateValue(std::string_view name) const;

  // Sets a variable (the copy and the run's variable alike).
  void Set(std::string_view name, const xbase::Value& value);

  // Every copy again from the run's variables.
  void Load();
  // Every copy into the run's variables.
  void Store() const;

 private:
  app::Variables& vars_;
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, Decimal, std::less<>> numbers_;
  std::map<std::string, Date, std::less<>> dates_;
  std::map<std::string, bool, std::less<>> logicals_;
};

}  // namespace zv::entry
