// What the start-up's source files share: the start (REZUZUR, its steps
// and rules: startup.cpp), the start screen (KEZDKEP: start_screen.cpp) and
// the sign-on log (the sign-on record, HQUIT, BELEPETT: sign_on_log.cpp).
// Not for other users.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/run.h"
#include "app/startup.h"
#include "xbase/netuse.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

namespace zv::app::startup_internal {

// Ends a start that cannot go on, with the reason on the message row (when
// the screen is up) and on the error output.
[[noreturn]] void Refuse(Run& run, const std::string& message);

// The host path of a program path; a path that cannot be mapped goes to the
// error handler.
std::filesystem::path HostPath(const Run& run, const std::string& program_path);
bool Exists(const Run& run, const std::string& program_path);

// Opens a table in a free work area (NETUSE).  False when another user kept
// it through every attempt; any other failure goes to the error handler.
bool OpenTable(Run& run, const std::string& program_path, std::string_view alias, bool shared, int attempts,
               xbase::Waiter* waiter);
void CloseSelected(Run& run);

// Fields of the selected record; a field that cannot be read or written
// goes to the error handler.
bool HasField(xbase::WorkArea& area, std::string_view name);
xbase::Value Field(xbase::WorkArea& area, std::string_view name);
std::string FieldText(xbase::WorkArea& area, std::string_view name);
bool FieldLogical(xbase::WorkArea& area, std::string_view name);
void Put(xbase::WorkArea& area, std::string_view name, const xbase::Value& value);
// A failed status goes to the error handler, naming `file`.
void Check(const Status& st, std::string_view file);

// ---- The sign-on log (sign_on_log.cpp)

// KEZDKEP's step 14: this workstation's sign-on record (user, network name,
// start date and time, version) appended to the company year's log.
void WriteSignOnRecord(Run& run, xbase::Waiter* waiter);
// The end of a local run: the log's last record gets its end date and
// time and the tables written (MUPD).
void CloseLocalSignOn(Run& run, xbase::Waiter* waiter);

}  // namespace zv::app::startup_internal
