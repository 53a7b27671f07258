// The table context: which table the generic entry and browse operations
// (the record editor, the browse grids, the lists) work on.  The menu sets
// it before such an operation runs; they read it.
#pragma once

#include <string>

namespace zv::app {

struct TableContext {
  int ALLOMANY = 0;    // the table's number: 1 accounts, 2 work file, 4 collector codes, 5 journals ...
  std::string AKTALL;  // its alias
  std::string AKTNEV;  // its title
  std::string AKTIND;  // the index it is worked on in
  // The two texts of the info line: the title and the mode word
  // ("Felvitel", "Keresés").
  std::string JAR1;
  std::string JAR2;
};

}  // namespace zv::app
