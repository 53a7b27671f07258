/*
 * Connects the posting run and the month's journal reprint to the menu and to a command-line batch
 * command. PostingSettingsOf copies the run's directories, months, company switches and printer
 * settings into PostingSettings. KONYVEL pairs those settings with ScreenQuestions, which answers
 * PostWorkFile's questions through on-screen choices and draws its progress. The batch command
 * answers with BatchQuestions, which writes to standard error. AHNAPLOK must close the run's own
 * open of the postings before ReprintJournals reads them, and reopens them afterwards.
 */
#include "ledger/posting_ops.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/errors.h"
#include "app/print_files.h"
#include "app/startup.h"
#include "app/year_operations.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/progress_bar.h"
#include "print/report.h"
#include "store/backup.h"
#include "store/catalog.h"
#include "store/copy_books.h"
#include "store/headless_year.h"
#include "store/karban.h"
#include "store/year_tables.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/batch.h"
#include "util/cp852.h"
#include "util/os_file.h"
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

// The questions on the screen.
class ScreenQuestions : public PostingQuestions {
 public:
  explicit ScreenQuestions(Run& run) : run_(run) {}
  bool ContinueWithOtherJournals() override {
    // MFEL carries the preselected choice into ALKERD and the chosen one back out. Only 1 ("Igen")
    // lets the run go on; any other value refuses.
    int MFEL = 1;
    ALKERD(run_.screen, 0, Hu("Nem csak záró napló tételek vannak ! Folytatja:"), {"Igen", "Nem"}, MFEL);
    return MFEL == 1;
  }
  bool Proceed() override {
    // "Nem", the third choice, is preselected, so a plain Enter posts nothing. 0 and 3 both stop
    // the run, and 2 ("Ment és folytatja") saves the year first.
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
      // A false result with an ok status means another workstation is still inside, so the save
      // was skipped and posting stops.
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
    // Only 2 ("Nem") declines. Otherwise the output target is asked for here and kept for the work
    // lambda, which hands the print file on.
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
      // The count is right-aligned in 10 columns starting at MXO-9, so it ends at column MXO. For
      // example, done=1234 shows six spaces and then "1234".
      con.screen().Put(s.MXS, s.MXO - 9, PadLeft(std::to_string(done), 10), StdAttr(s.SZINK));
      con.Refresh();
      return;
    }
    // A call with done==0 creates a new bar sized to total, and later calls step it. Once done
    // reaches total the bar is deleted and reset, so the next month's journals start a fresh one.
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
  // Members are initialised in declaration order, so run_ is bound before painter_ reads
  // run_.screen.
  print::ConsoleProgressPainter painter_{run_.screen};
  std::optional<print::ProgressBar> bar_;
};

// The closing flag comes from --closing. It alone decides whether the run goes on when lines of
// journals other than closing are present. Messages are converted from CP852 to UTF-8 for the
// terminal.
class BatchQuestions : public PostingQuestions {
 public:
  bool closing = false;
  bool ContinueWithOtherJournals() override { return closing; }
  void Message(std::string_view text) override {
    std::fprintf(stderr, "%s\n", Cp852ToUtf8(text).c_str());
  }
};

}  // namespace

PostingSettings PostingSettingsOf(Run& run) {
  PostingSettings s;
  s.work_dir = CurrentDirectory();
  s.year_dir = store::YearDirectoryOf(run);
  s.EV = run.EV;
  // An empty MUEV gives year 0.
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
  // This points into the run, so the settings must not outlive it.
  s.stnames = &run.STNAMES;
  return s;
}

void RegisterPostingOperations(app::Operations& ops) {
  // The company year for this workstation alone: the ledger postings
  // opened exclusively tell whether anybody else is inside.  The run opens
  // its tables itself; the year is opened again afterwards.
  app::RegisterYearOperations(
      ops, {{
               .id = "KONYVEL",
               .own_tables = true,
               .karban_local = "FFF",
               .karban_network = "TFF",
               .work =
                   [](Run& run, app::Operations&, std::string_view) {
                     PostingSettings settings = PostingSettingsOf(run);
                     settings.journal_print = app::PrintFileOf(run, "naplok");
                     settings.NEVKTG = run.NEVKTG;
                     settings.EGYSNEV = run.EGYSNEV;
                     ScreenQuestions questions(run);
                     Result<PostingResult> result = PostWorkFile(settings, questions);
                     if (!result.ok()) ALU(run.screen, result.status().message());
                     app::WorkResult done;
                     // The print file and target are handed on only when lines were actually
                     // posted and the journals were printed. On an error or a refusal, done stays
                     // empty.
                     if (result.ok() && result->outcome == PostingResult::Outcome::kPosted && questions.printing()) {
                       done.print_file = settings.journal_print;
                       done.target = questions.target();
                     }
                     return done;
                   },
           }});
  // This always reports true, even when the form is left with Esc or nothing is printed.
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
  // A one-digit month is padded, so "1" becomes "01" to match the stored month codes.
  if (month.size() == 1) month = "0" + month;
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(s));

  // The postings are read beside the run's own open of them, which may be
  // exclusive: that open goes for the reprint and comes back after it.
  xbase::WorkArea* area = run.ws->Find("fkszfo");
  // The area's number is remembered so the postings come back in the same slot. Slot 3 is used
  // when they were not open.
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
  // Reopening needs both the mapped host path and the selected slot. The open is shared only when
  // HALO is set, and any failure along the way counts as not reopened.
  Result<bool> back = host.ok() && run.ws->Select(number).ok()
                          ? xbase::NETUSE(*run.ws, *host, "fkszfo", /*shared=*/run.HALO, 5, waiter)
                          : Result<bool>(false);
  // This runs before the reprint's result is looked at, so the postings are reopened, or the
  // program quits, whatever the reprint did.
  if (!back.ok() || !*back) {
    ALU(s, run.MATATJA + path);
    app::HQUIT(run, false);
  }
  if (!printed.ok()) {
    ALU(s, printed.status().message());
    return;
  }
  // False means the month has no postings to print.
  if (!*printed) {
    ALU(s, Hu("Elöbb valamit könyvelnie kell ebben a hónapban !"));
    return;
  }
  app::DeliverPrintFile(run, settings.journal_print, target);
}

int PostBatchMain(const std::vector<std::string>& args) {
  // Wrong arguments are reported as refused, exit 2.
  auto usage = [] { return BatchMessage(BatchUsage(LedgerBatchCommands()), kBatchRefused); };
  if (args.size() < 2) return usage();
  BatchQuestions questions;
  std::string journal;
  // WHERE and ATEV are args[0] and args[1], and options follow. For repeated --journal and
  // --no-journal options, the last one wins. An option missing its value, or any unknown word,
  // gives the usage.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--journal" && i + 1 < args.size()) {
      journal = args[++i];
    } else if (args[i] == "--no-journal") {
      journal.clear();
    } else if (args[i] == "--closing" && i + 1 < args.size()) {
      // Any value but "yes" turns closing off.
      questions.closing = args[++i] == "yes";
    } else {
      return usage();
    }
  }
  Run run;
  const store::BatchYear year = store::OpenYearForBatch(run, args[0], args[1]);
  if (year.exit != kBatchDone) return year.exit;
  // An interrupted run first (never one that is still going elsewhere).
  Result<Recovery> recovered = RecoverPostingRun(year.year_dir, year.year_dir, run.EV);
  if (!recovered.ok()) return BatchMessage(recovered.status().message(), kBatchFailed);
  // A rolled-back run only gives a message, and posting goes on.
  if (*recovered == Recovery::kRolledBack) questions.Message(RolledBackMessage());
  if (*recovered == Recovery::kRunInProgress) return BatchMessage(RunInProgressMessage(), kBatchRefused);
  // An interrupted run without its journal cannot be undone here, so the user must restore the
  // data first.
  if (*recovered == Recovery::kNoJournal) {
    questions.Message(Hu("A könyvelés közepette leállt a gép!"));
    return BatchMessage(Hu("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!"), kBatchRefused);
  }
  PostingSettings settings = PostingSettingsOf(run);
  settings.year_dir = year.year_dir;
  // Without a screen, both the work and the year folders are the year's folder opened for the
  // batch.
  settings.work_dir = year.year_dir;
  std::error_code ec;
  // A relative FILE is made absolute against the current directory. Without --journal, no journal
  // is printed.
  if (!journal.empty()) settings.journal_print = fs::absolute(journal, ec);
  Result<PostingResult> result = PostWorkFile(settings, questions);
  if (!result.ok()) return BatchMessage(result.status().message(), kBatchFailed);
  // A refusal exits 2 with no message of its own, since BatchQuestions has already written one.
  if (result->outcome == PostingResult::Outcome::kRefused) return kBatchRefused;
  std::fprintf(stderr, "posted %u lines, %u postings, %u lines left in the work file\n", result->booked_lines,
               result->postings, result->kept_lines);
  return kBatchDone;
}

std::span<const BatchCommand> LedgerBatchCommands() {
  // The table is static, so the returned span stays valid for the whole program.
  static constexpr BatchCommand kCommands[] = {
      {"post", "WHERE ATEV [--journal FILE.prn|--no-journal] [--closing yes|no]",
       "the posting run of a company year (WHERE ATEV as the program is started)", PostBatchMain},
  };
  return kCommands;
}

}  // namespace zv::ledger
