// What the user is told when a table or file did not open.
//
// A failed open has three different causes, and the message says which:
// another workstation keeps the file ("Más matatja!  " + path: try again
// later), the file is not there ("Hiányzik a file: " + path: it must be
// restored or created), or it is there but cannot be read ("Sérült a file"
// or "Nem nyitható meg").  Telling a missing file as somebody else's use
// sends the accountant to wait for a colleague who does not exist.
#pragma once

#include <string>
#include <string_view>

#include "util/status.h"

namespace zv::app {

struct Run;

// "Hiányzik a file: " + path.
std::string MissingFileMessage(std::string_view path);

// The failure of an open of `path` as a Status carrying the message for the
// message row.  `opened` is what NETUSE answered: false (another user kept
// the file through every attempt) or an error.  `tail` follows the path of
// the sharing message only (" Próbálja máskor!").
//   false or kSharing  kSharing   "Más matatja!  " + path + tail
//   kNotFound          kNotFound  "Hiányzik a file: " + path
//   kCorrupt           kCorrupt   "Sérült a file: " + path + " (" + detail + ")"
//   other              its code   "Nem nyitható meg: " + path + " (" + detail + ")"
// An open that succeeded gives Ok.
Status OpenRefused(const Run& run, const Result<bool>& opened, std::string_view path, std::string_view tail = {});

}  // namespace zv::app
