#include "reports/nyitolista_ops.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/print_files.h"
#include "app/templates.h"
#include "print/choices.h"
#include "print/console_print.h"
#include "print/csv.h"
#include "print/pdf.h"
#include "store/headless_year.h"
#include "term/console.h"
#include "ui/toolkit.h"
#include "util/batch.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/workarea.h"

namespace zv::reports {
namespace {

namespace fs = std::filesystem;
using app::Run;

// The count of the accounts walked at the right end of the bottom row.
class ScreenQuestions : public NyitoListaQuestions {
 public:
  explicit ScreenQuestions(Run& run) : run_(run) {}
  void Message(std::string_view text) override { ALU(run_.screen, text); }
  void Progress(uint64_t done, uint64_t /*total*/) override {
    if (!ConsoleUp()) return;
    const ScreenSettings& s = run_.screen;
    Console& con = Console::Get();
    con.screen().Put(s.MXS, s.MXO - 4, Transform(Decimal::FromInt(static_cast<int64_t>(done)), "99999"), StdAttr(s.SZINK));
    con.Refresh();
  }

 private:
  Run& run_;
};

class BatchQuestions : public NyitoListaQuestions {
 public:
  void Message(std::string_view text) override { std::fprintf(stderr, "%s\n", Cp852ToUtf8(text).c_str()); }
};

std::string Shown(const fs::path& p) { return Utf8ToCp852BestEffort(p.string()); }

}  // namespace

NyitoListaSettings NyitoListaSettingsOf(Run& run) {
  NyitoListaSettings s;
  std::error_code ec;
  s.year_dir = fs::current_path(ec);
  if (!run.HKOZ.empty()) {
    Result<fs::path> dir = run.paths.Map(run.HKOZ);
    if (dir.ok()) s.year_dir = *dir;
  }
  s.EV = run.EV;
  s.report.printer = run.printer;
  s.report.US = app::PrintFileSuffix(run);
  s.report.CN = run.CN;
  s.report.KDATE = run.KDATE;
  s.report.directory = s.year_dir;
  s.stnames = &run.STNAMES;
  const app::PictureTemplates pictures = app::PictureTemplates::ForYear(run.MUEV);
  s.PEZ112 = pictures.PEZ112;
  s.PE112 = pictures.PE112;
  return s;
}

void NYITOLISTA(Run& run, app::Operations& ops) {
  const print::Target target = print::ANYOMKER(print::ConsoleChoiceAsker(run.screen));
  NyitoListaSettings settings = NyitoListaSettingsOf(run);
  settings.print_file = app::PrintFileOf(run, "nyitol");
  // On a single workstation the run's tables are exclusive and the list
  // cannot read the chart beside them; in network mode they are shared.
  xbase::WorkArea* chart = run.ws->Find("fkszam");
  const bool held = chart != nullptr && chart->table()->exclusive();
  if (held) run.ws->CloseArea(chart->number()).IgnoreError();
  ScreenQuestions questions(run);
  Result<NyitoListaOutcome> listed = DoNyitoLista(settings, questions);
  if (held) ops.Call(run, "KARBAN", "FFF");
  if (!listed.ok()) {
    ALU(run.screen, listed.status().message());
    return;
  }
  if (listed->outcome != NyitoListaOutcome::Outcome::kListed) return;
  app::DeliverPrintFile(run, settings.print_file, target);
}

void RegisterNyitoListaOperations(app::Operations& ops) {
  ops.Register(
      "NYITOLISTA",
      [](Run& run, app::Operations& o, std::string_view) {
        NYITOLISTA(run, o);
        return true;
      },
      {"KARBAN"});
}

int NyitoListaBatchMain(const std::vector<std::string>& args) {
  auto usage = [] { return BatchMessage(BatchUsage(NyitoListaBatchCommands()), kBatchRefused); };
  if (args.size() < 2) return usage();
  // File names are taken from where the command was started (the year
  // opener moves into the year directory).
  std::error_code ec;
  fs::path out, pdf, csv;
  bool want_pdf = false;
  for (size_t i = 2; i < args.size(); ++i) {
    const bool value = i + 1 < args.size() && !StartsWith(args[i + 1], "--") && !args[i + 1].empty();
    if (args[i] == "--out" && value) {
      out = fs::absolute(args[++i], ec);
    } else if (args[i] == "--csv" && value) {
      csv = fs::absolute(args[++i], ec);
    } else if (args[i] == "--pdf" && !want_pdf) {
      want_pdf = true;
      if (value) pdf = fs::absolute(args[++i], ec);
    } else {
      return usage();
    }
  }
  Run run;
  const store::BatchYear year = store::OpenYearForBatch(run, args[0], args[1]);
  if (year.exit != kBatchDone) return year.exit;
  NyitoListaSettings settings = NyitoListaSettingsOf(run);
  settings.year_dir = year.year_dir;
  settings.report.directory = year.year_dir;
  settings.print_file = out.empty() ? app::PrintFileOf(run, "nyitol") : out;
  if (want_pdf && pdf.empty()) pdf = print::PdfPathFor(settings.print_file);
  // No output may take the place of another.
  const fs::path prn = settings.print_file.lexically_normal();
  if ((want_pdf && (pdf.lexically_normal() == prn || pdf.lexically_normal() == csv.lexically_normal())) ||
      csv.lexically_normal() == prn) {
    return BatchMessage("the print file, the PDF and the CSV must be three files", kBatchRefused);
  }
  BatchQuestions questions;
  Result<NyitoListaOutcome> listed = DoNyitoLista(settings, questions);
  if (!listed.ok()) return BatchMessage(listed.status().message(), kBatchFailed);
  if (listed->outcome != NyitoListaOutcome::Outcome::kListed) return kBatchRefused;
  std::printf("%s\n", settings.print_file.c_str());
  if (want_pdf) {
    const Status made = print::ConvertPrintFile(settings.print_file, pdf);
    if (!made.ok()) return BatchMessage(made.message(), kBatchFailed);
    std::printf("%s\n", pdf.c_str());
  }
  if (!csv.empty()) {
    print::CsvTable table({"FOKSZAM", "FOKNEV", "NYTART", "NYKOV"});
    for (const OpeningBalance& a : listed->accounts) {
      table.Text(a.FOKSZAM).Text(a.FOKNEV).Number(a.NYTART).Number(a.NYKOV);
      const Status row = table.EndRow();
      if (!row.ok()) return BatchMessage(row.message(), kBatchFailed);
    }
    const Status saved = table.Save(csv);
    if (!saved.ok()) return BatchMessage(Shown(csv) + ": " + saved.message(), kBatchFailed);
    std::printf("%s\n", csv.c_str());
  }
  std::fprintf(stderr, "%zu accounts listed on %d pages\n", listed->accounts.size(), listed->pages);
  return kBatchDone;
}

std::span<const BatchCommand> NyitoListaBatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"nyitolista", "WHERE ATEV [--out FILE.prn] [--pdf [OUT.pdf]] [--csv FILE]",
       "the list of opening balances of a company year (print file, PDF, CSV)", NyitoListaBatchMain},
  };
  return kCommands;
}

}  // namespace zv::reports
