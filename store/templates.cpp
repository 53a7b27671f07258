/*
 * Builds template tables in the program directory from ";"-separated data files: statement rows
 * (merl.csv, erki.csv) and the return row definitions (d65a.csv). ReadCsv splits the lines after a
 * required header, the Load functions check each line and convert its texts from UTF-8 to CP852,
 * and the Write functions lay the rows out in the catalogue's layout through
 * install_internal::WriteTable. WriteTemplates loads all three files before writing anything, so
 * one bad line stops it before any table is written; existing template files are left as they are.
 */
#include "store/templates.h"

#include <fstream>
#include <set>

#include "store/catalog.h"
#include "store/install_internal.h"
#include "util/cp852.h"
#include "util/decimal.h"
#include "util/text.h"
#include "xbase/value.h"

namespace zv::store {
namespace fs = std::filesystem;
using install_internal::Row;
using xbase::Value;

namespace {

// The ";"-separated lines of a data file after its header, with their line
// numbers; "#" lines and blank lines are skipped.
struct CsvLine {
  int number;
  std::vector<std::string> fields;
};

// The first line that is neither blank nor "#" must equal `header` exactly, untrimmed. Fields are
// not quoted: "a;;b" gives "a", "" and "b", and a trailing ";" gives a trailing empty field. A "#"
// counts only in the first column. A file with only comments and blank lines is reported empty.
Result<std::vector<CsvLine>> ReadCsv(const fs::path& csv, std::string_view header) {
  std::ifstream in(csv, std::ios::binary);
  if (!in) return NotFound("cannot read " + csv.string());
  std::vector<CsvLine> lines;
  std::string line;
  int number = 0;
  bool header_seen = false;
  while (std::getline(in, line)) {
    ++number;
    // Stripping the CR lets files with Windows line ends pass the exact header comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (AllTrim(line).empty() || line[0] == '#') continue;
    if (!header_seen) {
      if (line != header) return BadInput(csv.string() + " line " + std::to_string(number) + ": the header \"" +
                                          std::string(header) + "\" is missing");
      header_seen = true;
      continue;
    }
    CsvLine l{number, {}};
    size_t start = 0;
    for (;;) {
      const size_t semi = line.find(';', start);
      l.fields.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    lines.push_back(std::move(l));
  }
  if (!header_seen) return BadInput(csv.string() + ": empty");
  return lines;
}

Status LineError(const fs::path& csv, int line, const std::string& why) {
  return BadInput(csv.string() + " line " + std::to_string(line) + ": " + why);
}

// A title cut to `width` at a word boundary where there is one.
std::string Shorten(const std::string& text, size_t width) {
  // Cuts at the last space at or before `width` when that keeps at least half the width, otherwise
  // hard at `width`. Width 10, "abcdefgh ijk": the space at 8 is kept, giving "abcdefgh"; "abc
  // defghijkl" has its space at 3 (< 5) and gives "abc defghi".
  if (text.size() <= width) return text;
  const size_t space = text.rfind(' ', width);
  return RTrim(text.substr(0, space == std::string::npos || space < width / 2 ? width : space));
}

// Zero-padded row number: 7 gives "007".
std::string Digits3(size_t n) { return PadLeft(std::to_string(n), 3, '0'); }

// The statement template of the given form year: SOR and ESOR are six wide
// from 2016, three before; a key is cut to its field.
Status WriteStatementTemplate(const fs::path& path, const std::vector<StatementRow>& rows, int year) {
  // Takes the key width from the first field of the year's layout. A row without its own key gets
  // its position ("001", "002", ...), which BSOR and RN always carry; a 2015 key "A12345" is cut
  // to "A12". The title goes in three widths: 52, 26 and 110.
  LayoutContext context;
  context.year = year;
  ZV_ASSIGN_OR_RETURN(auto fields, Layout("merl", context));
  const size_t sor_width = static_cast<size_t>(fields[0].width);
  std::vector<Row> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const StatementRow& r = rows[i];
    const std::string number = Digits3(i + 1);
    const std::string sor = r.SOR.empty() ? number : r.SOR;
    out.push_back(Row{{"SOR", Value(sor.substr(0, sor_width))},
                      {"MERNEV", Value(Shorten(r.MERNEV, 52))},
                      {"EF", Value(r.EF)},
                      {"MERNEVOS", Value(Shorten(r.MERNEV, 26))},
                      {"BSOR", Value(number)},
                      {"MERNEVA", Value(Shorten(r.MERNEV, 110))},
                      {"RN", Value(number)}});
  }
  return install_internal::WriteTable(path, fields, out);
}

Status WriteReturnDefinitions(const fs::path& path, const std::vector<ReturnRowDef>& rows) {
  // One record per definition, all with the same layout, which does not depend on the year; AFK is
  // stored as a number, the rest as text.
  ZV_ASSIGN_OR_RETURN(auto fields, Layout("d65a", LayoutContext{}));
  std::vector<Row> out;
  for (const ReturnRowDef& r : rows) {
    out.push_back(Row{{"TBE", Value(r.TBE)}, {"BS", Value(r.BS)}, {"MSOR", Value(r.MSOR)},
                      {"SZ1", Value(r.SZ1)}, {"FL", Value(r.FL)},  {"BL", Value(r.BL)},
                      {"LAP", Value(r.LAP)}, {"O0", Value(r.O0)},  {"O1", Value(r.O1)},
                      {"O2", Value(r.O2)},   {"AFK", Value::Int(r.AFK)}, {"ALG", Value(r.ALG)}});
  }
  return install_internal::WriteTable(path, fields, out);
}

// A filesystem error counts as not existing, so the template is then written.
bool Exists(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  return fs::exists(install_internal::Existing(dir, name), ec);
}

}  // namespace

// Each line needs exactly three fields, side E, F or K, a non-empty title and a trimmed key of at
// most 6 characters (the widest key width); only the title is converted to CP852. A file without
// rows is an error.
Result<std::vector<StatementRow>> LoadStatementRows(const fs::path& csv) {
  ZV_ASSIGN_OR_RETURN(auto lines, ReadCsv(csv, "SOR;EF;MERNEV"));
  std::vector<StatementRow> rows;
  for (const CsvLine& l : lines) {
    if (l.fields.size() != 3) return LineError(csv, l.number, "three fields separated by \";\" are needed");
    StatementRow row;
    row.SOR = AllTrim(l.fields[0]);
    row.EF = AllTrim(l.fields[1]);
    auto title = Utf8ToCp852(AllTrim(l.fields[2]));
    if (!title.ok()) return LineError(csv, l.number, title.status().message());
    row.MERNEV = *title;
    if (row.EF != "E" && row.EF != "F" && row.EF != "K") {
      return LineError(csv, l.number, "the side must be \"E\", \"F\" or \"K\"");
    }
    if (row.MERNEV.empty()) return LineError(csv, l.number, "the title is empty");
    if (row.SOR.size() > 6) return LineError(csv, l.number, "the row key is longer than 6 characters");
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return BadInput(csv.string() + ": no rows");
  return rows;
}

Result<std::vector<ReturnRowDef>> LoadReturnRows(const fs::path& csv) {
  ZV_ASSIGN_OR_RETURN(auto lines, ReadCsv(csv, "MSOR;TBE;BS;SZ1;FL;BL;LAP;O1;O2;O0;AFK;ALG"));
  std::vector<ReturnRowDef> rows;
  std::set<std::string> seen;
  for (const CsvLine& l : lines) {
    // Every field is trimmed and converted before any check, so the checks see the stored CP852
    // text.
    if (l.fields.size() != 12) return LineError(csv, l.number, "twelve fields separated by \";\" are needed");
    std::vector<std::string> f;
    for (const std::string& field : l.fields) {
      auto text = Utf8ToCp852(AllTrim(field));
      if (!text.ok()) return LineError(csv, l.number, text.status().message());
      f.push_back(*text);
    }
    ReturnRowDef r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], 0, f[11]};
    // MSOR must be exactly three digits and not repeated in the file.
    if (r.MSOR.size() != 3 || r.MSOR.find_first_not_of("0123456789") != std::string::npos) {
      return LineError(csv, l.number, "\"" + r.MSOR + "\" is not a three-digit row code");
    }
    if (!seen.insert(r.MSOR).second) return LineError(csv, l.number, "row " + r.MSOR + " is repeated");
    // Sheet and column codes may be empty or one letter.
    for (const std::string* code : {&r.O0, &r.O1, &r.O2, &r.BL}) {
      if (code->size() > 1 || (code->size() == 1 && !std::isalpha(static_cast<unsigned char>((*code)[0])))) {
        return LineError(csv, l.number, "a sheet or column code is one letter");
      }
    }
    // One to three digits, so stoi cannot overflow: "27" gives 27, while an empty text, "5%" or
    // "1000" are rejected.
    if (f[10].empty() || f[10].find_first_not_of("0123456789") != std::string::npos || f[10].size() > 3) {
      return LineError(csv, l.number, "the rate \"" + f[10] + "\" is not a whole number");
    }
    r.AFK = std::stoi(f[10]);
    rows.push_back(std::move(r));
  }
  // The period table's field names must come out valid and distinct.
  std::vector<ReturnRowColumns> columns;
  for (const ReturnRowDef& r : rows) columns.push_back({r.MSOR, r.BL, r.O0, r.O1, r.O2});
  ZV_RETURN_IF_ERROR(PeriodTableLayout(columns).status().WithContext(csv.string()));
  return rows;
}

Status WriteTemplates(const fs::path& program_dir, const fs::path& data_dir) {
  ZV_ASSIGN_OR_RETURN(auto merl, LoadStatementRows(data_dir / "merl.csv"));
  ZV_ASSIGN_OR_RETURN(auto erki, LoadStatementRows(data_dir / "erki.csv"));
  ZV_ASSIGN_OR_RETURN(auto d65a, LoadReturnRows(data_dir / "d65a.csv"));
  // From 2016 one template of each ("UA"); before, the forms "A" and "OA".
  struct Template {
    const char* file;
    const std::vector<StatementRow>* rows;
    int year;
  } templates[] = {
      {"merlUA.dbf", &merl, 2016}, {"erkiUA.dbf", &erki, 2016},
      {"merlA.dbf", &merl, 2015},  {"erkiOA.dbf", &erki, 2015},
  };
  for (const Template& t : templates) {
    // An existing template is kept, so local changes to it survive a reinstall.
    if (Exists(program_dir, t.file)) continue;
    ZV_RETURN_IF_ERROR(WriteStatementTemplate(program_dir / t.file, *t.rows, t.year));
  }
  // Each year in kReturnYears gets its own d<EV>65a.dbf, all with the same definitions.
  for (int year : kReturnYears) {
    const std::string file = "d" + YearNamesOf(year).EV + "65a.dbf";
    if (Exists(program_dir, file)) continue;
    ZV_RETURN_IF_ERROR(WriteReturnDefinitions(program_dir / file, d65a));
  }
  return Status::Ok();
}

}  // namespace zv::store
