// The print device: a print file written by row and column.
//
// Reports place their text the way they place it on the screen, by row and
// column.  The device keeps the current row and column (both 0 when the file
// is opened) and turns each move into the bytes a printer understands:
//   - to a later row: CR LF once per row passed, then blanks up to the column;
//   - to a lower column on the same row: CR, then blanks up to the column;
//   - to a row lower than the current one: a new page, form feed + CR, the
//     row restarts at 0, then CR LF down to the row and blanks to the column.
// Every byte written, control strings included, advances the column by one.
// A column below 0 (a title wider than its report) is taken as 0.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/status.h"

namespace zv::print {

class PrintFile {
 public:
  PrintFile() = default;
  ~PrintFile();
  PrintFile(const PrintFile&) = delete;
  PrintFile& operator=(const PrintFile&) = delete;
  PrintFile(PrintFile&& other) noexcept;
  PrintFile& operator=(PrintFile&& other) noexcept;

  // Creates `path`, or truncates it when it exists.
  static Result<PrintFile> Create(const std::filesystem::path& path);

  bool is_open() const { return file_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }

  // The current position (PROW(), PCOL()).
  int row() const { return row_; }
  int col() const { return col_; }

  // Moves to (row, col) by the rules above.
  Status MoveTo(int row, int col);
  // Moves to (row, col) and writes `text` there (@ row, col SAY text).
  Status WriteAt(int row, int col, std::string_view text);
  // Writes `text` at the current position (??).
  Status Write(std::string_view text);
  // CR LF, then `text` at column 0 of the next row (?).
  Status NewLine(std::string_view text = {});
  // Form feed + CR; row and column restart at 0 (EJECT).
  Status Eject();
  // Sets the counters without writing anything (SETPRC).
  void SetPosition(int row, int col);

  // Flushes and closes; reports a write that did not reach the file.
  Status Close();

 private:
  Status Put(std::string_view bytes);
  // `piece` (" " or "\r\n") `times` times over.
  Status PutRepeated(std::string_view piece, int times);

  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  int row_ = 0;
  int col_ = 0;
  bool failed_ = false;
};

}  // namespace zv::print
