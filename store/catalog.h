// The table catalogue: every table of the system in one declarative list.
//
// For each table it says where the file lives (its class), how the file is
// named (a pattern with the year suffix and the statement types filled in
// per run), the alias and fixed work area it is opened under, its record
// layout field by field, its index files with tag and key text, and who
// creates it when it is missing.  Record layouts depend on the run: the
// company switches MGI and EGYSES and the business year choose fields and
// widths.  Such a dependence is data (a Condition on the field), evaluated
// against a LayoutContext, never code per table.
//
// Everything that opens, creates, checks or converts a table asks here; no
// layout is written twice.  docs/tables.md gives the maintainer's overview.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/dbf_format.h"
#include "xbase/value.h"

namespace zv::store {

// ---------------------------------------------------------------------------
// Run conditions

// What selects a layout variant: the business year (MUEV as a number) and
// the company switches that change fields.
struct LayoutContext {
  int year = 0;         // four-digit business year
  bool MGI = false;     // quantity and collector-code fields in use
  bool EGYSES = false;  // unit codes in use
};

// Company switches a condition can name, as bits.
enum SwitchBit : uint8_t {
  kSwitchMGI = 1 << 0,
  kSwitchEGYSES = 1 << 1,
};

// When a field (or a table, or an index) exists.  Every stated bound must
// hold; an all-zero Condition always holds.
struct Condition {
  int from_year = 0;    // the business year is at least this (0: no bound)
  int before_year = 0;  // the business year is below this (0: no bound)
  uint8_t all_of = 0;   // every switch named here is on
  uint8_t none_of = 0;  // every switch named here is off
  uint8_t any_of = 0;   // when not 0: at least one switch named here is on

  constexpr bool always() const {
    return from_year == 0 && before_year == 0 && all_of == 0 && none_of == 0 && any_of == 0;
  }
};

inline constexpr Condition kAlways{};
constexpr Condition FromYear(int year) { return Condition{.from_year = year}; }
constexpr Condition BeforeYear(int year) { return Condition{.before_year = year}; }
constexpr Condition IfOn(uint8_t switches) { return Condition{.all_of = switches}; }
constexpr Condition IfOff(uint8_t switches) { return Condition{.none_of = switches}; }
constexpr Condition IfAnyOn(uint8_t switches) { return Condition{.any_of = switches}; }

bool Holds(const Condition& condition, const LayoutContext& context);

// "MGI", "from 2016", "before 2016", "not EGYSES", "MGI or EGYSES", joined
// by ", "; "" for a condition that always holds.
std::string Describe(const Condition& condition);

// ---------------------------------------------------------------------------
// Record layouts

struct FieldSpec {
  std::string_view name{};
  xbase::Type type = xbase::Type::kChar;
  int width = 0;
  int decimals = 0;
  Condition when{};  // the field exists only under this condition
};

constexpr FieldSpec C(std::string_view name, int width, Condition when = kAlways) {
  return FieldSpec{name, xbase::Type::kChar, width, 0, when};
}
constexpr FieldSpec N(std::string_view name, int width, int decimals, Condition when = kAlways) {
  return FieldSpec{name, xbase::Type::kNumeric, width, decimals, when};
}
constexpr FieldSpec D(std::string_view name, Condition when = kAlways) {
  return FieldSpec{name, xbase::Type::kDate, 8, 0, when};
}
constexpr FieldSpec L(std::string_view name, Condition when = kAlways) {
  return FieldSpec{name, xbase::Type::kLogical, 1, 0, when};
}

// One record layout, shared by the tables that name it.  A field whose
// width changes with the run appears once per variant, under exclusive
// conditions, at its position.
struct LayoutSpec {
  std::string_view name{};  // e.g. "fkforw" (the voucher line), "merl" (statement rows)
  std::span<const FieldSpec> fields{};
};

// Every layout of the catalogue.
std::span<const LayoutSpec> AllLayouts();

// The layout spec called `name` (case ignored); nullptr when unknown.
const LayoutSpec* FindLayout(std::string_view name);

// The fields of a layout in the given run, in file order, with their record
// offsets filled in.
std::vector<xbase::FieldDef> Evaluate(const LayoutSpec& layout, const LayoutContext& context);

// The expected fields of a table in the given run.  `table` is a catalogue
// key ("fkforw", "merl", "FOKCEG"), a file name ("fkforw22",
// "FKFORG22.DBF", a path is allowed) or a layout name.  kNotFound for an
// unknown name; kUnsupported for a table whose layout is not fixed
// (the VAT period table: see PeriodTableLayout; workstation temporaries).
Result<std::vector<xbase::FieldDef>> Layout(std::string_view table, const LayoutContext& context);

// The layout the layout check uses for a file, chosen by the beginning of
// its base name: "fokceg", "fkszam", "fkfor" or "fkfelad", "fksabl",
// "fkszfo", "fkgyuk", "fknagy", "merl" or "erki", "konst", "szoveg", "log".
// kNotFound for any other file (the check leaves it alone).
Result<const LayoutSpec*> CheckedLayoutForFile(std::string_view file);

// One row of the VAT return's row definitions, as far as the period table
// needs it.
struct ReturnRowColumns {
  std::string MSOR;  // row code, three digits
  std::string BL;    // sheet letter
  std::string O0, O1, O2;  // column codes; blank = no such column
};

// The period table B yy 65a: BKEZD C 8, BVEGD C 8, JZ C 1, then one N 11.0
// field per row and non-empty column code, in row order and column order
// 0, 1, 2, named BL + "0" + MSOR + column code.  kBadInput when a composed
// name is not a valid field name or repeats.
Result<std::vector<xbase::FieldDef>> PeriodTableLayout(std::span<const ReturnRowColumns> rows);

// The rights field of a user in the program register prgok: "U" + user code,
// C 1 (the rights level JOGSZ).
xbase::FieldDef UserRightsField(std::string_view user_code);

// ---------------------------------------------------------------------------
// Directory scheme and file names

inline constexpr std::string_view kGYOKER = "\\KORVANT";
inline constexpr std::string_view kCKOZOS = "\\KORVANT\\REZUZUR\\";
inline constexpr std::string_view kBACKPR = "\\korvant\\backup";
inline constexpr std::string_view kRESTPR = "\\korvant\\restore";

// The suite's programs whose posting files (fkfelad) the analytic import
// reads, each from \KORVANT\<program>\<company directory>.
inline constexpr std::string_view kSiblingPrograms[] = {"SZAMLA", "KESZLET", "BER",
                                                        "TARGYI", "SZAMLAZO", "RAKTAR"};

// What the directory names are computed from.
struct DirectoryInputs {
  char drive = 'C';        // the current drive at start
  std::string KONYVTAR{};  // company directory of the company record (trimmed here)
  std::string HDRV{};      // network drive letter of the company record; blank: local mode
  int year = 0;            // business year
  bool fkey_in_year_dir = false;  // fkey.dbf exists in the network year sub-directory
};

struct Directories {
  bool network = false;
  std::string GYOKER;     // \KORVANT
  std::string PGYOKER;    // drive + \KORVANT
  std::string CKOZOS;     // the program directory, with its separator
  std::string CKONYVTAR;  // company directory name, trimmed
  std::string company;    // company directory
  std::string year_dir;   // year directory (the company directory up to 1999)
  std::string HKOZ;       // prefix of company-year table names; empty in local mode
  std::string HKOZEVN;    // network company directory without separator (network only)
  std::string HENTFOK;    // common directory on the network drive (network only)
  std::string BACKPR;
  std::string RESTPR;
};

Directories DirectoryScheme(const DirectoryInputs& inputs);

// The year names: MUEV "2022", EV "22", ELEV "2021", EEV "21".
struct YearNames {
  std::string MUEV, EV, ELEV, EEV;
};
YearNames YearNamesOf(int year);

// A per-year table name: base + EV ("fkszam" + "22").
std::string PerYearFileName(std::string_view base, std::string_view EV);

// The previous business year's copy of a per-year table, addressed from the
// year directory: "..\2021\fkforg21" for base "fkforg" in 2022.
std::string PreviousYearFileName(std::string_view base, int year);

// ---------------------------------------------------------------------------
// Tables

enum class TableClass : uint8_t {
  kProductWide,    // \KORVANT
  kProgramCommon,  // the program directory (CKOZOS)
  kCompanyYear,    // HKOZ + name
  kSibling,        // \KORVANT\<program>\<company directory>
  kWorkstation,    // the current directory
};
std::string_view ClassName(TableClass table_class);

// How long a table stays open.
enum class Residence : uint8_t {
  kWholeRun,  // opened by maintenance into its fixed area and kept open
  kPerUse,    // opened, used and closed by the operation that needs it
  kNotOpened, // a file only copied (templates of the program directory)
};

// Who makes a table that is missing.
enum class CreateRule : uint8_t {
  kInstalled,              // installed with the system; never created here
  kYearChange,             // made by the year change from the previous year
  kEmptyCopyOfLayout,      // created empty with the layout of table `source`
  kEmptyCopyThenCheck,     // empty copy of `source`'s layout, then converted by the layout check
  kTemplateCopy,           // copy of the file of table `source`
  kCopyThenCheck,          // copy of the file of table `source`, then converted by the layout check
  kCreatedEmpty,           // created empty with its own layout
  kVatReturnSetup,         // by the VAT-return preparation (BEVSORBE)
  kCopyOfPreviousYear,     // copy of the previous year's file of the same table
  kCopyOfCommonTemplate,   // copy of table `source` of the program directory when the bank is offered
  kSafetyCopy,             // a copy of table `source` made by an operation
  kSiblingProgram,         // written by another program of the suite
};

struct Creation {
  CreateRule rule = CreateRule::kInstalled;
  std::string_view source{};  // a catalogue key, for the rules that name one
  std::string_view note{};    // what the rule does beyond its name
  // The table is also replaced by its template when its last record's SOR
  // does not begin with this text (statement rows); "" for none.
  std::string_view last_sor_prefix{};
  // Start-up cannot go on without the table.
  bool required = false;
};

// "copy of merl_template; replaced by the template when the last SOR does
// not begin with "FORR"" - the rule in words, for listings and messages.
std::string DescribeCreation(const Creation& creation);

// One index file: one tag named like the file, its key expression text and
// optional FOR text, as evaluated by the table engine.
struct IndexSpec {
  std::string_view tag{};       // also the .cdx file name
  std::string_view key{};       // key expression text
  std::string_view for_text{};  // condition text; "" for none
  Condition when{};           // the run that uses this key
  int order = 0;              // order number when several are opened together
  std::string_view progress{};  // caption of the progress box, code page 852; "" for none
};

struct TableSpec {
  std::string_view key{};      // catalogue name, unique (case ignored)
  TableClass table_class = TableClass::kCompanyYear;
  // The file name without ".dbf".  Placeholders: {EV} (two-digit year),
  // {MUEV} (four-digit year), {KMERLT}, {KERKI} (statement types),
  // {MERLTPL}, {ERKITPL} (the statement template: "UA" from 2016, else the
  // type).
  std::string_view file{};
  std::string_view layout{};   // LayoutSpec name; "" when not fixed here
  std::string_view alias{};    // fixed alias; "" when none
  int work_area = 0;         // fixed work area; 0 = a free one
  Residence residence = Residence::kPerUse;
  Condition exists{};        // the runs in which the table belongs to the data
  std::span<const IndexSpec> indexes{};
  Creation creation{};
  std::string_view contents{};
  // In network mode the file lives in HENTFOK instead of CKOZOS.
  bool network_common = false;
};

// Every table of the catalogue.
std::span<const TableSpec> AllTables();

// The names of the workstation's temporary tables and indexes of single
// operations (their layouts belong to those operations).
std::span<const std::string_view> WorkstationTemporaries();

// Look-ups; nullptr when nothing matches.  Names compare ignoring case.
const TableSpec* FindTable(std::string_view key);
const TableSpec* FindByAlias(std::string_view alias);
const TableSpec* FindByWorkArea(int area);
// A file name as the program writes it, with or without directory and
// ".dbf": "fkforw22", "..\2021\FKSZAM21.DBF", "merlA22", "d2265a".
const TableSpec* FindByFileName(std::string_view file);

// What the placeholders of a file name stand for in a run.
struct NameContext {
  int year = 0;
  std::string KMERLT = "A";  // balance-sheet type
  std::string KERKI = "OA";  // profit-and-loss type
};

// The file name of a table in a run, without directory and extension.
std::string FileName(const TableSpec& table, const NameContext& context);

// The directory (with trailing separator, "" for the current directory) of
// a table's file.  A sibling file needs the program: see SiblingPostingFile.
std::string TableDirectory(const TableSpec& table, const Directories& dirs);

// The posting file of a sibling program, without extension:
// \KORVANT\SZAMLA\<CKONYVTAR>\fkfelad.
std::string SiblingPostingFile(std::string_view program, std::string_view CKONYVTAR);

// The index files of a table that the given run uses.
std::vector<const IndexSpec*> IndexesFor(const TableSpec& table, const LayoutContext& context);

// The whole catalogue as a Markdown table (file names of business year
// 2022), as docs/tables.md shows it.
std::string CatalogueListing();

}  // namespace zv::store
