/*
 * Creates a new installation on disk. InstallProduct writes a product root holding the workstation
 * and reference tables plus the REZUZUR program directory. InstallCompany adds one company with
 * its first business year to an existing installation. Both build their directory under a beside
 * name through Staging and rename it into place only once everything is written and flushed, so a
 * failure leaves no half-made directory. Tables take the catalogue's layouts and file names for a
 * year and are filled row by row through PutRow. A company is entered in FOKCEG only after its
 * directory is committed.
 */
#include "store/install.h"

#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "store/catalog.h"
#include "store/install_internal.h"
#include "store/templates.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/durable_file.h"
#include "util/path_mapper.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

namespace install_internal {

// Converts UTF-8 installation text to code page 852. A character that cannot be converted fails
// with kBadInput, prefixed by `what`, which callers set to the table the text is for.
Result<std::string> Text(std::string_view utf8, std::string_view what) {
  auto r = Utf8ToCp852(utf8);
  if (!r.ok()) return BadInput(std::string(what) + ": " + r.status().message());
  return std::move(r).value();
}

// Only the year is set in the name context; the catalogue name gets ".dbf" appended.
std::string TableFile(std::string_view key, int year) {
  const TableSpec* spec = FindTable(key);
  NameContext names;
  names.year = year;
  return FileName(*spec, names) + ".dbf";
}

Result<std::vector<xbase::FieldDef>> TableLayout(std::string_view key, int year) {
  LayoutContext context;
  context.year = year;
  return Layout(key, context);
}

// Appends a blank record first, then puts each value by field name. An unknown field fails with
// kNotFound after the record has been appended. Width is checked on the right-trimmed text: "ABC
// " fits a three-character field, "ABCD" does not.
Status PutRow(Table& table, const Row& row) {
  ZV_RETURN_IF_ERROR(table.Append());
  for (const auto& [name, value] : row) {
    const int i = table.FieldIndex(name);
    if (i < 0) return NotFound(table.name() + ": no field named " + std::string(name));
    const xbase::FieldDef& field = table.field(i);
    // Text is never cut silently: installation data that does not fit its
    // field is a fault of the data.
    if (value.is_char() && RTrim(value.str()).size() > static_cast<size_t>(field.width)) {
      return BadInput(table.name() + ": \"" + RTrim(value.str()) + "\" does not fit field " + field.name +
                      " (" + std::to_string(field.width) + " characters)");
    }
    ZV_RETURN_IF_ERROR(table.Put(i, value));
  }
  return Status::Ok();
}

// Writes the rows in order and syncs before closing, so the data is on disk before a later Commit
// flushes and renames the directory.
Status WriteTable(const fs::path& path, const std::vector<xbase::FieldDef>& fields, const std::vector<Row>& rows) {
  auto table = Table::Create(path, fields);
  if (!table.ok()) return table.status().WithContext(path.string());
  for (const Row& row : rows) {
    ZV_RETURN_IF_ERROR(PutRow(**table, row));
  }
  ZV_RETURN_IF_ERROR((*table)->Sync());
  return (*table)->Close();
}

// Looks `name` up in `dir` through MatchCaseInsensitive; callers test the result with fs::exists,
// so it also serves for names not yet present.
fs::path Existing(const fs::path& dir, std::string_view name) { return MatchCaseInsensitive(dir, name); }

}  // namespace install_internal

using namespace install_internal;

namespace {

// Zero-pads on the left to `width`: Digits(7, 3) gives "007".
std::string Digits(int value, int width) { return PadLeft(std::to_string(value), width, '0'); }


// Flushes `dir` and every directory below it.
Status SyncTree(const fs::path& dir) {
  // Recurses before flushing `dir` itself, so subdirectories are flushed before their parent;
  // directory symlinks are not followed.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_directory(ec) && !e.is_symlink(ec)) ZV_RETURN_IF_ERROR(SyncTree(e.path()));
  }
  if (ec) return IoError("cannot list " + dir.string() + ": " + ec.message());
  return SyncDirectory(dir);
}

// A directory written beside its final place (its beside name) and renamed
// into it when complete and flushed; removed with everything in it when
// the install fails.  What an interrupted install of the same place left
// goes first (an install of that place running elsewhere at the same
// moment then fails at its rename, never half done).
class Staging {
 public:
  // The staging path is fixed at construction as BesideName of the final path; nothing is created
  // until Create.
  explicit Staging(fs::path final_path) : final_(std::move(final_path)), path_(BesideName(final_)) {}
  // Any exit before a successful Commit, including an early error return, removes the staging
  // tree; errors from that removal are dropped.
  ~Staging() {
    if (!committed_) RemoveTree(path_).IgnoreError();
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Call once before writing into path(): strays of the final place are removed first, then the
  // empty staging directory is made.
  Status Create() {
    ZV_RETURN_IF_ERROR(RemoveStrays(final_));
    return MakeDirectory(path_);
  }
  const fs::path& path() const { return path_; }

  // Moves the finished directory into its place.  An empty directory in the
  // place is replaced; anything else there is refused.
  Status Commit() {
    // The tree is flushed before the rename, so the final name never shows unflushed data; the
    // parent is flushed after it, so the rename itself lasts. committed_ is set right after the
    // rename, so a failing parent flush does not make the destructor remove anything.
    std::error_code ec;
    ZV_RETURN_IF_ERROR(SyncTree(path_));
    if (fs::exists(final_, ec)) {
      if (!fs::is_directory(final_, ec) || !fs::is_empty(final_, ec)) {
        return AlreadyExists(final_.string() + " appeared while installing; nothing was changed");
      }
      ZV_RETURN_IF_ERROR(RemovePath(final_));
    }
    ZV_RETURN_IF_ERROR(RenamePath(path_, final_));
    committed_ = true;
    return SyncDirectory(final_.parent_path());
  }

 private:
  fs::path final_;
  fs::path path_;
  bool committed_ = false;
};

// ASCII only and independent of locale, so accented 852 letters are not counted.
bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Stops at the first fault. Duplicates are compared in upper case, since param stores codes
// upper-cased: "ab" given after "AB" is refused.
Status CheckUsers(const std::vector<InstallUser>& users) {
  if (users.empty()) return BadInput("at least one user is needed");
  for (size_t i = 0; i < users.size(); ++i) {
    const InstallUser& u = users[i];
    if (u.US.size() != 2 || !IsAlnum(u.US[0]) || !IsAlnum(u.US[1])) {
      return BadInput("user code \"" + Cp852ToUtf8(u.US) + "\": two letters or digits are needed");
    }
    if (AllTrim(u.AZON).empty()) return BadInput("user " + u.US + ": the name (AZON) is empty");
    if (u.JOGSZ.size() != 1) return BadInput("user " + u.US + ": the rights level is one character");
    for (size_t j = 0; j < i; ++j) {
      if (Upper(users[j].US) == Upper(u.US)) return BadInput("user code " + u.US + " is given twice");
    }
  }
  return Status::Ok();
}

// param: one record per workstation user.  The printer is the Windows
// print converter ("W"), ESC/P control, normal screen, code page 852
// keyboard letters, colour scheme 1.
Status WriteParam(const fs::path& dir, const std::vector<InstallUser>& users, int year) {
  // Every user gets the same workstation settings; only US (upper-cased) and AZON differ.
  ZV_ASSIGN_OR_RETURN(auto fields, TableLayout("param", year));
  std::vector<Row> rows;
  for (const InstallUser& u : users) {
    rows.push_back({{"US", Upper(u.US)},
                    {"AZON", u.AZON},
                    {"KEPMER", " "},
                    {"ANYK", " "},
                    {"KODLAP", "852"},
                    {"NYPORT", "W"},
                    {"NYVEZER", " "},
                    {"SZIN", " "},
                    {"DRV", "A"},
                    {"KIEMEL", " "},
                    {"SZINSZ", "1"}});
  }
  return WriteTable(dir / TableFile("param", year), fields, rows);
}

// prgok: the program register with this program's record; one rights field
// "U" + user code per user.
Status WritePrgok(const fs::path& dir, const std::vector<InstallUser>& users, int year) {
  // The catalogue layout is extended by one field per user before the table is created, so two
  // users give the layout plus two rights fields. Each user's JOGSZ goes by position into the
  // field made for that user.
  ZV_ASSIGN_OR_RETURN(auto fields, TableLayout("prgok", year));
  Row row{{"PRGNEV", "REZUZUR"}};
  std::vector<std::string> names;
  for (const InstallUser& u : users) {
    fields.push_back(UserRightsField(Upper(u.US)));
    names.push_back(fields.back().name);
  }
  for (size_t i = 0; i < users.size(); ++i) row.emplace_back(names[i], users[i].JOGSZ);
  return WriteTable(dir / TableFile("prgok", year), fields, {row});
}

Status WriteAfakod(const fs::path& dir, int year) {
  ZV_ASSIGN_OR_RETURN(auto fields, TableLayout("AFAKOD", year));
  std::vector<Row> rows;
  // A description that cannot be converted to 852 stops the whole install.
  for (const VatCode& v : VatCodes()) {
    ZV_ASSIGN_OR_RETURN(std::string leiras, Text(v.LEIRAS, "AFAKOD"));
    rows.push_back({{"MK", std::string(v.MK)},
                    {"LEIRAS", leiras},
                    {"VEGE", std::string(v.VEGE)},
                    {"HVK", std::string(v.HVK)},
                    {"KF", std::string(v.KF)}});
  }
  return WriteTable(dir / TableFile("AFAKOD", year), fields, rows);
}

Status WriteIrszam(const fs::path& dir, const std::vector<PostcodeRow>& postcodes, int year) {
  ZV_ASSIGN_OR_RETURN(auto fields, TableLayout("IRSZAM", year));
  std::vector<Row> rows;
  // The rows are already in 852 from LoadPostcodes, so they are written without conversion.
  rows.reserve(postcodes.size());
  for (const PostcodeRow& p : postcodes) {
    rows.push_back({{"IRSZAM", p.IRSZAM}, {"HELYSEG", p.HELYSEG}, {"TELEPR", p.TELEPR}});
  }
  return WriteTable(dir / TableFile("IRSZAM", year), fields, rows);
}

Status WriteKozterj(const fs::path& dir, int year) {
  ZV_ASSIGN_OR_RETURN(auto fields, TableLayout("KOZTERJ", year));
  std::vector<Row> rows;
  for (std::string_view word : StreetTypes()) {
    ZV_ASSIGN_OR_RETURN(std::string text, Text(word, "KOZTERJ"));
    rows.push_back({{"KOZTERJ", text}});
  }
  return WriteTable(dir / TableFile("KOZTERJ", year), fields, rows);
}

// The program directory: the empty company register and the templates
// whose installed contents are empty (voucher templates, exchange rates).
Status WriteProgramDirectory(const fs::path& dir, int year) {
  // Each of the three tables is created with its layout and no rows.
  for (std::string_view key : {"FOKCEG", "fksabl_template", "mnb"}) {
    ZV_ASSIGN_OR_RETURN(auto fields, TableLayout(key, year));
    ZV_RETURN_IF_ERROR(WriteTable(dir / TableFile(key, year), fields, {}));
  }
  return Status::Ok();
}

// The clock's year decides the names and layouts of the installed tables; an empty date falls back
// to a fixed year.
int ThisYear() {
  Date today = Clock::Today();
  return today.empty() ? 2026 : today.year();
}

}  // namespace

// Line numbers count every line read, skipped ones included, so error messages point at the file's
// own lines.
Result<std::vector<PostcodeRow>> LoadPostcodes(const fs::path& csv) {
  std::ifstream in(csv, std::ios::binary);
  if (!in) return NotFound("cannot read the postcode list " + csv.string());
  std::vector<PostcodeRow> rows;
  std::string line;
  int number = 0;
  bool header_seen = false;
  auto fail = [&](const std::string& why) {
    return BadInput(csv.string() + " line " + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    // CR LF line ends are accepted by dropping the CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte order mark is removed, on the first line only.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // Blank lines and lines starting with # are skipped, even before the header; a # after leading
    // spaces does not mark a comment.
    if (AllTrim(line).empty() || line[0] == '#') continue;
    if (!header_seen) {
      if (line != "IRSZAM;HELYSEG;TELEPR") return fail("the header line \"IRSZAM;HELYSEG;TELEPR\" is missing");
      header_seen = true;
      continue;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits on every semicolon and keeps empty fields: "1011;Budapest;" gives three parts, the
    // last one empty, while "1011;A;B;C" gives four and is refused.
    for (;;) {
      size_t semi = line.find(';', start);
      parts.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    if (parts.size() != 3) return fail("three fields separated by \";\" are needed");
    PostcodeRow row;
    row.IRSZAM = AllTrim(parts[0]);
    // Exactly four digits not starting with 0: "1011" passes, while "0123" and "101" fail.
    if (row.IRSZAM.size() != 4 || row.IRSZAM.find_first_not_of("0123456789") != std::string::npos ||
        row.IRSZAM[0] == '0') {
      return fail("\"" + parts[0] + "\" is not a four-digit postcode");
    }
    auto helyseg = Utf8ToCp852(AllTrim(parts[1]));
    auto telepr = Utf8ToCp852(AllTrim(parts[2]));
    if (!helyseg.ok()) return fail(helyseg.status().message());
    if (!telepr.ok()) return fail(telepr.status().message());
    row.HELYSEG = *helyseg;
    row.TELEPR = *telepr;
    if (row.HELYSEG.empty()) return fail("the settlement is empty");
    // Lengths are measured after conversion, in 852 bytes, so an accented letter counts as one.
    if (row.HELYSEG.size() > 28) return fail("the settlement is longer than 28 characters");
    if (row.TELEPR.size() > 30) return fail("the settlement part is longer than 30 characters");
    rows.push_back(std::move(row));
  }
  // A file with no header line fails, even if it holds only blanks and comments; a header with no
  // rows gives an empty list.
  if (!header_seen) return BadInput(csv.string() + ": the postcode list is empty");
  return rows;
}

Status InstallProduct(const ProductOptions& options) {
  if (options.root.empty()) return BadInput("no product root given");
  std::error_code ec;
  // "KORVANT/", "." and "a/../b" name their directory plainly.
  fs::path root = fs::absolute(options.root, ec).lexically_normal();
  // A path that ends in a separator normalizes to an empty filename, so its parent becomes the
  // root.
  if (!root.has_filename()) root = root.parent_path();
  // An existing root is accepted only if it is an empty directory. The table checks come first, so
  // an earlier installation gets its own message.
  if (fs::exists(root, ec)) {
    if (!fs::is_directory(root, ec)) return AlreadyExists(root.string() + " exists and is not a directory");
    for (std::string_view table : {"param.dbf", "prgok.dbf", "REZUZUR"}) {
      if (fs::exists(Existing(root, table), ec)) {
        return AlreadyExists(root.string() + " already holds an installation (" + std::string(table) +
                             "); nothing was changed");
      }
    }
    if (!fs::is_empty(root, ec)) {
      return AlreadyExists(root.string() + " is not empty; a product root is installed into a new or empty directory");
    }
  }
  // Users and postcodes are both checked before anything is written to disk.
  const std::vector<InstallUser> users = options.users.empty() ? DefaultUsers() : options.users;
  ZV_RETURN_IF_ERROR(CheckUsers(users));
  ZV_ASSIGN_OR_RETURN(auto postcodes, LoadPostcodes(options.data_dir / kPostcodeFile));

  const fs::path parent = root.parent_path();
  // The parent directories are made outside staging and are not removed if a later step fails.
  fs::create_directories(parent, ec);
  if (ec) return IoError("cannot create " + parent.string() + ": " + ec.message());

  const int year = ThisYear();
  // The staged root sits in the same parent as the final root, so Commit's rename stays within one
  // directory.
  Staging staging(parent / root.filename());
  ZV_RETURN_IF_ERROR(staging.Create());
  const fs::path& dir = staging.path();
  ZV_RETURN_IF_ERROR(WriteParam(dir, users, year));
  ZV_RETURN_IF_ERROR(WritePrgok(dir, users, year));
  ZV_RETURN_IF_ERROR(WriteAfakod(dir, year));
  ZV_RETURN_IF_ERROR(WriteIrszam(dir, postcodes, year));
  ZV_RETURN_IF_ERROR(WriteKozterj(dir, year));
  // REZUZUR is made inside the staged root, so it is committed together with the root's tables.
  ZV_RETURN_IF_ERROR(MakeDirectory(dir / "REZUZUR"));
  ZV_RETURN_IF_ERROR(WriteProgramDirectory(dir / "REZUZUR", year));
  ZV_RETURN_IF_ERROR(WriteTemplates(dir / "REZUZUR", options.data_dir));
  return staging.Commit();
}

// ---------------------------------------------------------------------------
// Companies

bool IsValidCompanyDirectory(std::string_view name) {
  // Allows 1 to 8 ASCII letters, digits, "_" or "-": "ABC_1" passes, while "ÁBC" and "TOOLONG12"
  // fail.
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    if (!IsAlnum(c) && c != '_' && c != '-') return false;
  }
  // Names the other platforms of the suite take for devices.
  const std::string upper = Upper(name);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
    if (upper == device) return false;
  }
  // COM1 to COM9 and LPT1 to LPT9 are refused in any letter case; COM0 passes.
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '1' &&
      upper[3] <= '9') {
    return false;
  }
  return PathMapper::IsPlainName(name);
}

namespace {

std::string Account(std::string_view number) { return std::string(number); }

// One row per standard account, its name converted to 852.
Result<std::vector<Row>> ChartRows() {
  std::vector<Row> rows;
  for (const ChartAccount& a : StandardChart()) {
    ZV_ASSIGN_OR_RETURN(std::string name, Text(a.FOKNEV, "fkszam"));
    rows.push_back({{"FOKSZAM", Account(a.FOKSZAM)}, {"FOKNEV", name}, {"FKTIP", std::string(a.FKTIP)}});
  }
  return rows;
}

// At most five groups are written, by position, into GYF1 to GYF5. Further groups are not written,
// and a journal with two groups leaves GYF3 to GYF5 unset.
Result<std::vector<Row>> JournalRows() {
  std::vector<Row> rows;
  for (const JournalDef& j : StandardJournals()) {
    ZV_ASSIGN_OR_RETURN(std::string name, Text(j.NAPLONEV, "fknagy"));
    Row row{{"NAPLO", std::string(j.NAPLO)}, {"NAPLONEV", name}};
    for (size_t i = 0; i < j.groups.size() && i < 5; ++i) {
      static constexpr std::string_view kGroupFields[] = {"GYF1", "GYF2", "GYF3", "GYF4", "GYF5"};
      row.emplace_back(kGroupFields[i], std::string(j.groups[i]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<Date> Ymd(int year, int month, int day) { return Date::FromYmd(year, month, day); }

// The constants of a new company: VAT accounts 467 (payable) and 466
// (deductible) with the settlement account 468, quarterly VAT returns with
// their rows recorded on the lines, revenue accounts 911 and 931, the
// simplified annual report with balance sheet "A" and the total-cost
// profit-and-loss "OA", the reporting period of the calendar year.
Result<Row> KonstRow(const CompanyOptions& o, int year) {
  // BIKEZD and BIVEG span 1 January to 31 December of the year, and MFNAP is its last day; a year
  // that Date::FromYmd refuses fails here.
  ZV_ASSIGN_OR_RETURN(Date first, Ymd(year, 1, 1));
  ZV_ASSIGN_OR_RETURN(Date last, Ymd(year, 12, 31));
  Row row{
      {"BFAFA", Account("467")},   {"VIAFA", Account("466")}, {"AFASZ1", Account("468")},
      {"KTGVE1", o.simplified ? Account("") : Account("591")},
      {"OT", " "},                 {"HH", " "},               {"RBS", " "},
      {"FOSSZ", " "},              {"TKL", " "},              {"EKS", " "},
      {"BTMJ", " "},               {"EUEK", "  "},            {"KFAR", " "},
      {"PFES", " "},               {"RDH", " "},              {"ELLENSZLA1", Account("911")},
      {"ELLENSZLA2", Account("931")}, {"KRFOKSZ", Account("869")}, {"VFKH", Value::Int(5)},
      {"CNEVT", o.CEGNEV},         {"BF", "02"},              {"MERLT", "A"},
      {"ERKIM", "OA"},             {"MFNAP", last},           {"BIKEZD", first},
      {"BIVEG", last},             {"KVIK", "N"},             {"AGYAK", "N"},
      {"LORSZAG", Cp852Literal("Magyarország")},
  };
  // CNEVR is set only when the name fits in 30 characters; a 35-character name, allowed up to 38,
  // leaves it unset. The seat fills HELYSEG and LHELYSEG only when it is non-empty and at most 28
  // characters.
  if (o.CEGNEV.size() <= 30) row.emplace_back("CNEVR", o.CEGNEV);
  if (!o.CEGHELY.empty() && o.CEGHELY.size() <= 28) {
    row.emplace_back("HELYSEG", o.CEGHELY);
    row.emplace_back("LHELYSEG", o.CEGHELY);
  }
  return row;
}

// Text constants offered by F2.
Result<std::vector<Row>> SzovegRows() {
  // The codes and texts are fixed; each text is converted to 852 like the other installation data.
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"AFA", "Áfa befizetés"},          {"ARB", "Áruértékesítés"},       {"ARU", "Áruvásárlás"},
      {"BAN", "Bankköltség"},            {"BER", "Bérleti díj"},          {"BRK", "Munkabér"},
      {"ELO", "Előleg"},                 {"IRO", "Irodaszer"},            {"KAM", "Kamat"},
      {"KEG", "Kiegyenlítés"},           {"KON", "Könyvelési díj"},       {"KPB", "Készpénz befizetés"},
      {"KPF", "Készpénzfelvétel"},       {"SZA", "Szállítási költség"},   {"SZH", "Szociális hozzájárulási adó"},
      {"SZJ", "Személyi jövedelemadó"},  {"SZO", "Szolgáltatás díja"},    {"TBJ", "Társadalombiztosítási járulék"},
      {"TEL", "Telefon, internet"},      {"UZA", "Üzemanyag"},            {"VIL", "Villamos energia"},
  };
  std::vector<Row> rows;
  for (const auto& [code, text] : kTexts) {
    ZV_ASSIGN_OR_RETURN(std::string t, Text(text, "szoveg"));
    rows.push_back({{"SZR", std::string(code)}, {"SZOVEG", t}});
  }
  return rows;
}

// Texts of the function keys F3-F7 (F8 stays empty).
Result<Row> FkeyRow() {
  // Each key text becomes its own field of a single row.
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"F3", "Bankköltség"}, {"F4", "Kiegyenlítés"}, {"F5", "Áruvásárlás"},
      {"F6", "Áruértékesítés"}, {"F7", "Készpénzfelvétel"},
  };
  Row row;
  for (const auto& [key, text] : kKeys) {
    ZV_ASSIGN_OR_RETURN(std::string t, Text(text, "fkey"));
    row.emplace_back(key, t);
  }
  return row;
}

// Every company-year table of the year that a first year needs, by the
// catalogue: tables the year change would bring are created with the
// year's layouts (the chart, the journals, the constants, the text and key
// texts filled in); templates are copied from the program directory when
// it has them; the VAT-return tables, the bank parameters and the safety
// copies are left to the operations that make them.
Status WriteCompanyYear(const fs::path& dir, const fs::path& program_dir, const CompanyOptions& o) {
  // Only company-year tables whose existence rule holds for this year are handled. Rules not named
  // in the switch skip their table entirely.
  LayoutContext context;
  context.year = o.year;
  NameContext names;
  names.year = o.year;
  for (const TableSpec& spec : AllTables()) {
    if (spec.table_class != TableClass::kCompanyYear || !Holds(spec.exists, context)) continue;
    const fs::path path = dir / (FileName(spec, names) + ".dbf");
    const std::string_view key = spec.key;
    std::vector<Row> rows;
    switch (spec.creation.rule) {
      // These rules create the table from its layout; only the tables matched by key below get
      // rows.
      case CreateRule::kYearChange:
      case CreateRule::kEmptyCopyOfLayout:
      case CreateRule::kEmptyCopyThenCheck:
      case CreateRule::kCreatedEmpty:
      case CreateRule::kCopyThenCheck:
        break;
      case CreateRule::kTemplateCopy: {
        const TableSpec* source = FindTable(spec.creation.source);
        // The template's file name comes from the source table's spec for the same year. A table
        // copied from it skips the row and layout steps.
        const fs::path from = Existing(program_dir, FileName(*source, names) + ".dbf");
        if (fs::exists(from)) {
          ZV_RETURN_IF_ERROR(CopyFileFlushed(from, path, /*must_be_new=*/true));
          continue;
        }
        // Without a template the table is made at the first start, when
        // the template is there; an empty voucher-template table is the
        // template's own contents.
        if (key != "fksabl") continue;
        break;
      }
      default:
        continue;
    }
    // Rows are chosen by catalogue key; every other table is created empty.
    if (key == "fkszam") {
      ZV_ASSIGN_OR_RETURN(rows, ChartRows());
    } else if (key == "fknagy") {
      ZV_ASSIGN_OR_RETURN(rows, JournalRows());
    } else if (key == "konst") {
      ZV_ASSIGN_OR_RETURN(Row row, KonstRow(o, o.year));
      rows.push_back(std::move(row));
    } else if (key == "szoveg") {
      ZV_ASSIGN_OR_RETURN(rows, SzovegRows());
    } else if (key == "fkey") {
      ZV_ASSIGN_OR_RETURN(Row row, FkeyRow());
      rows.push_back(std::move(row));
    }
    // The layout is fetched with this year's context, so each file gets that year's fields.
    ZV_ASSIGN_OR_RETURN(auto fields, Layout(key, context));
    ZV_RETURN_IF_ERROR(WriteTable(path, fields, rows));
  }
  return Status::Ok();
}

// Appends the company record to FOKCEG (opened shared: other workstations
// may be working) and returns its record number.
Result<uint32_t> RegisterCompany(const fs::path& fokceg, const CompanyOptions& o, const std::string& konyvtar) {
  // Opened without read_only, unlike the scan in InstallCompany, because the record is appended
  // here.
  auto opened = Table::Open(fokceg);
  if (!opened.ok()) return opened.status().WithContext(fokceg.string());
  Table& table = **opened;
  Row row{{"CEGNEV", o.CEGNEV}, {"KONYVTAR", konyvtar}, {"CEGHELY", o.CEGHELY}, {"CEGYSZ", o.simplified}};
  for (std::string_view flag : {"CMGI", "CELKTGN", "CEGYS", "CKETNYELV", "CNSZ", "CNYBE", "CHEVES", "CKEZI",
                                "CSZAM", "CLHA", "CPAT"}) {
    row.emplace_back(flag, false);
  }
  Status s = PutRow(table, row);
  // After the append, recno is the new company's number; it is read even when a Put failed but
  // returned only on success.
  const uint32_t number = table.recno();
  if (s.ok()) s = table.Sync();
  // Unlock and close run even after a failure, and the first error among put, sync, unlock and
  // close is the one reported.
  Status unlock = table.UnlockAll();
  if (s.ok()) s = unlock;
  Status closed = table.Close();
  if (s.ok()) s = closed;
  if (!s.ok()) return s.WithContext(fokceg.string());
  return number;
}

}  // namespace

Result<CompanyInstalled> InstallCompany(const CompanyOptions& o) {
  if (!IsValidCompanyDirectory(o.KONYVTAR)) {
    return BadInput("company directory \"" + Cp852ToUtf8(o.KONYVTAR) +
                    "\": a plain name of 1-8 letters, digits, \"_\" or \"-\" is needed");
  }
  // All option checks run before any file is touched.
  if (o.year < 2000 || o.year > 2099) return BadInput("business year " + std::to_string(o.year) + ": 2000-2099");
  if (AllTrim(o.CEGNEV).empty()) return BadInput("the company name is empty");
  if (o.CEGNEV.size() > 38) return BadInput("the company name is longer than 38 characters");
  if (o.CEGHELY.size() > 30) return BadInput("the company seat is longer than 30 characters");

  // The directory name is stored and compared in upper case: "abc" is entered as ABC and clashes
  // with an existing ABC.
  const std::string konyvtar = Upper(o.KONYVTAR);
  std::error_code ec;
  const fs::path program_dir = Existing(o.root, "REZUZUR");
  const fs::path fokceg = Existing(program_dir, TableFile("FOKCEG", o.year));
  // An installation is recognised by FOKCEG in REZUZUR, both looked up case-insensitively.
  if (!fs::exists(fokceg, ec)) {
    return NotFound(o.root.string() + " holds no installation (no REZUZUR\\FOKCEG.dbf); install the product root first");
  }
  {
    auto opened = Table::Open(fokceg, {.read_only = true});
    if (!opened.ok()) return opened.status().WithContext(fokceg.string());
    Table& table = **opened;
    const uint32_t count = table.RecCount();
    // Deleted records are skipped. A clash names the company by its record number in three digits:
    // record 7 shows as 007.
    for (uint32_t r = 1; r <= count; ++r) {
      ZV_RETURN_IF_ERROR(table.Go(r));
      if (table.Deleted()) continue;
      ZV_ASSIGN_OR_RETURN(Value v, table.Get("KONYVTAR"));
      if (Upper(AllTrim(v.str())) == konyvtar) {
        return AlreadyExists("company directory " + konyvtar + " is registered already (company " +
                             Digits(static_cast<int>(r), 3) + "); nothing was changed");
      }
    }
    ZV_RETURN_IF_ERROR(table.Close());
  }
  const fs::path company_dir = Existing(program_dir, konyvtar);
  if (fs::exists(company_dir, ec)) {
    return AlreadyExists(company_dir.string() + " exists already; nothing was changed");
  }

  // The company is staged beside program_dir/KONYVTAR with one year subdirectory named by four
  // digits, such as 2024.
  Staging staging(program_dir / konyvtar);
  ZV_RETURN_IF_ERROR(staging.Create());
  const fs::path staged_year = staging.path() / Digits(o.year, 4);
  ZV_RETURN_IF_ERROR(MakeDirectory(staged_year));
  ZV_RETURN_IF_ERROR(WriteCompanyYear(staged_year, program_dir, o));
  uint32_t demo_lines = 0;
  // Demo vouchers go into the staged year, so a failure there discards the whole staged directory.
  if (o.demo) {
    ZV_ASSIGN_OR_RETURN(demo_lines, FillDemoVouchers(staged_year, o.year, o.demo_options));
  }
  ZV_RETURN_IF_ERROR(staging.Commit());

  // Registration follows the commit; if the FOKCEG append fails, the committed company directory
  // is removed again.
  auto number = RegisterCompany(fokceg, o, konyvtar);
  if (!number.ok()) {
    RemoveTree(program_dir / konyvtar).IgnoreError();
    return number.status();
  }
  // Returns the record number, the final year directory and the demo line count, which is 0
  // without demo.
  return CompanyInstalled{*number, program_dir / konyvtar / Digits(o.year, 4), demo_lines};
}

}  // namespace zv::store
