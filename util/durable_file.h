// The durability helpers: how a file reaches the disk, and how a file is
// replaced so that a crash leaves the old one or the new one, never a mix.
//
// Every writer of more than one record at a time uses these (docs/
// durability.md lists them); all of them go through util/os_file.h, the
// file-system seam, so the crash tests can end the process at any write.
//
// The beside name of a place is "<place>.<pid>.tmp": a process writes its
// new file there, flushes it and renames it over the place.  A crash leaves
// it behind as a stray; RemoveStrays takes away the strays of a place, and
// must only be called by a process that has the place to itself (it cannot
// tell another workstation's file in progress from a dead one's).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "util/os_file.h"
#include "util/status.h"

namespace zv {

// Flushes a file's contents to the disk.
Status SyncFile(const std::filesystem::path& path);

// "<place>.<pid>.tmp", in the place's directory.
std::filesystem::path BesideName(const std::filesystem::path& place);
// Whether `name` (a file name, no directory) is a beside name of any place.
bool IsBesideName(std::string_view name);
// Removes the beside files of `place` that crashed writers left (any pid).
Status RemoveStrays(const std::filesystem::path& place);
// Removes every beside file in `dir`.
Status RemoveStraysIn(const std::filesystem::path& dir);

// Renames `from` over `to` and flushes `to`'s directory.
Status RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `place` with what `write` writes to the path it is given (the
// beside name of `place`): then, with `flush`, the new file is flushed,
// renamed over the place and the directory flushed; without, only renamed
// (for files that can be made again, such as a temporary index).  When
// `write` or any step fails, the beside file is removed and the place is
// untouched.
Status ReplaceFile(const std::filesystem::path& place,
                   const std::function<Status(const std::filesystem::path& beside)>& write, bool flush = true);

// ReplaceFile with the whole contents given.
Status WriteFileDurably(const std::filesystem::path& place, std::string_view bytes);

// Replaces `place` with a copy of `from` (ReplaceFile).
Status CopyFileDurably(const std::filesystem::path& from, const std::filesystem::path& place);

// Copies the file `from` to `to` (replaced when it exists; with
// `must_be_new` an existing `to` is kExists), flushed to the disk.  `to` is
// written in place: callers copy beside the final place or into a folder
// that is renamed when whole.
Status CopyFileFlushed(const std::filesystem::path& from, const std::filesystem::path& to, bool must_be_new = false);

}  // namespace zv
