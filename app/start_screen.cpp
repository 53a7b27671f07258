// KEZDKEP, the start screen: the company, the version, where the data is,
// the booking date and the working month; the checks of the year directory
// and of an interrupted posting run; the sign-on record.
#include "app/startup.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/business_months.h"
#include "app/errors.h"
#include "app/settings.h"
#include "app/startup_internal.h"
#include "term/screen.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/durable_file.h"
#include "util/text.h"

namespace zv::app {
namespace {

namespace fs = std::filesystem;
using namespace startup_internal;

// The default month: HONAP of the last record of a table, when it has one.
std::string LastMonth(Run& run, const std::string& path, const StartupHooks& hooks) {
  if (!Exists(run, path)) return std::string();
  if (!OpenTable(run, path, "", run.HALO, 5, hooks.waiter)) Refuse(run, Hu("Más zárolta!  ") + path);
  xbase::WorkArea& area = run.ws->Current();
  std::string ho;
  const uint32_t n = area.RecCount();
  if (n > 0 && HasField(area, "HONAP")) {
    Check(area.GoTo(n), path);
    ho = FieldText(area, "HONAP");
  }
  CloseSelected(run);
  return AllTrim(ho).empty() ? std::string() : ho;
}

// The months of the business year for the working month on the start
// screen: the first month of a shifted year (EUEK of the year's constants,
// which KARBAN loads in full later) read ahead.  Constants that are not
// there yet, or do not open, leave a calendar year; step 19 warns when the
// loaded constants say otherwise.
void BusinessYearAhead(Run& run) {
  run.settings.UEKHO.clear();
  const std::string path = run.HKOZ + "konst" + run.EV + ".dbf";
  if (Exists(run, path)) {
    Result<std::unique_ptr<xbase::Table>> konst = xbase::Table::Open(HostPath(run, path), {.read_only = true});
    if (konst.ok()) {
      xbase::Table& t = **konst;
      if (t.RecCount() > 0 && t.Go(1).ok() && t.FieldIndex("EUEK") >= 0) {
        Result<xbase::Value> v = t.Get("EUEK");
        if (v.ok() && v->is_char()) run.settings.UEKHO = v->str();
      }
      t.Close().IgnoreError();
    }
  }
  SetBusinessYearMonths(run);
}

}  // namespace

std::optional<std::string> PublishedVersion(std::string_view html) {
  std::string title;
  if (size_t open = html.find("<title>"); open != std::string_view::npos) {
    size_t start = open + 7;
    size_t close = html.find("</title>", start);
    title = Utf8ToCp852BestEffort(html.substr(start, close == std::string_view::npos ? html.size() - start
                                                                                      : close - start));
  }
  if (StartsWith(title, "404 Not Found")) return std::nullopt;
  size_t at = html.find("Zarevov V");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view piece = html.substr(at, 30);
  size_t v = piece.find(" V");
  if (v == std::string_view::npos) return std::nullopt;
  std::string version = LTrim(std::string(piece.substr(v, 28)));
  if (size_t amp = version.find("&n"); amp != std::string::npos) version.erase(amp);
  version = AllTrim(Utf8ToCp852BestEffort(version));
  if (version.empty()) return std::nullopt;
  return version;
}

void KEZDKEP(Run& run, const StartupHooks& hooks) {
  OperationScope operation("KEZDKEP");
  Console& con = Console::Get();
  const ScreenSettings& s = run.screen;
  const int r = run.SORP;
  const int c = run.OSZP;
  if (ConsoleUp()) {
    Screen& scr = con.screen();
    // 1. Background, the box with its double frame and shadow.
    KEPALAP(s, s.SZINALAP);
    const Attr box = StdAttr("gr+/g");
    scr.Fill({3 + r, 13 + c, 17 + r, 66 + c}, ' ', box);
    scr.Box({4 + r, 15 + c, 16 + r, 64 + c}, kFrameDouble, box);
    BOXSHADOW(3 + r, 13 + c, 17 + r, 66 + c);
    const Attr inner = StdAttr("gr+/n");
    scr.Fill({6 + r, 18 + c, 14 + r, 61 + c}, ' ', inner);
    // 2. Company, title, user, version centred on column 40.
    auto centre = [&](int row, const std::string& text) {
      scr.Put(row + r, 40 + c - static_cast<int>(text.size()) / 2, text, inner);
    };
    centre(7, run.CN);
    centre(9, Hu("F Ő K Ö N Y V I   K Ö N Y V E L É S"));
    centre(11, "  " + AllTrim(run.XAZON));
    centre(13, run.VERZIO);
    // 3. The version published on the web site, when it differs.
    Result<fs::path> notice = run.paths.Map("\\korvant\\letolt.html");
    std::error_code ec;
    if (notice.ok() && fs::is_regular_file(*notice, ec)) {
      std::ifstream in(*notice, std::ios::binary);
      std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::optional<std::string> published = PublishedVersion(html);
      if (published && *published != run.VERZIO) {
        ColorSetting table = ColorSetting::Of(s.SZINTABLA);
        scr.Put(run.MXS - 4, 2, Hu("A honlapon: ") + *published, static_cast<Attr>(table.standard | 0x08));
      }
    }
    // 4. Where the data is.
    std::string where = run.HKOZ;
    if (where.empty()) {
      Result<std::string> cur = CURDIR(run.paths);
      where = run.WINC + "\\" + (cur.ok() ? *cur : std::string());
    }
    scr.Put(1, 2, where, StdAttr(s.SZINK));
  }
  // 5. A year directory without a sign-on log holds no data.
  if (!Exists(run, run.HKOZ + "log.dbf")) Refuse(run, Hu("Ebben az alkönyvtárban nincsenek adatok!"));
  // 6. The booking date.  (The pop-up calendar of F1 comes with the date
  //    field reader; until then this is a plain date field.)
  if (ConsoleUp()) {
    Screen& scr = con.screen();
    scr.Put(run.MXS - 2, 2, Hu("A könyvelés dátuma: "), StdAttr(s.SZINK));
    Form date_form(s.SZING, "KEZDKEP");
    date_form.DateField(run.MXS - 2, 22, "KDATE", &run.KDATE);
    FormResult got = date_form.Read();
    if (got.how == FormExit::kEsc) {
      run.ws->CloseAll().IgnoreError();
      EndProgram(kExitNormal);
    }
  }
  // 7. From here Esc does not leave an edit field.
  run.WHO = AllTrim(Left(run.XAZON, 8));
  // 8. After an unclean end in local mode the indexes are rebuilt.
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (!run.HALO) {
    fs::path marker = MatchCaseInsensitive(here, "gond.baj");
    if (fs::exists(marker, ec)) {
      DeleteIndexFiles(here);
      // Alone in local mode: what crashed writers left beside their files
      // goes too.
      RemoveStraysIn(here).IgnoreError();
      fs::remove(marker, ec);
    }
  }
  // 9. An interrupted posting run: undone by its run journal when it can
  //    be, otherwise the backup has to be restored.
  //    A message from the look says what became of the marker (undone, or
  //    a run still going elsewhere); without one a marker left means a run
  //    died that only the backup can undo.
  std::optional<std::string> recovery_said;
  if (hooks.recover_posting) {
    recovery_said = hooks.recover_posting(run);
    if (recovery_said) Message(run.screen, *recovery_said);
  }
  if (!recovery_said && fs::exists(MatchCaseInsensitive(here, "konyv.baj"), ec)) {
    if (ConsoleUp()) {
      con.screen().Put(run.MXS - 1, 0, Hu("A könyvelés közepette leállt a gép!"), StdAttr(s.SZINK));
    }
    Message(run.screen, Hu("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!"));
  }
  // 10.
  run.HO = "  ";
  if (!Exists(run, run.HKOZ + "fkszam" + run.EV + ".dbf")) Refuse(run, Hu("Nincs ilyen évi adat !"));
  // 11. The month of the last line entered, or of the last posting.
  std::string ho = LastMonth(run, run.HKOZ + "fkforw" + run.EV + ".dbf", hooks);
  if (ho.empty()) ho = LastMonth(run, run.HKOZ + "fkszfo" + run.EV + ".dbf", hooks);
  run.HO = ho.empty() ? std::string("  ") : PadRight(ho, 2);
  // 12. The working month, one of the business year.
  BusinessYearAhead(run);
  if (ConsoleUp()) {
    Screen& scr = con.screen();
    scr.Put(run.MXS - 2, run.MXO - 37, Hu(" Mely havi forgalom:       év     hó "), StdAttr(s.SZINK));
    scr.Put(run.MXS - 2, run.MXO - 15, run.MUEV, StdAttr(s.SZING));
    Form month_form(s.SZING, "KEZDKEP");
    month_form.Text(run.MXS - 2, run.MXO - 6, "HO", &run.HO, "99").Valid([&run](Form&, FormField& f) {
      if (MonthAccepted(run, *f.text())) return true;
      ALU(run.screen, MonthRefusedMessage(run.VKHO, run.EUEV));
      return false;
    });
    month_form.Read(ReadOptions{.esc_ends = false, .confirm = true});
  } else if (!MonthAccepted(run, run.HO)) {
    Refuse(run, MonthRefusedMessage(run.VKHO, run.EUEV) + " (\"" + run.HO + "\")");
  }
  // 13. The workstation's network name.
  if (run.HALO && ConsoleUp()) con.screen().Put(run.MXS - 4, 2, run.network_name, StdAttr(s.SZINK));
  // 14. The sign-on record.
  WriteSignOnRecord(run, hooks.waiter);
  // 15. A run is in progress.
  std::ofstream(MatchCaseInsensitive(here, "gond.baj"), std::ios::binary | std::ios::trunc);
}

}  // namespace zv::app
