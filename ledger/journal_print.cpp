// The journal prints of the posting run (NAPLOK) and their reprint of a
// posted month (AHNAPLOK).
#include "ledger/posting_internal.h"

#include "util/picture.h"

namespace zv::ledger::internal {

// ---------------------------------------------------------------------------
// The journal print

constexpr std::string_view kAmount = "@E 99,999,999,999.99";

// Prints the month's postings that are not deleted, grouped by journal and journal page, with the
// totals after each journal. Nothing happens without an open report, so the posting run can call
// this for every month.
Status Poster::NAPLOK(const std::vector<Posting>& month) {
  if (!report_) return Status::Ok();
  print::ReportRun& r = *report_;
  print::PrintFile& out = r.out();
  const int SH = r.SH;
  // The postings are ordered through pointers, so the month vector keeps its own order for
  // WriteMonth.
  std::vector<const Posting*> ps;
  for (const Posting& p : month) {
    if (!p.deleted) ps.push_back(&p);
  }
  // A stable sort keeps postings with equal journal, page and serial in their order of making.
  std::stable_sort(ps.begin(), ps.end(), [](const Posting* a, const Posting* b) {
    if (a->NAPLO() != b->NAPLO()) return a->NAPLO() < b->NAPLO();
    if (a->NAPLAP != b->NAPLAP) return a->NAPLAP < b->NAPLAP;
    return a->SORSZ() < b->SORSZ();
  });
  if (!ps.empty()) q_.Progress(PostingStage::kJournalPrint, 0, ps.size());
  const bool cost_classes = !s_.EGYSZ;
  // The running totals carry two decimals and are cleared only when the journal changes, so they
  // span all pages of one journal.
  Decimal td = Decimal::FromUnits(0, 2), tc = Decimal::FromUnits(0, 2);
  // Writes the rule line, then both totals on the next line from column `col`: 65 between journals
  // and 67 after the last one.
  auto totals = [&](int col) -> Status {
    ZV_RETURN_IF_ERROR(out.NewLine(r.VONAL()));
    ZV_RETURN_IF_ERROR(out.NewLine());
    return out.WriteAt(out.row(), col, Transform(td, kAmount) + " " + Transform(tc, kAmount));
  };
  // A change of month always starts a new sheet.
  bool first_in_month = true;
  for (size_t i = 0; i < ps.size(); ++i) {
    const Posting& p = *ps[i];
    // At i == 0 first_in_month is true, so ps[i - 1] is never read.
    const bool new_journal = first_in_month || p.NAPLO() != ps[i - 1]->NAPLO();
    const bool new_page = new_journal || p.NAPLAP != ps[i - 1]->NAPLAP;
    if (new_page) {
      if (new_journal && !first_in_month) {
        ZV_RETURN_IF_ERROR(totals(65));
        td = Decimal::FromUnits(0, 2);
        tc = Decimal::FromUnits(0, 2);
      }
      size_t count = 0;
      // Counts the rows of the page that starts here so the fit test below can use it.
      for (size_t k = i; k < ps.size() && ps[k]->NAPLO() == p.NAPLO() && ps[k]->NAPLAP == p.NAPLAP; ++k) ++count;
      int top;
      // A new page of the same journal stays on the current sheet, three rows lower, when its nine
      // header and total rows plus its postings fit within row 62.
      if (!new_journal && section_open_ && out.row() + 9 + static_cast<int>(count) <= 62) {
        top = out.row() + 3;
      } else {
        // section_open_ survives between calls, so a later month ejects the sheet that the
        // previous month left open.
        if (section_open_) ZV_RETURN_IF_ERROR(out.Eject());
        top = 0;
      }
      section_open_ = true;
      first_in_month = false;
      const std::string pagetext = Hu("Napló lapszám ") + PadLeft(std::to_string(p.NAPLAP), 4);
      ZV_RETURN_IF_ERROR(out.WriteAt(top, 0, r.settings().CN + "   Zarevov"));
      ZV_RETURN_IF_ERROR(out.WriteAt(top, SH - static_cast<int>(pagetext.size()), pagetext));
      ZV_RETURN_IF_ERROR(out.WriteAt(top + 1, SH - 11, r.settings().KDATE.ToDisplay()));
      // An empty journal code is printed as journal 3, and any code is clamped into 0-9 before it
      // indexes the tables.
      const int code = p.NAPLO().empty() ? 3 : p.NAPLO()[0] - '0';
      const JournalRec& jr = journals_[static_cast<size_t>(std::clamp(code, 0, 9))];
      // The journal record's own name takes precedence; the built-in name is used only when that
      // is empty.
      std::string name = jr.NAPLONEV.empty() ? Hu(kJournalNames[std::clamp(code, 0, 9)]) : jr.NAPLONEV;
      name = AllTrim(name) + Hu(" napló");
      // The title is centred on the width SH and falls back to column 0 when it is wider.
      ZV_RETURN_IF_ERROR(out.WriteAt(top + 2, std::max(0, (SH - static_cast<int>(name.size())) / 2), name));
      ZV_RETURN_IF_ERROR(out.WriteAt(top + 4, 0, r.VONAL()));
      std::string titles = Hu("Biz.sz    Dátum   Szöveg                         Fk.szám  Ellenszla    Tartozik forg.     Követel forg.");
      if (!cost_classes) {
        if (s_.EGYSES) titles += "  " + s_.EGYSNEV;
      } else {
        titles += "    " + (s_.NEVKTG.empty() ? Hu(s_.ELKTGN ? "Ktgkód" : "Ktgnem") : s_.NEVKTG) + " ";
        if (s_.MGI) titles += " Gyk";
      }
      ZV_RETURN_IF_ERROR(out.WriteAt(top + 5, 0, titles));
      ZV_RETURN_IF_ERROR(out.WriteAt(top + 6, 0, r.VONAL()));
    }
    std::string row = PadRight(p.BIZSZAM(), 6) + " " + p.DATUM().ToDisplay() + " " + PadRight(p.SZOVEG(), 30) + " " +
                      PadRight(p.FOKSZAM, 8) + " " + PadRight(p.ELLENSZLA, 8) + " " + Transform(p.TARTOZIK, kAmount) +
                      " " + Transform(p.KOVETEL, kAmount);
    if (!cost_classes) {
      row += "  " + PadRight(p.EGYSEG(), 8);
      if (s_.DEV) row += " " + Transform(p.DARF(), "@E 999.9999");
    } else {
      row += "    " + PadRight(p.KTGNEM(), 8);
      if (s_.MGI) row += " " + PadRight(p.GYUK(), 3);
    }
    // Trailing blanks of empty last columns are trimmed from the printed row.
    ZV_RETURN_IF_ERROR(out.NewLine(RTrim(row)));
    td += p.TARTOZIK;
    tc += p.KOVETEL;
    q_.Progress(PostingStage::kJournalPrint, i + 1, ps.size());
  }
  if (!ps.empty()) {
    ZV_RETURN_IF_ERROR(totals(67));
    // Keeps the sheet open so the next journal or month ejects it before printing.
    section_open_ = true;
  }
  return Status::Ok();
}

// Reprints the posted postings of one month, for one journal or for all of them when NAPLO is
// blank. Returns false when the month has no postings.
Result<bool> Poster::Reprint(std::string_view NAPLO, std::string_view HONAP) {
  p_szfo_ = FileIn(s_.year_dir, "fkszfo" + s_.EV + ".dbf");
  p_nagy_ = FileIn(s_.year_dir, "fknagy" + s_.EV + ".dbf");
  ZV_ASSIGN_OR_RETURN(szfo_, Table::Open(p_szfo_, {.read_only = true}));
  // When fknagy does not open, the journal records stay unread and the built-in journal names are
  // printed.
  if (auto nagy = Table::Open(p_nagy_, {.read_only = true}); nagy.ok()) {
    nagy_ = std::move(*nagy);
    fn_ = std::make_unique<Fields>(*nagy_);
    ZV_RETURN_IF_ERROR(ReadJournals());
    if (!bad_messages_.empty()) return BadInput(bad_messages_.front());
  }
  const Fields f(*szfo_);
  std::vector<Posting> ps;
  const uint32_t n = szfo_->RecCount();
  const std::string naplo = AllTrim(NAPLO);
  for (uint32_t r = 1; r <= n; ++r) {
    ZV_RETURN_IF_ERROR(szfo_->Scan(r));
    if (szfo_->Deleted()) continue;
    std::string_view rec = szfo_->RawRecord();
    // HONAP must match exactly, while the journal code is compared after trimming.
    if (f.Text(rec, "HONAP") != HONAP) continue;
    if (!naplo.empty() && f.Text(rec, "NAPLO") != naplo) continue;
    Line& made = made_.emplace_back();
    made.BIZSZAM = Own(f.Text(rec, "BIZSZAM"));
    made.KTGNEM = Own(f.Text(rec, "KTGNEM"));
    made.EGYSEG = Own(f.Text(rec, "EGYSEG"));
    made.SZOVEG = Own(f.Text(rec, "SZOVEG"));
    made.SORSZ = Own(f.Text(rec, "SORSZ"));
    made.NAPLO = Own(f.Text(rec, "NAPLO"));
    made.GYUK = Own(f.Text(rec, "GYUK"));
    made.DARF = f.Num(rec, "DARF");
    made.DATUM = f.Dat(rec, "DATUM");
    Posting p;
    p.line = &made;
    p.FOKSZAM = Own(f.Text(rec, "FOKSZAM"));
    p.ELLENSZLA = Own(f.Text(rec, "ELLENSZLA"));
    // The journal's totals are summed from these: a field that holds no
    // number stops the print instead of counting as 0.
    for (const char* name : {"TARTOZIK", "KOVETEL", "NAPLAP"}) {
      // All three numbers are checked before any is read, so a bad record stops the reprint with
      // its record number and field named.
      if (!f.CheckedNum(rec, name).ok()) {
        return BadInput(Hu("Rossz szám a főkönyvi tételek ") + std::to_string(r) + Hu(". rekordjában: ") + name + " (" +
                        AllTrim(f.Text(rec, name)) + ")");
      }
    }
    p.TARTOZIK = f.Num(rec, "TARTOZIK");
    p.KOVETEL = f.Num(rec, "KOVETEL");
    p.NAPLAP = static_cast<int>(f.Num(rec, "NAPLAP").ToInt());
    ps.push_back(std::move(p));
  }
  if (ps.empty()) {
    Tell(Hu("Elöbb valamit könyvelnie kell ebben a hónapban !"));
    return false;
  }
  report_.emplace(s_.report, s_.stnames);
  // The print width is 132 columns with MGI, otherwise 122 with DEV, otherwise 113.
  report_->SH = s_.MGI ? 132 : (s_.DEV ? 122 : 113);
  ZV_RETURN_IF_ERROR(report_->OpenPrintFile(s_.journal_print));
  ZV_RETURN_IF_ERROR(report_->out().WriteAt(0, 0, report_->OpeningControls()));
  ZV_RETURN_IF_ERROR(NAPLOK(ps));
  // Closing controls, page end and close follow the same order as at the end of a posting run.
  ZV_RETURN_IF_ERROR(report_->out().Write(report_->ClosingControls() + "\r"));
  ZV_RETURN_IF_ERROR(report_->LAPVEG());
  ZV_RETURN_IF_ERROR(report_->Close());
  return true;
}


}  // namespace zv::ledger::internal
