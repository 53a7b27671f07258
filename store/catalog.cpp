/*
 * Answers questions about the catalogue of tables that AllTables() and AllLayouts() return.
 * Conditions on the year and on the MGI and EGYSES switches choose which fields of a layout and
 * which indexes of a table apply. A file pattern with {placeholders} works both ways: FileName
 * expands it for a given context, and FindByFileName matches a real name against it by the shape
 * of each placeholder. DirectoryScheme builds the folder strings, and TableDirectory picks from
 * them by table class. CatalogueListing renders the whole catalogue as a Markdown table.
 */
#include "store/catalog.h"

#include <algorithm>
#include <set>

namespace zv::store {
namespace {

// Only ASCII a-z are folded, so accented bytes compare exactly even in the case-insensitive
// helpers.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Only blanks are trimmed, not tabs or other whitespace.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Keeps the last two digits, also for negative input: 2026 gives "26", 1999 gives "99", 100 gives
// "00", and -1 gives "99".
std::string TwoDigits(int n) {
  n = ((n % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Zero-pads to four characters but never cuts: 987 gives "0987", and 12345 stays "12345".
std::string FourDigits(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

// The base name of a file as the program names it: without directory and
// without a ".dbf" extension.
std::string_view BaseName(std::string_view file) {
  // Everything up to the last "\", "/" or ":" is dropped, and then ".dbf" in any case:
  // "D:\X\fkszam26.DBF" gives "fkszam26". A name that is only ".dbf" keeps it, because the
  // extension is cut only when the name is longer than four characters.
  size_t cut = file.find_last_of("\\/:");
  if (cut != std::string_view::npos) file.remove_prefix(cut + 1);
  if (file.size() > 4 && EqualsIgnoreCase(file.substr(file.size() - 4), ".dbf")) file.remove_suffix(4);
  return file;
}

// What a placeholder of a file-name pattern accepts when a name is matched:
// a number of digits, or one or two letters.
struct Placeholder {
  std::string_view name;
  int digits;  // 0: one or two letters
};
// EV and EEV match exactly two digits and MUEV four. The rest match one or two ASCII letters.
constexpr Placeholder kPlaceholders[] = {
    {"EV", 2}, {"EEV", 2}, {"MUEV", 4}, {"KMERLT", 0}, {"KERKI", 0}, {"MERLTPL", 0}, {"ERKITPL", 0},
};

const Placeholder* FindPlaceholder(std::string_view name) {
  for (const auto& p : kPlaceholders) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Whether `name` fits `pattern`; literal parts compare ignoring case.
bool MatchPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() != '{') {
    return !name.empty() && UpperChar(pattern.front()) == UpperChar(name.front()) &&
           MatchPattern(pattern.substr(1), name.substr(1));
  }
  size_t close = pattern.find('}');
  const Placeholder* p = FindPlaceholder(pattern.substr(1, close - 1));
  if (p == nullptr) return false;
  std::string_view rest = pattern.substr(close + 1);
  if (p->digits > 0) {
    if (name.size() < static_cast<size_t>(p->digits)) return false;
    for (int i = 0; i < p->digits; ++i) {
      if (!IsDigit(name[i])) return false;
    }
    return MatchPattern(rest, name.substr(p->digits));
  }
  // The loop stops at the first non-letter, so a name like "x1" offers no candidate at all.
  for (size_t n = 1; n <= 2 && n <= name.size() && IsLetter(name[n - 1]); ++n) {
    if (MatchPattern(rest, name.substr(n))) return true;
  }
  return false;
}

// A blank or all-space value falls back: KMERLT becomes "A" and KERKI becomes "OA".
std::string OrDefault(std::string_view value, std::string_view fallback) {
  std::string_view v = Trim(value);
  return std::string(v.empty() ? fallback : v);
}

// For year 2026: EV is "26", EEV is "25" and MUEV is "2026". From 2016 on, MERLTPL and ERKITPL are
// always "UA"; before 2016 they follow KMERLT and KERKI with their defaults. An unknown name
// expands to nothing.
std::string PlaceholderValue(std::string_view name, const NameContext& context) {
  if (name == "EV") return TwoDigits(context.year);
  if (name == "EEV") return TwoDigits(context.year - 1);
  if (name == "MUEV") return FourDigits(context.year);
  const std::string kmerlt = OrDefault(context.KMERLT, "A");
  const std::string kerki = OrDefault(context.KERKI, "OA");
  if (name == "KMERLT") return kmerlt;
  if (name == "KERKI") return kerki;
  if (name == "MERLTPL") return context.year >= 2016 ? "UA" : kmerlt;
  if (name == "ERKITPL") return context.year >= 2016 ? "UA" : kerki;
  return std::string();
}

// The VAT period table's fixed head; the row fields follow it.
constexpr FieldSpec kPeriodHead[] = {C("BKEZD", 8), C("BVEGD", 8), C("JZ", 1)};

}  // namespace

// ---------------------------------------------------------------------------
// Conditions

bool Holds(const Condition& c, const LayoutContext& context) {
  if (c.from_year != 0 && context.year < c.from_year) return false;
  if (c.before_year != 0 && context.year >= c.before_year) return false;
  uint8_t on = 0;
  if (context.MGI) on |= kSwitchMGI;
  if (context.EGYSES) on |= kSwitchEGYSES;
  if ((on & c.all_of) != c.all_of) return false;
  if ((on & c.none_of) != 0) return false;
  if (c.any_of != 0 && (on & c.any_of) == 0) return false;
  return true;
}

// Joins the non-empty parts with ", ", e.g. "from 2016, not MGI, not EGYSES". A condition with
// nothing set gives an empty string.
std::string Describe(const Condition& c) {
  auto switches = [](uint8_t bits, const char* joiner) {
    std::string s;
    auto add = [&](uint8_t bit, const char* name) {
      if ((bits & bit) == 0) return;
      if (!s.empty()) s += joiner;
      s += name;
    };
    add(kSwitchMGI, "MGI");
    add(kSwitchEGYSES, "EGYSES");
    return s;
  };
  std::vector<std::string> parts;
  if (c.from_year != 0) parts.push_back("from " + std::to_string(c.from_year));
  if (c.before_year != 0) parts.push_back("before " + std::to_string(c.before_year));
  if (c.all_of != 0) parts.push_back(switches(c.all_of, " and "));
  if (c.none_of != 0) parts.push_back("not " + switches(c.none_of, ", not "));
  if (c.any_of != 0) parts.push_back(switches(c.any_of, " or "));
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Layouts

const LayoutSpec* FindLayout(std::string_view name) {
  for (const auto& layout : AllLayouts()) {
    if (EqualsIgnoreCase(layout.name, name)) return &layout;
  }
  return nullptr;
}

// Only fields whose condition holds for `context` are kept, in catalogue order, before
// xbase::LayOutFields processes the list.
std::vector<xbase::FieldDef> Evaluate(const LayoutSpec& layout, const LayoutContext& context) {
  std::vector<xbase::FieldDef> fields;
  fields.reserve(layout.fields.size());
  for (const auto& f : layout.fields) {
    if (!Holds(f.when, context)) continue;
    xbase::FieldDef def;
    def.name = std::string(f.name);
    def.type = f.type;
    def.width = f.width;
    def.decimals = f.decimals;
    fields.push_back(std::move(def));
  }
  xbase::LayOutFields(&fields);
  return fields;
}

// The name is tried as a table key, then as a file name against the patterns, and only when
// neither is catalogued as a layout name. A catalogued table with an empty layout is Unsupported,
// since its fields come from the return rows (PeriodTableLayout).
Result<std::vector<xbase::FieldDef>> Layout(std::string_view table, const LayoutContext& context) {
  const TableSpec* catalogued = FindTable(table);
  if (catalogued == nullptr) catalogued = FindByFileName(table);
  const LayoutSpec* layout = nullptr;
  if (catalogued != nullptr) {
    if (catalogued->layout.empty()) {
      return Unsupported(std::string(table) + ": the layout is built from the VAT return row definitions");
    }
    layout = FindLayout(catalogued->layout);
  } else {
    layout = FindLayout(table);
  }
  if (layout == nullptr) return NotFound(std::string(table) + ": no such table in the catalogue");
  return Evaluate(*layout, context);
}

// The first prefix that the base name starts with, ignoring case, wins, so the order of the list
// decides. fkfelad files share the fkforw layout, and erki files share the merl layout.
Result<const LayoutSpec*> CheckedLayoutForFile(std::string_view file) {
  struct Prefix {
    std::string_view prefix;
    std::string_view layout;
  };
  static constexpr Prefix kPrefixes[] = {
      {"fokceg", "FOKCEG"}, {"fkszam", "fkszam"}, {"fkfor", "fkforw"}, {"fkfelad", "fkforw"},
      {"fksabl", "fksabl"}, {"fkszfo", "fkszfo"}, {"fkgyuk", "fkgyuk"}, {"fknagy", "fknagy"},
      {"merl", "merl"},     {"erki", "merl"},     {"konst", "konst"},   {"szoveg", "szoveg"},
      {"log", "log"},
  };
  std::string_view base = BaseName(file);
  for (const auto& p : kPrefixes) {
    if (StartsWithIgnoreCase(base, p.prefix)) return FindLayout(p.layout);
  }
  return NotFound(std::string(base) + ": no layout is checked for this file");
}

// The period head comes first. Each row then adds one numeric field of width 11 for each non-blank
// code among O0, O1 and O2, named BL + "0" + MSOR + code, so BL "B", MSOR "12" and code "a" give
// "B012a" before CheckFieldDef. The duplicate check uses the checked name and also covers the head
// fields, so any repeat is refused with BadInput.
Result<std::vector<xbase::FieldDef>> PeriodTableLayout(std::span<const ReturnRowColumns> rows) {
  std::vector<xbase::FieldDef> fields = Evaluate(LayoutSpec{"B65a", kPeriodHead}, LayoutContext{});
  std::set<std::string> seen;
  for (const auto& f : fields) seen.insert(f.name);
  for (const auto& row : rows) {
    for (const std::string* code : {&row.O0, &row.O1, &row.O2}) {
      std::string_view c = Trim(*code);
      if (c.empty()) continue;
      xbase::FieldDef def;
      def.name = std::string(Trim(row.BL)) + "0" + std::string(Trim(row.MSOR)) + std::string(c);
      def.type = xbase::Type::kNumeric;
      def.width = 11;
      def.decimals = 0;
      ZV_ASSIGN_OR_RETURN(xbase::FieldDef checked, xbase::CheckFieldDef(def));
      if (!seen.insert(checked.name).second) {
        return BadInput("row " + std::string(Trim(row.MSOR)) + ": field " + checked.name + " repeats");
      }
      fields.push_back(std::move(checked));
    }
  }
  xbase::LayOutFields(&fields);
  return fields;
}

// The rights column is "U" plus the trimmed user code, one character wide.
xbase::FieldDef UserRightsField(std::string_view user_code) {
  xbase::FieldDef def;
  def.name = xbase::NormalizeName("U" + std::string(Trim(user_code)));
  def.type = xbase::Type::kChar;
  def.width = 1;
  return def;
}

// ---------------------------------------------------------------------------
// Directories and names

Directories DirectoryScheme(const DirectoryInputs& in) {
  Directories d;
  const std::string drive(1, UpperChar(in.drive));
  const std::string hdrv(Trim(in.HDRV));
  const std::string muev = FourDigits(in.year);
  d.network = !hdrv.empty();
  d.GYOKER = std::string(kGYOKER);
  d.PGYOKER = drive + ":" + d.GYOKER;
  d.CKOZOS = std::string(kCKOZOS);
  d.CKONYVTAR = std::string(Trim(in.KONYVTAR));
  d.company = (d.network ? hdrv + ":" : std::string()) + d.CKOZOS + d.CKONYVTAR;
  d.year_dir = in.year <= 1999 ? d.company : d.company + "\\" + muev;
  if (d.network) {
    d.HKOZEVN = hdrv + ":" + d.CKOZOS + d.CKONYVTAR;
    d.HKOZ = d.HKOZEVN + "\\";
    if (in.fkey_in_year_dir) d.HKOZ += muev + "\\";
    d.HENTFOK = hdrv + ":" + d.CKOZOS;
  }
  d.BACKPR = std::string(kBACKPR);
  d.RESTPR = std::string(kRESTPR);
  return d;
}

YearNames YearNamesOf(int year) {
  return YearNames{FourDigits(year), TwoDigits(year), FourDigits(year - 1), TwoDigits(year - 1)};
}

std::string PerYearFileName(std::string_view base, std::string_view EV) {
  return std::string(base) + std::string(EV);
}

// For 2026 and base "fkszfo" this gives "..\2025\fkszfo25".
std::string PreviousYearFileName(std::string_view base, int year) {
  const YearNames y = YearNamesOf(year);
  return "..\\" + y.ELEV + "\\" + PerYearFileName(base, y.EEV);
}

std::string_view ClassName(TableClass table_class) {
  switch (table_class) {
    case TableClass::kProductWide: return "product-wide";
    case TableClass::kProgramCommon: return "program-common";
    case TableClass::kCompanyYear: return "company-year";
    case TableClass::kSibling: return "sibling programs";
    case TableClass::kWorkstation: return "workstation";
  }
  return "?";
}

std::string DescribeCreation(const Creation& creation) {
  const std::string source(creation.source);
  std::string out;
  switch (creation.rule) {
    case CreateRule::kInstalled: out = "installed with the system"; break;
    case CreateRule::kYearChange: out = "by the year change"; break;
    case CreateRule::kEmptyCopyOfLayout: out = "created empty with the layout of " + source; break;
    case CreateRule::kEmptyCopyThenCheck:
      out = "created empty with the layout of " + source + ", then converted by the layout check";
      break;
    case CreateRule::kTemplateCopy: out = "copy of " + source; break;
    case CreateRule::kCopyThenCheck: out = "copy of " + source + ", then converted by the layout check"; break;
    case CreateRule::kCreatedEmpty: out = "created empty"; break;
    case CreateRule::kVatReturnSetup: out = "by the VAT-return preparation (BEVSORBE)"; break;
    case CreateRule::kCopyOfPreviousYear: out = "copy of the previous year's file"; break;
    case CreateRule::kCopyOfCommonTemplate: out = "copy of the program directory's file of the same name"; break;
    case CreateRule::kSafetyCopy: out = "safety copy of " + source; break;
    case CreateRule::kSiblingProgram: out = "written by a sibling program"; break;
  }
  if (!creation.note.empty()) out += "; " + std::string(creation.note);
  if (!creation.last_sor_prefix.empty()) {
    out += "; replaced by the template when the last SOR does not begin with \"" +
           std::string(creation.last_sor_prefix) + "\"";
  }
  if (creation.required) out += "; start-up stops without it";
  return out;
}

const TableSpec* FindTable(std::string_view key) {
  for (const auto& t : AllTables()) {
    if (EqualsIgnoreCase(t.key, key)) return &t;
  }
  return nullptr;
}

// A blank alias never matches, even though tables without an alias exist.
const TableSpec* FindByAlias(std::string_view alias) {
  alias = Trim(alias);
  if (alias.empty()) return nullptr;
  for (const auto& t : AllTables()) {
    if (EqualsIgnoreCase(t.alias, alias)) return &t;
  }
  return nullptr;
}

// Work area 0 or below means none; the first table with the area wins.
const TableSpec* FindByWorkArea(int area) {
  if (area <= 0) return nullptr;
  for (const auto& t : AllTables()) {
    if (t.work_area == area) return &t;
  }
  return nullptr;
}

// The name is trimmed and stripped of its folder and ".dbf", then matched against each pattern in
// catalogue order; the first fit wins.
const TableSpec* FindByFileName(std::string_view file) {
  std::string_view base = BaseName(Trim(file));
  if (base.empty()) return nullptr;
  for (const auto& t : AllTables()) {
    if (MatchPattern(t.file, base)) return &t;
  }
  return nullptr;
}

// Placeholders expand in order, e.g. "fkszfo{EV}" for 2026 gives "fkszfo26". Literal text is
// copied as written, case included.
std::string FileName(const TableSpec& table, const NameContext& context) {
  std::string out;
  std::string_view p = table.file;
  while (!p.empty()) {
    if (p.front() == '{') {
      size_t close = p.find('}');
      out += PlaceholderValue(p.substr(1, close - 1), context);
      p.remove_prefix(close + 1);
    } else {
      out += p.front();
      p.remove_prefix(1);
    }
  }
  return out;
}

// Sibling and workstation tables get an empty string, since the scheme has no folder for them.
// Program-common tables use HENTFOK only when the table is network-common and the scheme is
// networked.
std::string TableDirectory(const TableSpec& table, const Directories& dirs) {
  switch (table.table_class) {
    case TableClass::kProductWide: return dirs.GYOKER + "\\";
    case TableClass::kProgramCommon:
      return (table.network_common && dirs.network) ? dirs.HENTFOK : dirs.CKOZOS;
    case TableClass::kCompanyYear: return dirs.HKOZ;
    case TableClass::kSibling:
    case TableClass::kWorkstation: return std::string();
  }
  return std::string();
}

std::string SiblingPostingFile(std::string_view program, std::string_view CKONYVTAR) {
  return std::string(kGYOKER) + "\\" + std::string(program) + "\\" + std::string(Trim(CKONYVTAR)) + "\\fkfelad";
}

std::vector<const IndexSpec*> IndexesFor(const TableSpec& table, const LayoutContext& context) {
  std::vector<const IndexSpec*> out;
  for (const auto& index : table.indexes) {
    if (Holds(index.when, context)) out.push_back(&index);
  }
  return out;
}

// File names are shown expanded for 2022 with KMERLT and KERKI left blank, so their defaults apply
// and MERLTPL and ERKITPL read "UA". Index conditions are shown only when they are not always
// true.
std::string CatalogueListing() {
  auto code = [](std::string_view name) { return name.empty() ? std::string() : "`" + std::string(name) + "`"; };
  const NameContext names{2022};
  std::string out =
      "| Key | Class | File (2022) | Alias | Area | Layout | Indexes (tag: key) | Exists | Created when missing |\n"
      "|---|---|---|---|---|---|---|---|---|\n";
  for (const auto& t : AllTables()) {
    std::string indexes;
    for (const auto& index : t.indexes) {
      if (!indexes.empty()) indexes += "; ";
      indexes += code(index.tag) + ": " + code(index.key);
      if (!index.for_text.empty()) indexes += " FOR " + code(index.for_text);
      if (!index.when.always()) indexes += " (" + Describe(index.when) + ")";
    }
    out += "| " + code(t.key) + " | " + std::string(ClassName(t.table_class)) + " | " + FileName(t, names) + " | " +
           code(t.alias) + " | " + (t.work_area != 0 ? std::to_string(t.work_area) : std::string()) + " | " +
           (t.layout.empty() ? std::string("(from the rows)") : std::string(t.layout)) + " | " + indexes + " | " +
           Describe(t.exists) + " | " + DescribeCreation(t.creation) + " |\n";
  }
  return out;
}

}  // namespace zv::store
