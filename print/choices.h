// The small shared questions and look-ups of reports: the output target
// (`ANYOMKER`), second-language names (`NYELV`), amounts in the foreign
// currency (`DEVKI`), the wildcard match `RESZEK`, the F9 copy key (`F9BE`)
// and the unit name (`EGYSNEVE`).
//
// The questions are asked through a ChoiceAsker that the console supplies
// (the one-line choice bar of the bottom row); the tests answer with a
// script.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::print {

// Offers `options` (code page 852) after `caption` on the bottom line with
// option `default_choice` (1-based) highlighted; returns the chosen option,
// 1-based, or 0 for Esc (`MFEL`).
using ChoiceAsker = std::function<int(std::string_view caption,
                                      const std::vector<std::string>& options,
                                      int default_choice)>;

// The chosen output target.  At most one flag is true; none after Esc, when
// the report is still written to its print file but not delivered.
struct Target {
  bool ANYOM = false;  // printer
  bool KEPRE = false;  // screen
  bool PDFBE = false;  // PDF
};

// "Nyomtatóra" / "Képernyőre" / "PDF-be", default "Képernyőre".
Target ANYOMKER(const ChoiceAsker& ask);

// With `KETNYELV`: "A idegen nyelvü kiíratás:" "Igen"/"Nem" (default
// "Nem"); returns `FN`: "2" for "Igen", else "".
std::string NYELV(bool KETNYELV, const ChoiceAsker& ask);

// With `DEVES`: "Devizában kiírás:" "Igen"/"Nem" (default "Nem"); returns
// `DEVBEN`.
bool DEVKI(bool DEVES, const ChoiceAsker& ask);

// `value` with every position where `pattern` holds "?" replaced by "?",
// cut to the length of `pattern`.  The caller compares the result with the
// pattern: equal means a prefix match in which "?" matches any character.
// Positions past the end of `value` stay missing, so a value shorter than
// the pattern never matches.
std::string RESZEK(std::string_view value, std::string_view pattern);

// The key binding `F9BE` makes: F9 types the trimmed from-account
// `QFOKSZAM1` into the next field.  The console registers it.
using KeyTextBinder = std::function<void(std::string_view key_name, std::string text)>;
bool F9BE(std::string_view QFOKSZAM1, const KeyTextBinder& bind);

// With units kept (`EGYSES`) and a unit code `QEGYSEG` given: the trimmed
// `GYUKNEV` of that code in `fkgyuk` when it is not empty; else `KEGYSNEV`
// unchanged (callers preset it to the generic label `EGYSNEV`).
using UnitNameLookup = std::function<std::optional<std::string>(std::string_view code)>;
std::string EGYSNEVE(bool EGYSES, std::string_view QEGYSEG, std::string KEGYSNEV,
                     const UnitNameLookup& GYUKNEV_of);

}  // namespace zv::print
