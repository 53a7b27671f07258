// The reader of date fields: F1, or Enter on a text that is not a date,
// opens the pop-up calendar next to the field.
//
// While a date field is edited F1 belongs to the calendar (the help bound to
// it comes back when the field is left).  The calendar starts on the
// field's value before editing, today when that is empty.  A date chosen in
// it goes into the field and completes the field as Enter does; leaving the
// calendar with Esc leaves the field as it was, still in edit.  Every other
// key edits the field as usual, and hot keys run as everywhere.
#pragma once

#include <memory>
#include <optional>

#include "ui/form.h"

namespace zv {

// Where the calendar of a field at (row, col) opens: below the field when it
// is on row 13 or above, otherwise above it; its left column 12 before the
// field's, kept within columns 1 to 47.
struct CalendarPlace {
  int top = 0;
  int left = 0;
};
CalendarPlace CalendarPlaceFor(int field_row, int field_col);

// GETCALAPPLYKEY: applies one key to a date field.  Returns the key the
// field then handles as usual, or none when the calendar took it.
std::optional<Key> GETCALAPPLYKEY(FormField& field, EditTarget& edit, const Key& k);

// GETCALENDARREADER: the reader Form::DateField gives every date field.
std::shared_ptr<FieldReader> GETCALENDARREADER();

}  // namespace zv
