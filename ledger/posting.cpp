#include "ledger/posting.h"

#include "app/business_months.h"
#include "ledger/posting_internal.h"
#include "xbase/index.h"
#include "xbase/workarea.h"

namespace zv::ledger {
namespace internal {

Status Poster::OpenTables() {
  p_forw_ = FileIn(s_.year_dir, "fkforw" + s_.EV + ".dbf");
  p_forg_ = FileIn(s_.year_dir, "fkforg" + s_.EV + ".dbf");
  p_szam_ = FileIn(s_.year_dir, "fkszam" + s_.EV + ".dbf");
  p_szfo_ = FileIn(s_.year_dir, "fkszfo" + s_.EV + ".dbf");
  p_nagy_ = FileIn(s_.year_dir, "fknagy" + s_.EV + ".dbf");
  p_new_forw_ = fs::path(p_forw_).replace_extension(".uj");
  p_old_forw_ = fs::path(p_forw_).replace_extension(".konyv");
  auto open = [](const fs::path& p, std::unique_ptr<Table>* out) -> Status {
    ZV_ASSIGN_OR_RETURN(*out, Table::Open(p, {.exclusive = true}));
    return Status::Ok();
  };
  ZV_RETURN_IF_ERROR(open(p_forw_, &forw_));
  ZV_RETURN_IF_ERROR(open(p_szfo_, &szfo_));
  ZV_RETURN_IF_ERROR(open(p_szam_, &szam_));
  ZV_RETURN_IF_ERROR(open(p_nagy_, &nagy_));
  if (!fs::exists(p_forg_)) {
    ZV_ASSIGN_OR_RETURN(auto created, Table::Create(p_forg_, forw_->fields()));
    ZV_RETURN_IF_ERROR(created->Close());
  }
  ZV_RETURN_IF_ERROR(open(p_forg_, &forg_));
  fw_ = std::make_unique<Fields>(*forw_);
  fs_ = std::make_unique<Fields>(*szfo_);
  fa_ = std::make_unique<Fields>(*szam_);
  fn_ = std::make_unique<Fields>(*nagy_);
  lf_ = std::make_unique<LineFields>(*fw_);
  pf_ = std::make_unique<PostingFields>(*fs_);
  return Status::Ok();
}

// The line of the scanner's current record, whose bytes were copied to `rec`.

// The posting's record, formatted in place into `rec`.
Status Poster::PostingRecord(const Posting& p, std::string& rec) const {
  const PostingFields& f = *pf_;
  rec.assign(szfo_->header().record_length, ' ');
  Fields::Put(rec, f.BIZSZAM, p.BIZSZAM());
  Fields::Put(rec, f.FOKSZAM, p.FOKSZAM);
  Fields::Put(rec, f.ELLENSZLA, p.ELLENSZLA);
  Fields::Put(rec, f.KTGNEM, p.KTGNEM());
  Fields::Put(rec, f.JELL, p.JELL);
  ZV_RETURN_IF_ERROR(f.TARTOZIK.Put(rec, "TARTOZIK", p.TARTOZIK));
  ZV_RETURN_IF_ERROR(f.KOVETEL.Put(rec, "KOVETEL", p.KOVETEL));
  Fields::Put(rec, f.EGYSEG, p.EGYSEG());
  Fields::Put(rec, f.SZOVEG, p.SZOVEG());
  Fields::Put(rec, f.SZAMSZ, p.SZAMSZ());
  Fields::PutDate(rec, f.DATUM, p.DATUM());
  Fields::Put(rec, f.SORSZ, p.SORSZ());
  Fields::Put(rec, f.NAPLO, p.NAPLO());
  ZV_RETURN_IF_ERROR(f.NAPLAP.Put(rec, "NAPLAP", Decimal::FromInt(p.NAPLAP)));
  if (p.KSORSZ >= 0) Fields::Put(rec, f.KSORSZ, Str5(p.KSORSZ));
  ZV_RETURN_IF_ERROR(f.DARF.Put(rec, "DARF", p.DARF()));
  Fields::Put(rec, f.HONAP, p.HONAP());
  Fields::Put(rec, f.RIP, p.RIP());
  Fields::PutDate(rec, f.ROGZDAT, p.ROGZDAT());
  Fields::Put(rec, f.GYUK, p.GYUK());
  ZV_RETURN_IF_ERROR(f.MENNYI.Put(rec, "MENNYI", p.MENNYI()));
  ZV_RETURN_IF_ERROR(f.MGME.Put(rec, "MGME", p.MGME()));
  if (f.OV != nullptr) rec[1 + static_cast<size_t>(f.OV->offset)] = p.OV ? 'T' : 'F';
  return Status::Ok();
}

// The run journal and the marker, before the first change: the sizes and
// headers of the tables that only grow, the records of fkszam the run may
// change, the journal table whole, and the work file kept under a second
// name (a hard link) while its successor is written beside it.
Status Poster::Prepare() {
  RunJournal journal;
  auto grows = [&](const fs::path& p, Table& t) -> Status {
    FileImage f;
    f.path = fs::absolute(p).string();
    std::error_code ec;
    f.size = fs::file_size(p, ec);
    if (ec) return IoError(p.string() + ": " + ec.message());
    ZV_ASSIGN_OR_RETURN(std::string head, ReadFileRange(p, 0, t.header().header_length));
    f.patches.emplace_back(0, std::move(head));
    // What follows the last record (the end-of-file mark) is overwritten by
    // the first append.
    const uint64_t end = t.header().header_length + static_cast<uint64_t>(t.known_count()) * t.header().record_length;
    if (end < f.size) {
      ZV_ASSIGN_OR_RETURN(std::string tail, ReadFileRange(p, end, f.size - end));
      f.patches.emplace_back(end, std::move(tail));
    }
    journal.files.push_back(std::move(f));
    return Status::Ok();
  };
  ZV_RETURN_IF_ERROR(grows(p_forg_, *forg_));
  ZV_RETURN_IF_ERROR(grows(p_szfo_, *szfo_));
  ZV_RETURN_IF_ERROR(grows(p_szam_, *szam_));
  // The accounts the run can touch: those of the lines and the transfer
  // accounts of the cost ledger.
  for (const auto& [key, a] : accounts_) {
    if (a.used) used_.insert(key);
  }
  for (const std::string& t : {s_.KTGATV, s_.KTGATV2, std::string("596"), std::string("597"), std::string("598")}) {
    if (!AllTrim(t).empty() && Acc(t) != nullptr) used_.insert(PadRight(t, 8));
  }
  {
    FileImage& f = journal.files.back();
    const Table& t = *szam_;
    for (const std::string& key : used_) {
      const Account* a = Acc(key);
      const uint64_t off = t.header().header_length + static_cast<uint64_t>(a->recno - 1) * t.header().record_length;
      f.patches.emplace_back(off, a->raw);
    }
  }
  {
    FileImage f;
    f.path = fs::absolute(p_nagy_).string();
    ZV_ASSIGN_OR_RETURN(std::string bytes, ReadFileWhole(p_nagy_));
    f.size = bytes.size();
    f.patches.emplace_back(0, std::move(bytes));
    journal.files.push_back(std::move(f));
  }
  // What a run that died before its marker left (the next look for a dead
  // run deletes it with its journal; without the journal it stays here).
  ZV_RETURN_IF_ERROR(RemovePath(p_old_forw_));
  ZV_RETURN_IF_ERROR(RemovePath(p_new_forw_));
  journal.work_file = fs::absolute(p_forw_).string();
  journal.kept_work_file = fs::absolute(p_old_forw_).string();
  journal_ = journal;
  // The journal first: a run that dies after it leaves nothing that the
  // next look does not delete (the journal names the second name).
  started_ = true;
  ZV_RETURN_IF_ERROR(WriteFileDurably(s_.work_dir / std::string(kPostingJournal), EncodeJournal(journal)));
  ZV_RETURN_IF_ERROR(LinkPath(p_forw_, p_old_forw_));
  ZV_RETURN_IF_ERROR(SyncDirectory(s_.year_dir));
  // From here an interruption is undone: at once when the run fails, at
  // the next start when the process dies.
  marked_ = true;
  ZV_RETURN_IF_ERROR(WriteFileDurably(s_.work_dir / std::string(kPostingMarker), "Y"));
  ZV_ASSIGN_OR_RETURN(new_forw_, Table::Create(p_new_forw_, forw_->fields()));
  same_layout_ = forg_->fields() == forw_->fields() &&
                 forg_->header().record_length == forw_->header().record_length;
  return Status::Ok();
}

// A month's postings to the ledger postings, its booked lines to the posted
// lines (order 1).
Status Poster::WriteMonth(const std::vector<Posting>& postings, const std::vector<Line*>& lines) {
  std::string rec;
  for (const Posting& p : postings) {
    if (p.deleted) continue;
    ZV_RETURN_IF_ERROR(PostingRecord(p, rec));
    ZV_RETURN_IF_ERROR(szfo_->Append());
    ZV_RETURN_IF_ERROR(szfo_->PutRaw(rec));
    ++result_.postings;
  }
  for (const Line* l : lines) {
    if (!l->booked) {
      kept_.push_back(l->recno);
      continue;
    }
    ZV_RETURN_IF_ERROR(forg_->Append());
    if (same_layout_) {
      ZV_RETURN_IF_ERROR(forg_->PutRaw(l->raw));
    } else {
      for (int i = 0; i < forw_->field_count(); ++i) {
        const std::string name = RTrim(forw_->field(i).name);
        if (forg_->FieldIndex(name) < 0) continue;
        ZV_ASSIGN_OR_RETURN(xbase::Value v, forw_->FieldValue(l->raw, i));
        ZV_RETURN_IF_ERROR(forg_->Put(name, v));
      }
    }
    ++result_.booked_lines;
  }
  return Status::Ok();
}

// The totals, the new work file, the flush, the commit.
Status Poster::Finish() {
  for (auto& [key, a] : accounts_) {
    if (!a.changed) continue;
    std::string rec = a.raw;
    const Fields& f = *fa_;
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "NYTART", a.NYTART));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "NYKOV", a.NYKOV));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "HAVITART", a.HAVITART));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "HAVIKOV", a.HAVIKOV));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "HALMTART", a.HALMTART));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "HALMKOV", a.HALMKOV));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "DNYTART", a.DNYTART));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "DNYKOV", a.DNYKOV));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "DHALMTART", a.DHALMTART));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "DHALMKOV", a.DHALMKOV));
    f.SetText(rec, "TSORSZ", Str5(a.TSORSZ));
    if (!used_.count(key)) return Unsupported("account " + key + " changed outside the run journal");
    ZV_RETURN_IF_ERROR(szam_->Go(a.recno));
    ZV_RETURN_IF_ERROR(szam_->PutRaw(rec));
  }
  for (JournalRec& j : journals_) {
    if (!j.present) continue;
    std::string rec = j.raw;
    const Fields& f = *fn_;
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "LAP", Decimal::FromInt(j.LAP)));
    f.SetText(rec, "HONAP", j.HONAP);
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "TFORGHAVI", j.TFORGHAVI));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "KFORGHAVI", j.KFORGHAVI));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "TFORGEVI", j.TFORGEVI));
    ZV_RETURN_IF_ERROR(f.SetNum(rec, "KFORGEVI", j.KFORGEVI));
    if (rec == j.raw) continue;
    ZV_RETURN_IF_ERROR(nagy_->Go(j.recno));
    ZV_RETURN_IF_ERROR(nagy_->PutRaw(rec));
  }
  // The work file keeps only the lines that were not booked, in file order.
  std::sort(kept_.begin(), kept_.end());
  if (!kept_.empty()) {
    xbase::RecordScanner scan(*forw_, kept_.front());
    size_t next = 0;
    while (next < kept_.size() && scan.Next()) {
      if (scan.recno() != kept_[next]) continue;
      ZV_RETURN_IF_ERROR(new_forw_->Append());
      ZV_RETURN_IF_ERROR(new_forw_->PutRaw(scan.record()));
      ++next;
    }
    ZV_RETURN_IF_ERROR(scan.status());
    if (next < kept_.size()) {
      return Corrupt(forw_->name() + ": record " + std::to_string(kept_[next]) + " is no longer in the file");
    }
  }
  result_.kept_lines = static_cast<uint32_t>(kept_.size());
  // The ledger postings stay open (flushed) until the commit: holding them
  // exclusively is what tells every other process that the year is taken,
  // so nobody may mistake the marker of this run for one of a dead run.
  ZV_RETURN_IF_ERROR(szfo_->Sync());
  for (Table* t : {szam_.get(), nagy_.get(), forg_.get(), new_forw_.get()}) {
    ZV_RETURN_IF_ERROR(t->Sync());
    ZV_RETURN_IF_ERROR(t->Close());
  }
  ZV_RETURN_IF_ERROR(forw_->Close());
  ZV_RETURN_IF_ERROR(RenamePath(p_new_forw_, p_forw_));
  // The work file's indexes, "Forgalom indexelése" and "Forgalom indexelése 2".
  {
    xbase::Workspace ws;
    ZV_RETURN_IF_ERROR(ws.Select(1));
    ZV_RETURN_IF_ERROR(ws.Use(p_forw_, "fkforw", {.exclusive = true}));
    const TableSpec* spec = FindTable("fkforw");
    const LayoutContext lc{.year = s_.year, .MGI = s_.MGI, .EGYSES = s_.EGYSES};
    for (const IndexSpec* ix : IndexesFor(*spec, lc)) {
      xbase::IndexDef def{.key = std::string(ix->key), .for_condition = std::string(ix->for_text),
                          .tag = Upper(ix->tag), .progress = nullptr, .sync = true};
      ZV_RETURN_IF_ERROR(ws.Current().CreateIndex(FileIn(s_.year_dir, std::string(ix->tag) + ".cdx"), def).status());
    }
    ZV_RETURN_IF_ERROR(ws.CloseAll());
  }
  ZV_RETURN_IF_ERROR(SyncDirectory(s_.year_dir));
  // Commit: the marker goes; then what only an undo would have needed.
  ZV_RETURN_IF_ERROR(RemovePath(s_.work_dir / std::string(kPostingMarker)));
  ZV_RETURN_IF_ERROR(SyncDirectory(s_.work_dir));
  // The run is done; what follows only tidies up (a leftover journal
  // without its marker is deleted by the next look for a dead run, with
  // the work file's second name it names).
  committed_ = true;
  if (RemovePath(p_old_forw_).ok()) RemovePath(s_.work_dir / std::string(kPostingJournal)).IgnoreError();
  szfo_->Close().IgnoreError();  // flushed before the commit: nothing left to write
  return Status::Ok();
}

Result<PostingResult> Poster::Go() {
  // A marker or run journal left behind: the run it belongs to is undone
  // first (when nobody holds the year), and this run does not start.
  if (LeftBehind(s_.work_dir)) {
    ZV_ASSIGN_OR_RETURN(Recovery recovered, RecoverPostingRun(s_.work_dir, s_.year_dir, s_.EV));
    switch (recovered) {
      case Recovery::kNothing:
        break;  // the leftovers of a finished run, now deleted
      case Recovery::kRolledBack:
        return Refuse(RolledBackMessage());
      case Recovery::kNoJournal:
        Tell(Hu("A könyvelés közepette leállt a gép!"));
        return Refuse(Hu("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!"));
      case Recovery::kRunInProgress:
        return Refuse(RunInProgressMessage());
    }
  }
  {
    Status opened = OpenTables();
    if (opened.code() == Code::kSharing) return Refuse(Hu("Valaki még benn csücsül!"));
    ZV_RETURN_IF_ERROR(opened);
  }
  ZV_RETURN_IF_ERROR(ReadAccounts());
  ZV_RETURN_IF_ERROR(ReadJournals());
  // 1. Nothing to post.
  if (forw_->RecCount() == 0) {
    Tell(Hu("Nincs könyvelendö forgalmi tétel!"));
    result_.outcome = PostingResult::Outcome::kNothingToPost;
    return result_;
  }
  ZV_RETURN_IF_ERROR(ScanLines());
  if (keys_.empty()) {
    Tell(Hu("Nincs könyvelendö forgalmi tétel!"));
    result_.outcome = PostingResult::Outcome::kNothingToPost;
    return result_;
  }
  // 2. Every line's month in the business year, and its numbers and dates
  // readable.
  const std::string first = keys_.front().Month(), last = keys_.back().Month();
  if (bad_ > 0) {
    SayNamed(bad_messages_, bad_);
    return Refuse(bad_month_ ? Hu("Rossz a hónap valamelyik tételnél! Nézze meg a böngészésnél!")
                             : Hu("A hibás tételek javításáig nincs könyvelés!"));
  }
  // 3. The closing journal.
  last_journal_ = closing_ ? '7' : '6';
  if (closing_ && others_ && !q_.ContinueWithOtherJournals()) return result_;
  // 4. The backup question.
  if (!q_.Proceed()) return result_;
  // 6. Every account of the lines must exist.
  if (missing_ > 0) {
    SayNamed(missing_messages_, missing_);
    result_.outcome = PostingResult::Outcome::kRefused;
    return result_;
  }
  // 7. The journal and the marker.
  ZV_RETURN_IF_ERROR(Prepare());
  // 8. The journal print.
  if (!s_.journal_print.empty() && q_.PrintJournals()) {
    report_.emplace(s_.report, s_.stnames);
    report_->SH = s_.MGI ? 132 : (s_.DEV ? 122 : 113);
    ZV_RETURN_IF_ERROR(report_->OpenPrintFile(s_.journal_print));
    ZV_RETURN_IF_ERROR(report_->out().WriteAt(0, 0, report_->OpeningControls()));
  }
  // 10. Month by month.
  const int from = std::stoi(first), to = std::stoi(last);
  size_t at = 0;
  std::vector<Line> month_lines;
  std::vector<Posting> out;  // the month's postings (its room is kept from month to month)
  std::string month_records;  // the month's work-file records, which the lines view
  DiskFlusher flusher;
  ZV_RETURN_IF_ERROR(flusher.Open({p_szfo_, p_forg_}));
  for (int m = from; m <= to; ++m) {
    const std::string month = (m < 10 ? "0" : "") + std::to_string(m);
    while (at < keys_.size() && keys_[at].Month() < month) ++at;
    size_t end = at;
    while (end < keys_.size() && keys_[end].Month() == month) ++end;
    ZV_RETURN_IF_ERROR(LoadLines(at, end, month_records, month_lines));
    at = end;
    std::vector<Line*> lines;
    for (Line& l : month_lines) lines.push_back(&l);
    if (s_.EUEV && m >= 13 && m <= 20) {
      // Not a month of the business year: the lines stay in the work file.
      for (Line* l : lines) {
        l->kept = true;
        Tell(Hu("Hibás hónap a ") + std::string(l->BIZSZAM) + Hu(" bizonylatnál! Nem került könyvelésre!"));
      }
      ZV_RETURN_IF_ERROR(WriteMonth({}, lines));
      continue;
    }
    std::array<JournalMonth, 10> jm;
    for (size_t j = 0; j < 10; ++j) jm[j].page = journals_[j].LAP;
    out.clear();
    texts_.clear();
    made_.clear();
    // Two per line and the cost ledger's few more; grown with room to spare,
    // so that a slightly larger month does not move (and fault in) it all again.
    const size_t need = 2 * lines.size() + 16;
    if (out.capacity() < need) out.reserve(need + need / 4);
    Pass(lines, true, jm, out);
    OSSZEVON(out, "F");
    Pass(lines, false, jm, out);
    OSSZEVON(out, "L");
    for (char c = '0'; c <= last_journal_; ++c) {
      if (c == '4' || c == '8' || c == '9') continue;
      JournalRec& j = journals_[static_cast<size_t>(c - '0')];
      if (!j.present) continue;
      const JournalMonth& mth = jm[static_cast<size_t>(c - '0')];
      j.LAP = mth.page;
      j.HONAP = s_.HO;
      j.TFORGHAVI += mth.debit;
      j.TFORGEVI += mth.debit;
      j.KFORGHAVI += mth.credit;
      j.KFORGEVI += mth.credit;
    }
    if (!s_.EGYSZ) {
      if (!s_.ELKTGN) {
        CostPass(month, lines, '4', '5', s_.HATHET, false, jm, out);
      } else {
        CostPass(month, lines, '8', '6', s_.OTOS, true, jm, out);
        CostPass(month, lines, '9', '7', s_.OTOS, true, jm, out);
      }
    }
    ZV_RETURN_IF_ERROR(NAPLOK(out));  // nothing without a print
    ZV_RETURN_IF_ERROR(WriteMonth(out, lines));
    // The appended records go to the files month by month, so what the
    // run holds in memory is one month's worth; the disk writes them while
    // the next month is made, and the final flush waits only for the last.
    ZV_RETURN_IF_ERROR(szfo_->Commit());
    ZV_RETURN_IF_ERROR(forg_->Commit());
    ZV_RETURN_IF_ERROR(flusher.Start());
  }
  ZV_RETURN_IF_ERROR(flusher.Wait());
  // 11. The print output closes.
  if (report_) {
    print::PrintFile& out = report_->out();
    ZV_RETURN_IF_ERROR(out.Write(report_->ClosingControls() + "\r"));
    ZV_RETURN_IF_ERROR(report_->LAPVEG());
    ZV_RETURN_IF_ERROR(report_->Close());
  }
  ZV_RETURN_IF_ERROR(Finish());
  result_.outcome = PostingResult::Outcome::kPosted;
  if (result_.kept_lines > 0) {
    Tell(std::to_string(result_.kept_lines) + Hu(" tétel a forgalomban maradt, nem került könyvelésre."));
  }
  return result_;
}

Status Poster::Failed(const Status& failure) {
  if (committed_) return failure;  // not reached: nothing after the commit fails the run
  undone_ = true;
  report_.reset();
  // Nothing the run did not write yet may reach the files now; the ledger
  // postings are held (not written) until the year is back.
  for (std::unique_ptr<Table>* t : {&forw_, &forg_, &szam_, &nagy_, &new_forw_}) {
    if (*t) (*t)->Abandon();
  }
  if (szfo_) szfo_->Discard();
  const fs::path marker = s_.work_dir / std::string(kPostingMarker);
  const fs::path journal = s_.work_dir / std::string(kPostingJournal);
  Status undone = Status::Ok();
  if (marked_) {
    undone = UndoRun(journal_, marker, journal);
  } else if (started_) {
    // Before the marker nothing was changed: only the work file's second
    // name and the journal (or its draft) go.
    Status removed = RemovePath(p_old_forw_);
    if (removed.ok()) removed = RemovePath(journal);
    if (removed.ok()) removed = RemovePath(BesideName(journal));
    undone = removed;
  }
  if (szfo_) szfo_->Abandon();
  if (!marked_ && !started_) {
    return Status(failure.code(), Hu("Hiba a könyvelés előtt, semmi sem változott: ") + failure.message());
  }
  if (undone.ok()) {
    return Status(failure.code(),
                  Hu("Hiba a könyvelés közben; a könyvelés előtti állapot visszaállt. ") + failure.message());
  }
  return Status(failure.code(), Hu("Hiba a könyvelés közben, és a visszaállítás sem sikerült: ") + undone.message() +
                                    "; " + failure.message());
}


}  // namespace internal

namespace fs = std::filesystem;
using internal::FileIn;
using internal::LeftBehind;
using internal::Poster;
using internal::RecoverHeld;


Result<bool> ReprintJournals(const PostingSettings& settings, std::string_view NAPLO, std::string_view HONAP) {
  struct Quiet : PostingQuestions {
    bool ContinueWithOtherJournals() override { return false; }
    void Message(std::string_view) override {}
  } quiet;
  Poster poster(settings, quiet);
  return poster.Reprint(NAPLO, HONAP);
}

bool MonthInBusinessYear(std::string_view month, std::string_view VKHO, bool EUEV) {
  if (app::MonthOfBusinessYear(month, VKHO, EUEV)) return true;
  // 13-20 of a shifted year are no months there: such lines are held back.
  return EUEV && month >= "13" && month <= "20";
}

Result<PostingResult> PostWorkFile(const PostingSettings& settings, PostingQuestions& questions) {
  Poster poster(settings, questions);
  Result<PostingResult> result = poster.Go();
  if (result.ok()) return result;
  return poster.Failed(result.status());
}

Result<Recovery> RecoverPostingRun(const fs::path& work_dir, const fs::path& year_dir, std::string_view EV) {
  if (!LeftBehind(work_dir)) return Recovery::kNothing;
  // Only a year nobody holds has a dead run in it: a run holds the ledger
  // postings exclusively from before its journal until after its commit.
  Result<xbase::OsFile> hold = xbase::HoldExclusive(FileIn(year_dir, "fkszfo" + std::string(EV) + ".dbf"));
  if (hold.status().code() == Code::kSharing) return Recovery::kRunInProgress;
  if (!hold.ok() && hold.status().code() != Code::kNotFound) return hold.status();
  return RecoverHeld(work_dir);
}

std::string RolledBackMessage() {
  return Cp852Literal("A megszakadt könyvelés előtti állapot visszaállt. Könyveljen újra!");
}

std::string RunInProgressMessage() {
  return Cp852Literal("Egy másik munkahelyen könyvelés vagy visszatöltés fut ebben az évben!");
}

}  // namespace zv::ledger
