// The regression files of tests/regress/ (README.md there): each a small
// company year loaded with zarevov-dbf, one batch command of the real
// program, and the tables and print files it must leave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/testing.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/decimal.h"
#include "xbase/table.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// One CSV line split into cells (quotes as zarevov-dbf writes them).
std::vector<std::string> SplitCsv(const std::string& line) {
  // The vector starts with one empty cell, so an empty line gives one empty cell and each unquoted
  // comma opens the next; for example `a,"b,""c"""` splits into `a` and `b,"c"`.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one quote character; `++i` skips its second
      // half.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else if (c != '\r') {
      // A CR outside quotes is dropped, so a CR LF ending leaves nothing in the last cell.
      cells.back() += c;
    }
  }
  return cells;
}

std::string JoinCsv(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    // Cells with no comma or quote are written bare; the rest are quoted with inner quotes
    // doubled, which is the form SplitCsv reads back.
    if (cells[i].find_first_of(",\"") == std::string::npos) {
      out += cells[i];
      continue;
    }
    out += '"';
    for (char c : cells[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  // Only spaces are trimmed; a cell made only of spaces becomes empty.
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  // Splits on any whitespace; directive lines are parsed this way, so no argument of a directive
  // can contain a blank.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A table dumped as CSV, only `columns` (every column when empty), cells trimmed.
std::vector<std::string> Dump(const fs::path& table, const std::vector<std::string>& columns, std::string* error) {
  std::string out;
  // The tool's CSV output starts with a header line of field names, which is read first.
  if (RunProgram({ZV_DBF_TOOL, "dump", table.string(), "--csv"}, &out) != 0) {
    *error = "zarevov-dbf dump " + table.string() + " failed";
    return {};
  }
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = SplitCsv(line);
  std::vector<size_t> pick;
  for (const std::string& c : columns) {
    size_t at = 0;
    while (at < header.size() && header[at] != c) ++at;
    // The output columns follow the order given in `columns`, not the table's order; an unknown
    // name stops the dump with an error.
    if (at == header.size()) {
      *error = table.filename().string() + " has no field " + c;
      return {};
    }
    pick.push_back(at);
  }
  if (columns.empty()) {
    for (size_t i = 0; i < header.size(); ++i) pick.push_back(i);
  }
  std::vector<std::string> rows;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> cells = SplitCsv(line);
    std::vector<std::string> kept;
    // Rows shorter than the header get empty cells, and each row is re-joined, so it can be
    // compared as one string with a line of the expected block.
    for (size_t i : pick) kept.push_back(i < cells.size() ? Trim(cells[i]) : "");
    rows.push_back(JoinCsv(kept));
  }
  return rows;
}

// Appends `rows` (CSV under a header naming some of the table's fields) to
// `table` with zarevov-dbf; the fields not named stay blank.
std::string Load(const fs::path& table, const std::vector<std::string>& rows, const fs::path& scratch) {
  std::string out;
  // This dump is used only for its header line, which gives the table's field order.
  if (RunProgram({ZV_DBF_TOOL, "dump", table.string(), "--csv"}, &out) != 0) return "cannot read " + table.string();
  const std::vector<std::string> fields = SplitCsv(out.substr(0, out.find('\n')));
  // `rows[0]` is the block's own header; the rows after it are data.
  if (rows.empty()) return "load " + table.filename().string() + ": no header row";
  const std::vector<std::string> named = SplitCsv(rows[0]);
  std::vector<size_t> where;
  for (const std::string& n : named) {
    size_t at = 0;
    while (at < fields.size() && fields[at] != n) ++at;
    if (at == fields.size()) return table.filename().string() + " has no field " + n;
    where.push_back(at);
  }
  // The scratch file is overwritten on each load and holds data rows only, with no header line.
  std::ofstream csv(scratch, std::ios::binary);
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string> given = SplitCsv(rows[r]);
    std::vector<std::string> full(fields.size());
    // Each given cell goes to its field's position; for table fields A,B,C, the header `C,A` and
    // the row `1,2` become `2,,1`. Cells beyond the header are ignored.
    for (size_t i = 0; i < where.size() && i < given.size(); ++i) full[where[i]] = given[i];
    csv << JoinCsv(full) << "\n";
  }
  csv.close();
  // `out` is reused here, so on failure the error carries the append command's own output.
  if (RunProgram({ZV_DBF_TOOL, "append", table.string(), scratch.string()}, &out) != 0) {
    return "zarevov-dbf append " + table.filename().string() + ": " + out;
  }
  return "";
}

// Sets FIELD=VALUE (UTF-8; T/F for a logical field, yyyymmdd for a date)
// on every live record of `table`.
std::string Set(const fs::path& table, const std::vector<std::string>& assignments) {
  // The table is opened exclusively because every live record is rewritten.
  auto t = xbase::Table::Open(table, {.exclusive = true});
  if (!t.ok()) return t.status().message();
  // Record numbers run from 1 to RecCount.
  for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
    if (!(*t)->Go(r).ok()) return "cannot read " + table.string();
    // Deleted records keep their values.
    if ((*t)->Deleted()) continue;
    for (const std::string& a : assignments) {
      const size_t eq = a.find('=');
      // Assignments are parsed again for each record; the first malformed one stops the directive.
      if (eq == std::string::npos) return "set: " + a + " is no FIELD=VALUE";
      const std::string name = a.substr(0, eq), text = a.substr(eq + 1);
      const int field = (*t)->FieldIndex(name);
      if (field < 0) return table.filename().string() + " has no field " + name;
      // The default is the text converted to CP852, or the raw text when it cannot be converted;
      // the switch below replaces it for typed fields.
      xbase::Value v(Utf8ToCp852Lossy(text).value_or(text));
      switch ((*t)->field(field).type) {
        // Any text other than `T`, `F` included, sets a logical field to false.
        case xbase::Type::kLogical: v = xbase::Value(text == "T"); break;
        case xbase::Type::kNumeric: v = xbase::Value(*Decimal::Parse(text)); break;
        case xbase::Type::kDate: v = xbase::Value(*Date::ParseDtos(text)); break;
        default: break;
      }
      if (Status put = (*t)->Put(field, v); !put.ok()) return put.message();
    }
  }
  // A failed close also fails the directive.
  Status closed = (*t)->Close();
  return closed.ok() ? "" : closed.message();
}

// A print file as lines of text: split at CR LF, trailing blanks dropped,
// the control bytes shown as <ESC>, <CR>, <FF> (others as <xx> in hex), the
// text in UTF-8, and today's date, which batch commands print as the
// working date, as {TODAY}.
std::vector<std::string> PrintLines(const fs::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "no print file " + file.filename().string();
    return {};
  }
  // The whole print file is read as raw bytes.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string today = Clock::Today().ToDisplay();
  std::vector<std::string> lines;
  size_t from = 0;
  // The `<=` test gives a line even for an empty file or after a final CR LF: "A\r\nB" gives A and
  // B, and "A\r\n" gives A and an empty line.
  while (from <= bytes.size()) {
    size_t end = bytes.find("\r\n", from);
    if (end == std::string::npos) end = bytes.size();
    std::string shown, text;
    // Printable runs are buffered and converted from CP852 as a whole, so no control byte passes
    // through the conversion.
    auto flush = [&] {
      shown += Cp852ToUtf8(text);
      text.clear();
    };
    for (size_t i = from; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      // Bytes 0x20 and above, the CP852 letters included, count as text.
      if (c >= 0x20) {
        text += static_cast<char>(c);
        continue;
      }
      flush();
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      // Only CR LF splits lines, so a lone CR shows as <CR>; a bell byte 0x07 shows as <07>.
      shown += c == 0x1b ? "<ESC>" : c == '\r' ? "<CR>" : c == '\f' ? "<FF>" : hex;
    }
    flush();
    // The search resumes at the replaced spot, so each occurrence of the date on the line is
    // replaced.
    for (size_t at = shown.find(today); at != std::string::npos; at = shown.find(today, at)) {
      shown.replace(at, today.size(), "{TODAY}");
    }
    // For an all-blank line, `npos + 1` wraps to 0 and the line becomes empty.
    lines.push_back(shown.substr(0, shown.find_last_not_of(' ') + 1));
    if (end == bytes.size()) break;
    // The step of 2 skips both the CR and the LF.
    from = end + 2;
  }
  return lines;
}

std::vector<fs::path> RegressionFiles() {
  std::vector<fs::path> files;
  // Only `.regress` files directly in tests/regress are collected.
  for (const auto& e : fs::directory_iterator(fs::path(ZV_SOURCE_DIR) / "tests" / "regress")) {
    if (e.path().extension() == ".regress") files.push_back(e.path());
  }
  // Sorting keeps the order of the test parameters the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

class Regression : public ::testing::TestWithParam<fs::path> {};

// Runs the file's directives in order.  The expectations (`exit`, `dump`, `print`)
// are checked; the file as it would be with what the run produced is
// compared with the file itself, so that ZV_UPDATE_GOLDEN=1 rewrites the
// expectations in place.
TEST_P(Regression, LeavesWhatItsFileExpects) {
  // All lines are read first, so a block can move the loop index ahead.
  std::ifstream in(GetParam());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  TempDir tmp;
  const fs::path root = tmp / "KORVANT";
  fs::path year;
  // `produced` rebuilds the file: directive lines are copied as they are, and expectation blocks
  // are replaced with what the run left.
  std::string produced;
  std::string error;
  // This stays -1 until a `run`, so an `exit` line before any run writes and expects -1.
  int last_exit = -1;
  std::string last_output;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    produced += line + "\n";
    const std::vector<std::string> w = Words(line);
    // Blank lines and `#` comments are only copied.
    if (w.empty() || w[0][0] == '#') continue;
    // The lines of a block, up to ".".
    auto block = [&] {
      // The block moves the outer `i` onto its closing "."; a file without the "." ends the block
      // at its last line.
      std::vector<std::string> b;
      while (++i < lines.size() && lines[i] != ".") b.push_back(lines[i]);
      return b;
    };
    // Failures name the file, the 1-based line and the directive.
    SCOPED_TRACE(GetParam().filename().string() + ":" + std::to_string(i + 1) + ": " + line);
    if (w[0] == "install" && w.size() >= 2) {
      // The installer runs first with only the root, then again to add the company year.
      ASSERT_EQ(RunProgram({ZV_INSTALLER, root.string()}), 0);
      std::vector<std::string> argv = {ZV_INSTALLER, root.string(), "--company", "Minta Kft.", "--dir", "MINTA",
                                       "--year", w[1]};
      // Words after the year are passed to the installer unchanged.
      argv.insert(argv.end(), w.begin() + 2, w.end());
      ASSERT_EQ(RunProgram(argv), 0);
      year = root / "REZUZUR" / "MINTA" / w[1];
      ASSERT_TRUE(fs::is_directory(year));
    } else if (w[0] == "load" && w.size() == 2) {
      const std::vector<std::string> rows = block();
      // A load block is input, so it is copied back verbatim.
      for (const std::string& r : rows) produced += r + "\n";
      produced += ".\n";
      error = Load(year / w[1], rows, tmp / "rows.csv");
      ASSERT_EQ(error, "");
    } else if (w[0] == "set" && w.size() >= 3) {
      error = Set(year / w[1], std::vector<std::string>(w.begin() + 2, w.end()));
      ASSERT_EQ(error, "");
    } else if (w[0] == "run" && w.size() >= 2) {
      std::vector<std::string> argv = {ZV_PROGRAM, "--batch"};
      argv.insert(argv.end(), w.begin() + 1, w.end());
      // KORVANT_DRIVE_C points at the temporary directory only while the program runs, and is
      // removed right after.
      ASSERT_EQ(setenv("KORVANT_DRIVE_C", tmp.path().c_str(), 1), 0);
      last_output.clear();
      // The status and output are kept for the `exit` and `output` directives that follow.
      last_exit = RunProgram(argv, &last_output);
      unsetenv("KORVANT_DRIVE_C");
    } else if (w[0] == "exit" && w.size() == 2) {
      // The line just copied and its newline are removed and replaced with the real status, so an
      // update writes the status that was actually seen.
      produced.resize(produced.size() - line.size() - 1);
      produced += "exit " + std::to_string(last_exit) + "\n";
      if (!UpdatingGoldenFiles()) { EXPECT_EQ(std::to_string(last_exit), w[1]) << last_output; }
    } else if (w[0] == "dump" && w.size() >= 2) {
      std::vector<std::string> columns;
      // The optional third word is a comma list of columns, such as `A,B`.
      if (w.size() >= 3) columns = SplitCsv(w[2]);
      const std::vector<std::string> expected = block();
      std::vector<std::string> actual = Dump(year / w[1], columns, &error);
      ASSERT_EQ(error, "");
      // "if COLUMN": only the rows where that column is neither blank nor zero.
      if (w.size() == 5 && w[3] == "if") {
        size_t at = 0;
        while (at < columns.size() && columns[at] != w[4]) ++at;
        ASSERT_LT(at, columns.size()) << w[4] << " is not a dumped column";
        std::vector<std::string> kept;
        for (const std::string& r : actual) {
          const std::string cell = SplitCsv(r)[at];
          // A cell made only of 0, '.' and '-' counts as zero: `0.00` and `-0` are dropped, while
          // `10.5` is kept.
          if (!cell.empty() && cell.find_first_not_of("0.-") != std::string::npos) kept.push_back(r);
        }
        actual = kept;
      }
      // The actual rows, not the expected ones, go into the rebuilt file, so an update rewrites
      // the block.
      for (const std::string& r : actual) produced += r + "\n";
      produced += ".\n";
      // While updating, only the golden comparison below runs.
      if (!UpdatingGoldenFiles()) { EXPECT_EQ(actual, expected) << w[1]; }
    } else if (w[0] == "print" && w.size() == 2) {
      const std::vector<std::string> expected = block();
      const std::vector<std::string> actual = PrintLines(year / w[1], &error);
      ASSERT_EQ(error, "");
      for (const std::string& r : actual) produced += r + "\n";
      produced += ".\n";
      if (!UpdatingGoldenFiles()) { EXPECT_EQ(actual, expected) << w[1]; }
    } else if (w[0] == "output" && w.size() == 1) {
      const std::vector<std::string> expected = block();
      std::vector<std::string> actual;
      // The output of the latest `run` is compared line by line, with CR removed.
      std::istringstream out(last_output);
      for (std::string l; std::getline(out, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        actual.push_back(l);
      }
      for (const std::string& r : actual) produced += r + "\n";
      produced += ".\n";
      if (!UpdatingGoldenFiles()) { EXPECT_EQ(actual, expected); }
    } else if (w[0] == "absent" && w.size() == 2) {
      // An `absent` line needs nothing more in the rebuilt file.
      EXPECT_FALSE(fs::exists(year / w[1])) << w[1];
    } else {
      // FAIL returns from the test, so the golden comparison is skipped.
      FAIL() << "unknown directive";
    }
  }
  // When every expectation matched, `produced` equals the file itself.
  EXPECT_TRUE(MatchesGoldenFile(GetParam(), produced));
}

// Each regression file becomes its own test case.
INSTANTIATE_TEST_SUITE_P(Files, Regression, ::testing::ValuesIn(RegressionFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name) {
                             // Test names may hold only letters, digits and underscores, so
                             // `vat-return.2` becomes `vat_return_2`.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zv::testing
