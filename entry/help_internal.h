// What the source files of the help (help.cpp: the dispatch, help_lists.cpp:
// the pick lists, help_tables.cpp: the table look-ups, help_texts.cpp: the
// texts) share.  Not for other users.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run.h"
#include "term/console.h"

namespace zv::entry::help_internal {

// The field F1 was pressed on.
struct HelpField {
  std::string name;              // the variable, upper case ("XNAPLO")
  std::string key;               // its look-up key ("NAPLO")
  EditTarget* target = nullptr;  // the field being edited
  std::string value;             // what the field holds now (the edit buffer)
  int row = 0;                   // the cursor's row: the box goes below it

  // Another field of the form by its variable ("XDATUM"): from the form,
  // else from the record image in the run's variables; "" when neither
  // has it.
  std::string Other(const app::Run& run, std::string_view variable) const;
};

// What a help hands back to the field once the screen is restored.
struct HelpChoice {
  // Typed into the field: Home, Del as many times as the field is long,
  // then this (already cut to the field and trimmed).
  std::optional<std::string> typed;
  // Companion fields set directly: (variable, text).
  std::vector<std::pair<std::string, std::string>> companions;
  // A text left on the status row ("F9 - " + account).
  std::string status;
};

// The value an entry of a list gives a field `width` long: its first
// `width` characters from `from` (0-based) on, trimmed.
std::string EntryValue(std::string_view entry, size_t from, int width);

// Pick lists: the value list (or account list, or partner list) of the
// field; nothing chosen: no value.
std::optional<HelpChoice> CodeListHelp(app::Run& run, const HelpField& field, bool accounts);
std::optional<HelpChoice> PartnerListHelp(app::Run& run, const HelpField& field);
std::optional<HelpChoice> FileListHelp(app::Run& run, const HelpField& field);

// A table look-up of DBEDITES.
std::optional<HelpChoice> TableHelp(app::Run& run, const HelpField& field);

// The texts: each waits for a key.
void MeralgHelp(const app::Run& run);
void MalgkivHelp(const app::Run& run);
void MenuHelp(const app::Run& run);
void KeyHelp(const app::Run& run);

// The first three characters of `account` are in the customer or the
// supplier groups (KNBA of journals "5" and "6").
bool PartnerGroup(const app::Run& run, std::string_view account);

}  // namespace zv::entry::help_internal
