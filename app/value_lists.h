// The coded value lists of the run (`TOMBOK`) and the rule that checks a
// code against one.
//
// A value list is an array of texts whose first characters are the stored
// code and whose rest is the description F1 shows ("1  Bank        B ").  The
// lists are built once at start-up into `run.vars` under their own names
// (KNAPLO, KJELL, KSZT ...), because F1 finds the list of a field by
// composing "K" + the field's name.  Texts are code page 852 and keep the
// spacing and padding the pick lists rely on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::app {

struct Run;

// The list check: `value` is valid when some element of `list` begins with
// it.  As every comparison of the program, this matches on the length of
// `value`, so "" is in every non-empty list and "K " matches "K  kétsor".
bool InValueList(const std::vector<std::string>& list, std::string_view value);
// The 0-based index of the first element that begins with `value`, or -1.
int FindInValueList(const std::vector<std::string>& list, std::string_view value);

// Builds every value list into `run.vars` for `run.MUEV` and the company
// switches (`ELKTGN`), and sets `KNDB`, `TOMBOS` and `DBEDITES`.  Call after
// the year and the company register record are known.
void TOMBOK(Run& run);

// The journal list: eight journals, ten with cost centres (`ELKTGN`).
std::vector<std::string> KnaploList(bool elktgn);
// `KNDB`: the number of journals.
int KndbFor(bool elktgn);
// `TOMBOS`: the fields whose F1 offers a fixed value list.
std::string TombosFor(std::string_view muev);
// `DBEDITES`: the fields whose F1 browses a table.
std::string DbeditesFor(bool egyses);

}  // namespace zv::app
