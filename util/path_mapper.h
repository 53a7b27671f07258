// The one place where the program's own paths become paths of this machine.
//
// The program speaks of paths the way its tables and its users do:
// "\KORVANT\REZUZUR\FOKCEG.DBF", "F:\KONYV\MINTA\", "fkszam22.dbf".  The
// mapper turns them into host paths:
//   - a drive letter maps to a directory: environment KORVANT_DRIVE_<LETTER>,
//     drive C defaulting to "/";
//   - a path that starts with "\" but has no drive is on the current drive;
//   - a relative path is relative to the current directory;
//   - "\" and "/" both separate components;
//   - each component is matched case-insensitively against what exists (the
//     tables were written by programs that did not care about case); a
//     component that does not exist yet keeps the case the program gave it.
// Paths are code page 852 text; host names are UTF-8.  No path is ever handed
// to a shell.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv {

class PathMapper {
 public:
  // Drive C on "/", current drive C, drives from KORVANT_DRIVE_<LETTER>.
  static PathMapper FromEnvironment();

  // Maps `letter` (A-Z, either case) to a host directory.
  void SetDrive(char letter, std::filesystem::path directory);
  // The host directory of a drive; empty when the drive is not mapped.
  std::filesystem::path DriveRoot(char letter) const;
  bool HasDrive(char letter) const;

  char current_drive() const { return current_drive_; }
  void set_current_drive(char letter);

  // The host path of a program path.  Fails with kNotFound for an unmapped
  // drive and kBadInput for an empty or malformed path.
  Result<std::filesystem::path> Map(std::string_view program_path) const;

  // True when `name` can safely become one component of a path: not empty,
  // no separators, no drive colon, not "." or "..", no control characters.
  // Names that come from tables or from the user (a company directory, a
  // user code) are checked with this before they are joined into a path.
  static bool IsPlainName(std::string_view name);

 private:
  std::map<char, std::filesystem::path> drives_;
  char current_drive_ = 'C';
};

// The entry of `dir` whose name equals `name` ignoring case (code page 852
// letters included), or `dir / name` when there is none.
std::filesystem::path MatchCaseInsensitive(const std::filesystem::path& dir, std::string_view name_utf8);

}  // namespace zv
