// Installing the system: a product root with its installed tables, a client
// company with its first business year, and the demo data.
//
// A product root is the directory that stands for \KORVANT.  It holds the
// product-wide tables (param, prgok, AFAKOD, IRSZAM, KOZTERJ) and the
// program directory REZUZUR with the company register FOKCEG and the
// templates the program copies into company years.  A company gets its
// directory REZUZUR\<KONYVTAR> with one sub-directory per business year;
// later years come from the year change, so the first year of a new client
// is made here: every company-year table of the year's layouts, a standard
// Hungarian chart of accounts, the journals with their account groups, the
// constants record and the text constants.
//
// Nothing here ever overwrites data.  A product root is written into a
// staging directory beside its place and renamed into it when complete; a
// company year likewise, and the company is registered in FOKCEG only after
// its directory is in place.  An interrupted run leaves either nothing or a
// finished directory.
//
// Texts given to these functions (names) are code page 852 like every table
// text; the command-line tool converts from UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"

namespace zv::store {

// ---------------------------------------------------------------------------
// Installation data

// A workstation user: a record of param and a rights field "U" + code in the
// program register.
struct InstallUser {
  std::string US;     // user code: two letters or digits
  std::string AZON;   // user name, code page 852, up to 10 characters
  std::string JOGSZ;  // rights level, one character ("0" reports only, "1" everything)
};

// The users of a new installation when none are given: "01", full rights.
std::vector<InstallUser> DefaultUsers();

// One VAT code of AFAKOD.  Texts are UTF-8 here.
struct VatCode {
  std::string_view MK;      // code; its numeric value is the rate
  std::string_view LEIRAS;  // description
  std::string_view VEGE;    // last business year of validity; "" = still valid
  std::string_view HVK;     // programs offering it; "K" = the ledger
  std::string_view KF;      // "K" for a compensation-surcharge code
};
std::vector<VatCode> VatCodes();

// The street-type words of KOZTERJ, UTF-8, in the order installed.
std::vector<std::string_view> StreetTypes();

// One account of the standard chart of accounts (UTF-8 name).
struct ChartAccount {
  std::string_view FOKSZAM;
  std::string_view FOKNEV;
  std::string_view FKTIP = "";  // "" itemised, "O" consolidated
};
std::vector<ChartAccount> StandardChart();

// One journal of fknagy with its account groups GYF1-GYF5.
struct JournalDef {
  std::string_view NAPLO;
  std::string_view NAPLONEV;  // UTF-8
  std::vector<std::string_view> groups;
};
std::vector<JournalDef> StandardJournals();

// One row of the postcode list.
struct PostcodeRow {
  std::string IRSZAM;   // four digits
  std::string HELYSEG;  // settlement, code page 852
  std::string TELEPR;   // settlement part, code page 852; may be empty
};

// Reads the postcode list: UTF-8 text, one "postcode;settlement;part" line
// per row, a header line "IRSZAM;HELYSEG;TELEPR", "#" lines are comments.
// A malformed line (not four digits, an empty settlement, a text that is
// not code page 852 or does not fit its field) fails with kBadInput naming
// the file and line.
Result<std::vector<PostcodeRow>> LoadPostcodes(const std::filesystem::path& csv);

// The file name of the postcode list inside the data directory.
inline constexpr std::string_view kPostcodeFile = "IRSZAM.csv";

// ---------------------------------------------------------------------------
// Installing

struct ProductOptions {
  std::filesystem::path root;      // the directory that stands for \KORVANT
  std::filesystem::path data_dir;  // holds IRSZAM.csv
  std::vector<InstallUser> users;  // empty: DefaultUsers()
};

// Creates a product root.  The root must not exist yet or be an empty
// directory; otherwise kExists, and nothing is changed.
Status InstallProduct(const ProductOptions& options);

struct DemoOptions {
  uint64_t seed = 2026;  // the same seed gives the same lines
  int months = 6;        // months 01..months receive lines
};

struct CompanyOptions {
  std::filesystem::path root;  // an installed product root
  std::string CEGNEV;          // company name, code page 852, up to 38 characters
  std::string KONYVTAR;        // company directory: a plain name of 1-8 characters
  int year = 0;                // first business year, 2000-2099
  std::string CEGHELY;         // company seat, code page 852 (optional)
  bool simplified = true;      // CEGYSZ: no cost classes 6-7
  bool demo = false;           // fill the work file with the demo lines
  DemoOptions demo_options;
};

struct CompanyInstalled {
  uint32_t number = 0;               // record number in FOKCEG
  std::filesystem::path year_dir;    // the new business-year directory
  uint32_t demo_lines = 0;           // voucher lines written with `demo`
};

// True when `name` can be a company directory: 1-8 letters, digits, "_" or
// "-", not a device name of the other platforms (CON, NUL, LPT1 ...).
bool IsValidCompanyDirectory(std::string_view name);

// Registers a company and creates its first business year.  kBadInput for
// a bad name, directory or year; kNotFound when the root holds no
// installation; kExists when the directory is registered or present
// already.  The directory name is stored in upper case.  With `demo` the
// demo lines are written before the year directory is put in place, so a
// failure leaves nothing behind.
Result<CompanyInstalled> InstallCompany(const CompanyOptions& options);

// Fills the work file of a business year made by InstallCompany with
// realistic voucher lines: founding capital, bank statements, cash,
// outgoing and incoming invoices with 27 % VAT, payroll, goods sold and the
// quarterly VAT settlement, and adds the partner accounts they use to the
// chart of accounts.  Returns the number of lines written.  kExists when
// the work file is not empty.
Result<uint32_t> FillDemoVouchers(const std::filesystem::path& year_dir, int year,
                                  const DemoOptions& options = {});

}  // namespace zv::store
