// Record images: the memory copy of a record that forms edit.
//
// For every field F of a table the run-wide variable "X" + F (in `vars`)
// holds the value being edited.  The four generic operations work on the
// table of the selected work area:
//   PUBI   declares the variables (existing values stay as they are),
//   INI    blanks them (blanks of the field's width, 0, empty date, false),
//   BEOLV  loads them from the current record,
//   CSERE  writes them back into the current record and commits; the caller
//          holds the lock.  The work-area digit is noted in MUPD, which ends
//          up in the sign-on log.
#pragma once

#include <string>

#include "app/variables.h"
#include "util/status.h"
#include "xbase/workarea.h"

namespace zv::app {

// A variable PUBI creates starts with the blank value of its field, so a
// form never meets a value of the wrong type.
Status PUBI(xbase::Workspace& ws, Variables& vars);
Status INI(xbase::Workspace& ws, Variables& vars);
// The record is read whole before any variable changes: a damaged field
// leaves the image as it was.
Status BEOLV(xbase::Workspace& ws, Variables& vars);
// Every field's value is checked and encoded before the record changes, so
// a missing variable or one of the wrong type writes nothing at all.
// Areas 1-9 are noted in `mupd` by their digit, each once.
Status CSERE(xbase::Workspace& ws, const Variables& vars, std::string* mupd);

}  // namespace zv::app
