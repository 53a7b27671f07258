#include "ledger/posting_ops.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/errors.h"
#include "app/print_files.h"
#include "app/startup.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/delivery.h"
#include "print/progress_bar.h"
#include "print/report.h"
#include "store/backup.h"
#include "store/catalog.h"
#include "store/copy_books.h"
#include "store/karban.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/text.h"
#include "xbase/netuse.h"
#include "xbase/table.h"

namespace zv::ledger {

using store::SaveSource;
using store::SaveCompanyYear;
using store::SaveSourceOf;
using store::kCKOZOS;
namespace {

namespace fs = std::filesystem;
using app::Run;

fs::path CurrentDir() {
  std::error_code ec;
  return fs::current_path(ec);
}

// Hands a finished print file to the chosen target (KINYOM); "Kilépés" in
// the printer-not-ready box ends the program the way every report does.
void Deliver(Run& run, const fs::path& prn, const print::Target& target) {
  print::ConsoleViewer viewer(run.screen);
  const print::PrinterConfig printers = print::PrinterConfig::FromEnvironment();
  print::DeliveryServices services = print::ConsoleDelivery(run.screen, &viewer, &printers);
  services.printer_not_ready = app::PrinterNotReady;
  Status delivered = print::KINYOM(prn, target, run.printer, services);
  if (delivered.code() == Code::kCancelled) app::PrinterAbort();
  if (!delivered.ok()) ALU(run.screen, delivered.message());
}

// The questions on the screen.
class ScreenQuestions : public PostingQuestions {
 public:
  explicit ScreenQuestions(Run& run) : run_(run) {}
  bool ContinueWithOtherJournals() override {
    int MFEL = 1;
    ALKERD(run_.screen, 0, Hu("Nem csak záró napló tételek vannak ! Folytatja:"), {"Igen", "Nem"}, MFEL);
    return MFEL == 1;
  }
  bool Proceed() override {
    int MFEL = 3;
    ALKERD(run_.screen, 0, Hu("Célszerü menteni! Folytatja:"), {"Igen", Hu("Ment és folytatja"), "Nem"}, MFEL);
    if (MFEL == 0 || MFEL == 3) return false;
    if (MFEL == 2) {
      // The run holds the year's tables exclusively by now: the save must
      // not test for them again (its own exclusive open would fail on them).
      SaveSource source = SaveSourceOf(run_);
      source.caller_holds_tables = true;
      Result<bool> saved = SaveCompanyYear(source);
      if (!saved.ok()) {
        ALU(run_.screen, saved.status().message());
        return false;
      }
      if (!*saved) {
        ALU(run_.screen, Hu("Valaki még benn csücsül ! Nincs mentés !"));
        return false;
      }
    }
    return true;
  }
  bool PrintJournals() override {
    int MFEL = 1;
    ALKERD(run_.screen, 0, Hu("Napló írása"), {"Igen", "Nem"}, MFEL);
    if (MFEL == 2) return false;
    target_ = print::ANYOMKER(print::ConsoleChoiceAsker(run_.screen));
    printing_ = true;
    return true;
  }
  void Message(std::string_view text) override { ALU(run_.screen, text); }
  // The line counter of the check at the right of the last row; the
  // " Irogatok ..." bar while a month's journals are printed.
  void Progress(PostingStage stage, uint64_t done, uint64_t total) override {
    const ScreenSettings& s = run_.screen;
    if (stage == PostingStage::kLineCheck) {
      Console& con = Console::Get();
      con.screen().Put(s.MXS, s.MXO - 9, PadLeft(std::to_string(done), 10), StdAttr(s.SZINK));
      con.Refresh();
      return;
    }
    if (done == 0) {
      bar_.emplace(s.MXS, &painter_);
      bar_->SEQBCREAT(" Irogatok ...", static_cast<int64_t>(total));
    } else if (bar_) {
      bar_->SEQBAR(0);
    }
    if (done >= total && bar_) {
      bar_->SEQBDEL();
      bar_.reset();
    }
  }

  bool printing() const { return printing_; }
  const print::Target& target() const { return target_; }

 private:
  Run& run_;
  bool printing_ = false;
  print::Target target_;
  print::ConsoleProgressPainter painter_{run_.screen};
  std::optional<print::ProgressBar> bar_;
};

class BatchQuestions : public PostingQuestions {
 public:
  bool closing = false;
  bool ContinueWithOtherJournals() override { return closing; }
  void Message(std::string_view text) override {
    std::fprintf(stderr, "%s\n", Cp852ToUtf8(text).c_str());
  }
};

}  // namespace

PostingSettings PostingSettingsOf(const Run& run) {
  PostingSettings s;
  s.work_dir = CurrentDir();
  s.year_dir = s.work_dir;
  if (!run.HKOZ.empty()) {
    Result<fs::path> dir = run.paths.Map(run.HKOZ);
    if (dir.ok()) s.year_dir = *dir;
  }
  s.EV = run.EV;
  s.year = run.MUEV.empty() ? 0 : std::stoi(run.MUEV);
  s.VKHO = run.VKHO;
  s.EUEV = run.EUEV;
  s.HO = run.HO;
  s.KDATE = run.KDATE;
  s.DEV = run.company.DEV;
  s.EGYSZ = run.company.EGYSZ;
  s.ELKTGN = run.company.ELKTGN;
  s.MGI = run.company.MGI;
  s.EGYSES = run.company.EGYSES;
  s.CW = run.company.CW;
  s.KTGATV = run.settings.KTGATV;
  s.KTGATV2 = run.settings.KTGATV2;
  s.HATHET = run.settings.HATHET;
  s.OTOS = run.settings.OTOS;
  s.LAPSOR = run.printer.LAPSOR;
  s.report.printer = run.printer;
  s.report.US = run.US;
  s.report.CN = run.CN;
  s.report.KDATE = run.KDATE;
  s.report.directory = s.work_dir;
  return s;
}

void RegisterPostingOperations(app::Operations& ops) {
  ops.Register(
      "KONYVEL",
      [](Run& run, app::Operations& o, std::string_view) {
        // 5. The company year for this workstation alone: the ledger
        // postings opened exclusively tell whether anybody else is inside.
        if (!app::AloneInTheYear(run, Hu("Valaki még benn csücsül!"))) return true;
        // The run opens its tables itself; the run's own opens go first.
        run.ws->CloseAll().IgnoreError();
        PostingSettings settings = PostingSettingsOf(run);
        settings.journal_print = app::PrintFileOf(run, "naplok");
        settings.NEVKTG = run.NEVKTG;
        settings.EGYSNEV = run.EGYSNEV;
        ScreenQuestions questions(run);
        Result<PostingResult> result = PostWorkFile(settings, questions);
        if (!result.ok()) ALU(run.screen, result.status().message());
        o.Call(run, "KARBAN", run.HALO ? "TFF" : "FFF");
        if (result.ok() && result->outcome == PostingResult::Outcome::kPosted && questions.printing()) {
          Deliver(run, settings.journal_print, questions.target());
        }
        return true;
      },
      {"KARBAN"});
  ops.Register("AHNAPLOK", [](Run& run, app::Operations&, std::string_view) {
    AHNAPLOK(run);
    return true;
  });
}

void AHNAPLOK(Run& run) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr label = StdAttr(s.SZINK);
  scr.Fill({s.MXS, 0, s.MXS, s.MXO}, ' ', label);
  scr.Put(s.MXS, 0, Hu("Napló kódja: "), label);
  scr.Put(s.MXS, 40, Hu("hónap: "), label);
  std::string naplo = " ";
  std::string honap = PadRight(run.HO, 2);
  Form form(s.SZING, "AHNAPLOK");
  // Empty (every journal) or one journal code.
  form.Text(s.MXS, 13, "NAPLO", &naplo, "#").Valid([](Form&, FormField& f) {
    const std::string code = AllTrim(*f.text());
    return code.empty() || (code.size() == 1 && code[0] >= '0' && code[0] <= '9');
  });
  form.Text(s.MXS, 47, "HONAP", &honap, "##");
  if (form.Read().how == FormExit::kEsc) return;
  std::string month = AllTrim(honap);
  if (month.size() == 1) month = "0" + month;
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(s));

  // The postings are read beside the run's own open of them, which may be
  // exclusive: that open goes for the reprint and comes back after it.
  xbase::WorkArea* area = run.ws->Find("fkszfo");
  const int number = area != nullptr ? area->number() : 3;
  if (area != nullptr) run.ws->CloseArea(number).IgnoreError();
  PostingSettings settings = PostingSettingsOf(run);
  settings.journal_print = app::PrintFileOf(run, "naplok");
  settings.NEVKTG = run.NEVKTG;
  settings.EGYSNEV = run.EGYSNEV;
  Result<bool> printed = ReprintJournals(settings, naplo, month);

  const std::string path = run.HKOZ + "fkszfo" + run.EV + ".dbf";
  Result<fs::path> host = run.paths.Map(path);
  xbase::SleepWaiter waiter;
  Result<bool> back = host.ok() && run.ws->Select(number).ok()
                          ? xbase::NETUSE(*run.ws, *host, "fkszfo", /*shared=*/run.HALO, 5, waiter)
                          : Result<bool>(false);
  if (!back.ok() || !*back) {
    ALU(s, run.MATATJA + path);
    app::HQUIT(run, false);
  }
  if (!printed.ok()) {
    ALU(s, printed.status().message());
    return;
  }
  if (!*printed) {
    ALU(s, Hu("Elöbb valamit könyvelnie kell ebben a hónapban !"));
    return;
  }
  Deliver(run, settings.journal_print, target);
}

int PostBatchMain(const std::vector<std::string>& args) {
  auto usage = [] {
    std::fprintf(stderr,
                 "usage: zarevov --batch post WHERE ATEV [--journal FILE.prn|--no-journal] [--closing yes|no]\n");
    return app::kExitRefused;
  };
  if (args.size() < 2) return usage();
  BatchQuestions questions;
  std::string journal;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--journal" && i + 1 < args.size()) {
      journal = args[++i];
    } else if (args[i] == "--no-journal") {
      journal.clear();
    } else if (args[i] == "--closing" && i + 1 < args.size()) {
      questions.closing = args[++i] == "yes";
    } else {
      return usage();
    }
  }
  Run run;
  run.paths = PathMapper::FromEnvironment();
  Result<app::WhereParts> where = app::ParseWhere(args[0]);
  if (!where.ok()) {
    std::fprintf(stderr, "%s\n", Cp852ToUtf8(where.status().message()).c_str());
    return app::kExitRefused;
  }
  Status year = app::SetYearVariables(run, args[1]);
  if (!year.ok()) {
    std::fprintf(stderr, "%s\n", Cp852ToUtf8(year.message()).c_str());
    return app::kExitRefused;
  }
  // The company record.
  Result<fs::path> fokceg = run.paths.Map(std::string(kCKOZOS) + "FOKCEG.dbf");
  if (!fokceg.ok()) {
    std::fprintf(stderr, "%s\n", fokceg.status().message().c_str());
    return app::kExitRefused;
  }
  auto reg = xbase::Table::Open(*fokceg, {.read_only = true});
  if (!reg.ok() || where->company < 1 || static_cast<uint32_t>(where->company) > (*reg)->RecCount() ||
      !(*reg)->Go(static_cast<uint32_t>(where->company)).ok()) {
    std::fprintf(stderr, "no company %d in %s\n", where->company, fokceg->c_str());
    return app::kExitRefused;
  }
  xbase::Table& t = **reg;
  auto text = [&](const char* f) {
    Result<xbase::Value> v = t.Get(f);
    return v.ok() && v->is_char() ? AllTrim(v->str()) : std::string();
  };
  auto flag = [&](const char* f) {
    Result<xbase::Value> v = t.Get(f);
    return v.ok() && v->is_logical() && v->logical();
  };
  run.CN = text("CEGNEV");
  run.CKONYVTAR = text("KONYVTAR");
  if (!PathMapper::IsPlainName(run.CKONYVTAR) || !text("HDRV").empty()) {
    std::fprintf(stderr, "the company directory is not a local one\n");
    return app::kExitRefused;
  }
  run.company.EGYSZ = flag("CEGYSZ");
  run.company.MGI = flag("CMGI");
  run.company.ELKTGN = flag("CELKTGN");
  run.company.EGYSES = flag("CEGYS");
  run.company.DEV = !text("CDEV").empty();
  run.company.CW = text("CCW");
  (*reg)->Close().IgnoreError();
  Result<fs::path> year_dir =
      run.paths.Map(std::string(kCKOZOS) + run.CKONYVTAR + "\\" + run.MUEV);
  if (!year_dir.ok() || !fs::is_directory(*year_dir)) {
    std::fprintf(stderr, "no data of %s in %s\n", run.MUEV.c_str(), run.CKONYVTAR.c_str());
    return app::kExitRefused;
  }
  // The cost-ledger settings and the first month of the business year from
  // the company constants.
  if (auto konst = xbase::Table::Open(*year_dir / ("konst" + run.EV + ".dbf"), {.read_only = true});
      konst.ok() && (*konst)->RecCount() > 0 && (*konst)->Go(1).ok()) {
    auto ktext = [&](const char* f) {
      Result<xbase::Value> v = (*konst)->Get(f);
      return v.ok() && v->is_char() ? AllTrim(v->str()) : std::string();
    };
    run.settings.KTGATV = ktext("KTGVE1");
    run.settings.KTGATV2 = ktext("KTGVE2");
    run.settings.HATHET = "67" + ktext("HH");
    run.settings.OTOS = "5" + ktext("OT");
    run.settings.UEKHO = ktext("EUEK");
  }
  app::SetBusinessYearMonths(run);
  run.KDATE = Clock::Today();
  run.HO = run.VKHO;
  std::error_code ec;
  fs::current_path(*year_dir, ec);
  // An interrupted run first (never one that is still going elsewhere).
  Result<Recovery> recovered = RecoverPostingRun(*year_dir, *year_dir, run.EV);
  if (!recovered.ok()) {
    std::fprintf(stderr, "%s\n", Cp852ToUtf8(recovered.status().message()).c_str());
    return app::kExitFailure;
  }
  if (*recovered == Recovery::kRolledBack) questions.Message(RolledBackMessage());
  if (*recovered == Recovery::kRunInProgress) {
    questions.Message(RunInProgressMessage());
    return app::kExitRefused;
  }
  if (*recovered == Recovery::kNoJournal) {
    questions.Message(Hu("A könyvelés közepette leállt a gép!"));
    questions.Message(Hu("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!"));
    return app::kExitRefused;
  }
  PostingSettings settings = PostingSettingsOf(run);
  settings.year_dir = *year_dir;
  settings.work_dir = *year_dir;
  if (!journal.empty()) settings.journal_print = fs::absolute(journal, ec);
  Result<PostingResult> result = PostWorkFile(settings, questions);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", Cp852ToUtf8(result.status().message()).c_str());
    return app::kExitFailure;
  }
  if (result->outcome == PostingResult::Outcome::kRefused) return app::kExitRefused;
  std::fprintf(stderr, "posted %u lines, %u postings, %u lines left in the work file\n", result->booked_lines,
               result->postings, result->kept_lines);
  return app::kExitNormal;
}

}  // namespace zv::ledger
