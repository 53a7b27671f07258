/*
 * Builds the state a batch command needs for one company year without a console. OpenYearHeadless
 * reads the user's printer record from param, the company record from FOKCEG, the year's konst
 * constants and the fknagy journals into `run`. It then makes the year directory the process's
 * current directory. XUS must be set before SetPrinter, which looks for the param record whose US
 * equals it. OpenYearForBatch turns any failure into a BatchYear that carries an exit status.
 */
#include "store/headless_year.h"

#include <system_error>

#include "app/business_months.h"
#include "app/journals.h"
#include "app/startup.h"
#include "print/printer_setup.h"
#include "store/catalog.h"
#include "util/batch.h"
#include "util/cp852.h"
#include "util/date.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {

namespace fs = std::filesystem;

namespace {

// A character field of the current record, trimmed ("" when missing).
std::string TextOf(const xbase::Table& t, const char* field) { return AllTrim(t.Text(field)); }

// True only when the field exists, reads without error and holds logical true; a missing field, a
// read error or a non-logical value all give false.
bool FlagOf(xbase::Table& t, const char* field) {
  Result<xbase::Value> v = t.Get(field);
  return v.ok() && v->is_logical() && v->logical();
}

// The printer of the user's workstation record in param, as start-up sets
// it: the control strings and the page length of every print file.
Status SetPrinter(app::Run& run) {
  // When param cannot be opened or has no undeleted record for the user, port and language stay
  // empty and run.letters keeps its previous value; PrinterSetup then receives the empty strings.
  ZV_ASSIGN_OR_RETURN(fs::path param, run.paths.Map(std::string(kGYOKER) + "\\param.dbf"));
  std::string port, language;
  if (auto t = xbase::Table::Open(param, {.read_only = true}); t.ok()) {
    for (uint32_t r = 1; r <= (*t)->RecCount(); ++r) {
      // US is compared raw, not trimmed as TextOf would, so it must equal XUS exactly; the first
      // matching record wins.
      if (!(*t)->Go(r).ok() || (*t)->Deleted() || (*t)->Text("US") != run.XUS) continue;
      port = (*t)->Text("NYPORT");
      language = (*t)->Text("NYVEZER");
      run.letters = print::PrintLettersFor((*t)->Text("KODLAP"));
      break;
    }
  }
  Result<print::PrinterSettings> printer = print::PrinterSetup(port, language);
  if (!printer.ok()) return printer.status();
  run.printer = *printer;
  return Status::Ok();
}

}  // namespace

Result<fs::path> OpenYearHeadless(app::Run& run, std::string_view WHERE, std::string_view ATEV) {
  run.paths = PathMapper::FromEnvironment();
  ZV_ASSIGN_OR_RETURN(app::WhereParts where, app::ParseWhere(WHERE));
  ZV_RETURN_IF_ERROR(app::SetYearVariables(run, ATEV));
  run.XUS = where.XUS;
  ZV_RETURN_IF_ERROR(SetPrinter(run));
  // The company record.
  ZV_ASSIGN_OR_RETURN(fs::path fokceg, run.paths.Map(std::string(kCKOZOS) + "FOKCEG.dbf"));
  // A company is addressed by its record number in FOKCEG: WHERE's company 3 means record 3. Zero,
  // a negative number, one above RecCount or a table that cannot be opened all report NotFound.
  auto reg = xbase::Table::Open(fokceg, {.read_only = true});
  if (!reg.ok() || where.company < 1 || static_cast<uint32_t>(where.company) > (*reg)->RecCount() ||
      !(*reg)->Go(static_cast<uint32_t>(where.company)).ok()) {
    return NotFound("no company " + std::to_string(where.company) + " in " + Utf8ToCp852BestEffort(fokceg.string()));
  }
  xbase::Table& t = **reg;
  run.CN = TextOf(t, "CEGNEV");
  run.CKONYVTAR = TextOf(t, "KONYVTAR");
  // CKONYVTAR becomes a path component of the year directory, so a name that is not plain, or a
  // company with any HDRV value, is refused before a path is built from it.
  if (!PathMapper::IsPlainName(run.CKONYVTAR) || !TextOf(t, "HDRV").empty()) {
    return BadInput("the company directory is not a local one");
  }
  run.company.EGYSZ = FlagOf(t, "CEGYSZ");
  run.company.MGI = FlagOf(t, "CMGI");
  run.company.ELKTGN = FlagOf(t, "CELKTGN");
  run.company.EGYSES = FlagOf(t, "CEGYS");
  // CDEV is text, not logical: any non-blank value turns DEV on, and the raw value is also kept as
  // the variable CDEV.
  run.company.DEV = !TextOf(t, "CDEV").empty();
  run.company.KETNYELV = FlagOf(t, "CKETNYELV");
  run.company.NSZAML = FlagOf(t, "CNSZ");
  run.company.HEVES = FlagOf(t, "CHEVES");
  run.company.NYBE = FlagOf(t, "CNYBE");
  // Kept untrimmed, unlike the other text fields read here.
  run.company.NEGYES = t.Text("CNEGYES");
  run.vars.Set("CDEV", t.Text("CDEV"));
  run.company.CW = TextOf(t, "CCW");
  t.Close().IgnoreError();
  // The year directory is kCKOZOS, then the company directory, then MUEV. A mapping failure and a
  // missing directory both give NotFound.
  Result<fs::path> year_dir = run.paths.Map(std::string(kCKOZOS) + run.CKONYVTAR + "\\" + run.MUEV);
  std::error_code ec;
  if (!year_dir.ok() || !fs::is_directory(*year_dir, ec)) {
    return NotFound("no data of " + run.MUEV + " in " + run.CKONYVTAR);
  }
  // The cost-ledger settings and the first month of the business year from
  // the company constants.
  if (auto konst = xbase::Table::Open(*year_dir / ("konst" + run.EV + ".dbf"), {.read_only = true});
      konst.ok() && (*konst)->RecCount() > 0 && (*konst)->Go(1).ok()) {
    // A konst file that is missing, empty or unreadable is skipped, and these settings, the X
    // variables and DEVES keep their earlier values. HATHET and OTOS get fixed prefixes: an HH of
    // "1" gives "671".
    run.settings.KTGATV = TextOf(**konst, "KTGVE1");
    run.settings.KTGATV2 = TextOf(**konst, "KTGVE2");
    run.settings.HATHET = "67" + TextOf(**konst, "HH");
    run.settings.OTOS = "5" + TextOf(**konst, "OT");
    run.settings.UEKHO = TextOf(**konst, "EUEK");
    run.settings.KFOSSZ = TextOf(**konst, "FOSSZ");
    // Every constant as its memory copy X + name, as start-up has them.
    for (int i = 0; i < (*konst)->field_count(); ++i) {
      // Each readable field F becomes the variable XF; KTGVE1, for example, becomes XKTGVE1.
      // Fields that fail to read are skipped.
      if (Result<xbase::Value> v = (*konst)->Get(i); v.ok()) run.vars.Set("X" + (*konst)->field(i).name, *v);
    }
    const bool dvz1 = !TextOf(**konst, "DVZ1").empty();
    // From 2020 on, only DVZ1 decides DEVES. For earlier years the DEV switch also turns it on:
    // MUEV "2019" with an empty DVZ1 and a non-blank CDEV gives true.
    run.company.DEVES = run.MUEV >= std::string("2020") ? dvz1 : (dvz1 || run.company.DEV);
  }
  // The journals' account groups (KNBA).
  if (auto journals = xbase::Table::Open(*year_dir / ("fknagy" + run.EV + ".dbf"), {.read_only = true});
      journals.ok()) {
    // A journals file that cannot be opened or read is passed over silently, and NGYBE is not
    // called.
    if (Result<std::vector<app::JournalRecord>> read = app::ReadJournals(**journals); read.ok()) {
      app::NGYBE(run, *read);
    }
  }
  app::SetBusinessYearMonths(run);
  run.KDATE = Clock::Today();
  // HO takes VKHO only after SetBusinessYearMonths has run.
  run.HO = run.VKHO;
  // Changing the current directory is the last step, so any earlier failure leaves the process's
  // directory as it was.
  fs::current_path(*year_dir, ec);
  if (ec) return IoError(Utf8ToCp852BestEffort(year_dir->string()) + ": " + ec.message());
  return *year_dir;
}

BatchYear OpenYearForBatch(app::Run& run, std::string_view WHERE, std::string_view ATEV) {
  Result<fs::path> dir = OpenYearHeadless(run, WHERE, ATEV);
  // On failure only the status message is kept; year_dir stays empty and exit carries what
  // BatchMessage returns for kBatchRefused.
  if (!dir.ok()) return {.year_dir = {}, .exit = BatchMessage(dir.status().message(), kBatchRefused)};
  return {.year_dir = *dir};
}

}  // namespace zv::store
