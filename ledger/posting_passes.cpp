// The posting run's passes over the lines: the work file, the accounts and
// the journals read in, each line booked on its debit and credit side, the
// month's postings consolidated (OSSZEVON), the cost ledger's mirror
// postings.
#include "ledger/posting_internal.h"

#include "xbase/index.h"

namespace zv::ledger::internal {

void Poster::FillLine(const xbase::RecordScanner& scan, std::string_view rec, Line* out) const {
  const LineFields& f = *lf_;
  Line& l = *out;
  l.recno = scan.recno();
  l.raw = rec;
  l.HONAP = Fields::View(rec, f.HONAP);
  l.SORSZ = Fields::View(rec, f.SORSZ);
  l.BIZSZAM = Fields::View(rec, f.BIZSZAM);
  l.JELL = Fields::View(rec, f.JELL);
  l.FOKSZAM = Fields::View(rec, f.FOKSZAM);
  l.ELLENSZLA = Fields::View(rec, f.ELLENSZLA);
  l.KTGNEM = Fields::View(rec, f.KTGNEM);
  l.VON = Fields::View(rec, f.VON);
  l.NAPLO = Fields::View(rec, f.NAPLO);
  l.SZAMSZ = Fields::View(rec, f.SZAMSZ);
  l.EGYSEG = Fields::View(rec, f.EGYSEG);
  l.GYUK = Fields::View(rec, f.GYUK);
  l.SZOVEG = Fields::View(rec, f.SZOVEG);
  l.RIP = Fields::View(rec, f.RIP);
  // The numbers are read in place by the scanner; one that holds no number
  // reads as zero, as Fields::Num has it for the other tables.
  auto num = [&](const xbase::FieldDef* d) {
    if (d == nullptr) return Decimal::FromUnits(0, 2);
    const Result<int64_t> units = scan.Units(static_cast<int>(d - fw_->defs.data()));
    return Decimal::FromUnits(units.ok() ? *units : 0, d->decimals);
  };
  l.ERTEK = num(f.ERTEK);
  l.DARF = num(f.DARF);
  l.MENNYI = num(f.MENNYI);
  l.MGME = num(f.MGME);
  l.DATUM = Fields::Dat(rec, f.DATUM);
  l.ROGZDAT = Fields::Dat(rec, f.ROGZDAT);
}

// The lines of keys_[from, to), in that order, with their records copied
// into `arena`: one forward read of the work file over the records they
// span (pread into the scanner's buffer: the file is never mapped, so what
// the run holds stays one month of lines whatever the file's size).
Status Poster::LoadLines(size_t from, size_t to, std::string& arena, std::vector<Line>& lines) {
  // n is the count of keys in the range, so callers must pass from <= to; with from == to the
  // vectors and arena are emptied and nothing is read.
  const size_t n = to - from;
  const size_t rlen = forw_->header().record_length;
  lines.clear();
  // Capacity grows only when too small, with a quarter to spare: a 1000-line month reserves 1250,
  // so any later month of up to 1250 lines reuses the storage.
  if (lines.capacity() < n) lines.reserve(n + n / 4);  // room for a slightly larger month
  lines.resize(n);
  // The arena holds the n records back to back, slot k at k * rlen, and lines[k]'s views point
  // into it. Resizing the arena on the next call therefore invalidates the previous month's Lines.
  arena.resize(n * rlen);
  if (n == 0) return Status::Ok();
  // The pairs sort by record number first; the second member remembers where in key order each
  // record belongs, so the copy lands in the right slot.
  std::vector<std::pair<uint32_t, uint32_t>> order(n);  // record, place in key order
  for (size_t k = 0; k < n; ++k) order[k] = {keys_[from + k].recno, static_cast<uint32_t>(k)};
  // Lines are entered in serial order, so the records usually are too.
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  // The scanner starts at the lowest record wanted and only reads forward, so the sort above is
  // what lets one pass find every record.
  xbase::RecordScanner scan(*forw_, order.front().first);
  size_t next = 0;
  while (next < n && scan.Next()) {
    // Records between the wanted ones belong to other months or were skipped as deleted; they are
    // read past, not copied.
    if (scan.recno() != order[next].first) continue;
    const size_t slot = order[next].second;
    char* at = arena.data() + slot * rlen;
    std::memcpy(at, scan.record().data(), rlen);
    // FillLine gets the arena copy, not the scanner's record, because the scanner's buffer is
    // refilled by the next read.
    FillLine(scan, std::string_view(at, rlen), &lines[slot]);
    ++next;
  }
  ZV_RETURN_IF_ERROR(scan.status());
  // Reaching the end with records still wanted means the file has fewer records than when
  // ScanLines keyed them.
  if (next < n) {
    return Corrupt(forw_->name() + ": record " + std::to_string(order[next].first) + " is no longer in the file");
  }
  return Status::Ok();
}

// One pass over the work file: order 1, the journals present, the account
// check of step 6 (the accounts must be read first), and the check of every
// value the run books: the work file is also written by the suite's other
// programs and by imports, and a field that does not hold what its type
// says must stop the run, never be booked as zero or as an empty date.
Status Poster::ScanLines() {
  // Each undeleted record yields one Key (month, serial, record number) in keys_. Each bad month,
  // number or date is reported through Bad. Each named account is marked used or counted as
  // missing. The scan goes on after a bad line, so one pass reports them all.
  const LineFields& f = *lf_;
  xbase::RecordScanner scan(*forw_);
  const uint32_t n = scan.count();
  keys_.reserve(n);
  // Truncates to the key's width and pads with spaces, so a serial "12" in a five-wide key is
  // stored as "12" followed by three spaces and keys compare as fixed-width text.
  auto copy_padded = [](std::string_view v, char* out, size_t width) {
    const size_t k = std::min(v.size(), width);
    std::memcpy(out, v.data(), k);
    std::memset(out + k, ' ', width - k);
  };
  // A field's index is its offset in fw_->defs; -1 marks a field the table lacks, and the checks
  // below skip it.
  auto index_of = [&](const xbase::FieldDef* d) { return d == nullptr ? -1 : static_cast<int>(d - fw_->defs.data()); };
  const std::array<std::pair<const xbase::FieldDef*, const char*>, 4> numbers = {
      {{f.ERTEK, "ERTEK"}, {f.DARF, "DARF"}, {f.MENNYI, "MENNYI"}, {f.MGME, "MGME"}}};
  // The indexes are taken once here rather than per record.
  const std::array<int, 4> number_index = {index_of(f.ERTEK), index_of(f.DARF), index_of(f.MENNYI),
                                           index_of(f.MGME)};
  const std::array<std::pair<const xbase::FieldDef*, const char*>, 2> dates = {
      {{f.DATUM, "DATUM"}, {f.ROGZDAT, "ROGZDAT"}}};
  auto line_name = [&](std::string_view rec) {
    return Hu(" a ") + AllTrim(Fields::View(rec, f.BIZSZAM)) + Hu(" bizonylat ") + AllTrim(Fields::View(rec, f.SORSZ)) +
           Hu(". tételénél!");
  };
  constexpr uint64_t kProgressStep = 4096;
  q_.Progress(PostingStage::kLineCheck, 0, n);
  while (scan.Next()) {
    // Deleted records get no key, so LoadLines never asks for them.
    if (scan.deleted()) continue;
    std::string_view rec = scan.record();
    const uint32_t r = scan.recno();
    Key key{};
    copy_padded(Fields::View(rec, f.HONAP), key.HONAP.data(), key.HONAP.size());
    copy_padded(Fields::View(rec, f.SORSZ), key.SORSZ.data(), key.SORSZ.size());
    key.recno = r;
    keys_.push_back(key);
    (Fields::View(rec, f.NAPLO) == "7" ? closing_ : others_) = true;
    // The line's month, numbers and dates.
    const std::string_view month(key.HONAP.data(), key.HONAP.size());
    // The month is read from the padded key, so it is checked with the same width the sort uses.
    if (!MonthInBusinessYear(month, s_.VKHO, s_.EUEV)) {
      Bad(Hu("Rossz hónap (") + std::string(month) + ")" + line_name(rec));
      bad_month_ = true;
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
      // A field whose Units read fails holds no number; it is reported with its trimmed text.
      if (number_index[i] < 0 || scan.Units(number_index[i]).ok()) continue;
      Bad(Hu("Rossz szám a ") + numbers[i].second + Hu(" mezőben (") + AllTrim(Fields::View(rec, numbers[i].first)) +
          ")" + line_name(rec));
    }
    for (const auto& [def, name] : dates) {
      if (def == nullptr || Date::ParseDtos(Fields::View(rec, def)).ok()) continue;
      Bad(Hu("Rossz dátum a ") + name + Hu(" mezőben (") + AllTrim(Fields::View(rec, def)) + ")" + line_name(rec));
    }
    // The three account fields in order. Index 2, the cost type, may be blank; the other two must
    // always name an account.
    const std::array<const xbase::FieldDef*, 3> named = {f.FOKSZAM, f.ELLENSZLA, f.KTGNEM};
    for (size_t i = 0; i < named.size(); ++i) {
      const std::string_view acc = Fields::View(rec, named[i]);
      if (i == 2 && Blank(acc)) continue;
      if (Account* a = Acc(acc); a != nullptr) {
        a->used = true;
      } else {
        // Only the first kNamedAtMost messages are kept, but missing_ counts every missing
        // account.
        if (missing_messages_.size() < kNamedAtMost) {
          missing_messages_.push_back(Hu("Hiányzó főkönyvi szám a ") + std::string(acc) + " a " +
                                      std::string(Fields::View(rec, f.BIZSZAM)) + Hu(" bizonylatnál !"));
        }
        ++missing_;
      }
    }
    // Progress is reported at every record number divisible by 4096 and once more at the end as n
    // of n.
    if (r % kProgressStep == 0) q_.Progress(PostingStage::kLineCheck, r, n);
  }
  ZV_RETURN_IF_ERROR(scan.status());
  q_.Progress(PostingStage::kLineCheck, n, n);
  // Keys are ordered by month, then serial. The stable sort keeps file order among equal keys, so
  // duplicate serials stay in record order.
  auto before = [](const Key& a, const Key& b) {
    if (a.HONAP != b.HONAP) return a.HONAP < b.HONAP;
    return a.SORSZ < b.SORSZ;
  };
  if (!std::is_sorted(keys_.begin(), keys_.end(), before)) std::stable_sort(keys_.begin(), keys_.end(), before);
  return Status::Ok();
}

// Reads every undeleted chart-of-accounts record into accounts_ keyed by FOKSZAM, keeping only the
// first record for a key. A bad total is reported and read as zero.
Status Poster::ReadAccounts() {
  const uint32_t n = szam_->RecCount();
  const Fields& f = *fa_;
  for (uint32_t r = 1; r <= n; ++r) {
    ZV_RETURN_IF_ERROR(szam_->Scan(r));
    if (szam_->Deleted()) continue;
    std::string rec(szam_->RawRecord());
    std::string key = f.Text(rec, "FOKSZAM");
    if (accounts_.count(key)) continue;  // the index finds the first
    Account a;
    a.recno = r;
    // A total the run cannot read would be written back as if it were 0.
    auto num = [&](const char* name) {
      Result<Decimal> v = f.CheckedNum(rec, name);
      if (v.ok()) return *v;
      Bad(Hu("Rossz szám a számlatükörben: ") + AllTrim(key) + " " + name + " (" + AllTrim(f.Text(rec, name)) + ")");
      return Decimal::FromUnits(0, 2);
    };
    a.NYTART = num("NYTART");
    a.NYKOV = num("NYKOV");
    a.HAVITART = num("HAVITART");
    a.HAVIKOV = num("HAVIKOV");
    a.HALMTART = num("HALMTART");
    a.HALMKOV = num("HALMKOV");
    a.DNYTART = num("DNYTART");
    a.DNYKOV = num("DNYKOV");
    a.DHALMTART = num("DHALMTART");
    a.DHALMKOV = num("DHALMKOV");
    const std::string tsorsz = AllTrim(f.Text(rec, "TSORSZ"));
    // Any character that is not a digit is reported. ParseInt is still applied to the text.
    if (tsorsz.find_first_not_of(kDigits) != std::string::npos) {
      Bad(Hu("Rossz tételszámláló a számlatükörben: ") + AllTrim(key) + " TSORSZ (" + tsorsz + ")");
    }
    a.TSORSZ = ParseInt(tsorsz);
    a.raw = std::move(rec);
    accounts_.emplace(std::move(key), std::move(a));
  }
  // The slot table is a power of two at least twice the account count, never below 16. For 40
  // accounts, 16, 32 and 64 are all below 80, so it has 128 slots and mask 127. At most half the
  // slots are full, so the probe loop always finds a free one.
  size_t slots = 16;
  while (slots < 2 * accounts_.size()) slots *= 2;
  account_slots_.assign(slots, {0, nullptr});
  account_mask_ = slots - 1;
  for (auto& [key, a] : accounts_) {
    // Only eight-character keys are put in the slots; the slots hold pointers into accounts_,
    // which must not change after this.
    if (key.size() != 8) continue;
    size_t i = Slot(Key8(key)) & account_mask_;
    while (account_slots_[i].second != nullptr) i = (i + 1) & account_mask_;
    account_slots_[i] = {Key8(key), &a};
  }
  return Status::Ok();
}

// Keeps one record per journal digit 0 to 9 in journals_, the first undeleted one. Codes not
// starting with a digit are skipped.
Status Poster::ReadJournals() {
  const uint32_t n = nagy_->RecCount();
  const Fields& f = *fn_;
  for (uint32_t r = 1; r <= n; ++r) {
    ZV_RETURN_IF_ERROR(nagy_->Go(r));
    if (nagy_->Deleted()) continue;
    std::string rec(nagy_->RawRecord());
    std::string code = f.Text(rec, "NAPLO");
    if (code.empty() || code[0] < '0' || code[0] > '9') continue;
    JournalRec& j = journals_[static_cast<size_t>(code[0] - '0')];
    if (j.present) continue;
    j.present = true;
    j.recno = r;
    auto num = [&](const char* name) {
      Result<Decimal> v = f.CheckedNum(rec, name);
      if (v.ok()) return *v;
      Bad(Hu("Rossz szám a naplók között: ") + code.substr(0, 1) + Hu(". napló ") + name + " (" +
          AllTrim(f.Text(rec, name)) + ")");
      return Decimal::FromUnits(0, 2);
    };
    // The page count goes through the checked number, so a bad LAP is reported and starts at 0.
    j.LAP = static_cast<int>(num("LAP").ToInt());
    j.HONAP = f.Text(rec, "HONAP");
    j.NAPLONEV = RTrim(f.Text(rec, "NAPLONEV"));
    j.TFORGHAVI = num("TFORGHAVI");
    j.KFORGHAVI = num("KFORGHAVI");
    j.TFORGEVI = num("TFORGEVI");
    j.KFORGEVI = num("KFORGEVI");
    j.raw = std::move(rec);
  }
  return Status::Ok();
}

// Fills `p` (a new posting, built in place in the month's postings).
void Poster::SideOf(const Line& l, bool debit, int page, int64_t ksorsz, Posting& p) const {
  const bool t = l.JELL == "T";
  const std::string_view debited = t ? l.FOKSZAM : l.ELLENSZLA;
  const std::string_view credited = t ? l.ELLENSZLA : l.FOKSZAM;
  // The consolidation mark names the debited account with VON "F" on a
  // debit line or VON "E" on a credit line.
  const bool mark_debited = (l.VON == "F" && l.JELL == "T") || (l.VON == "E" && l.JELL == "K");
  // For example VON "E" with JELL "T" marks the credited account, so the credit posting gets JELL
  // "L" and the debit posting a blank.
  const bool mark_credited = (l.VON == "F" && l.JELL == "K") || (l.VON == "E" && l.JELL == "T");
  p.FOKSZAM = debit ? debited : credited;
  p.ELLENSZLA = debit ? credited : debited;
  p.JELL = debit ? (mark_debited ? "F" : " ") : (mark_credited ? "L" : " ");
  if (debit) {
    p.TARTOZIK = l.ERTEK;
  } else {
    p.KOVETEL = l.ERTEK;
  }
  p.NAPLAP = page;
  p.KSORSZ = ksorsz;
  p.line = &l;
  p.quantities = s_.MGI;
}

// Books one side of every line into the month's postings. Each line's journal gets a page number,
// and the account's totals and counter are raised. Line counts restart at zero on each pass; pages
// carry on in jm.
void Poster::Pass(std::vector<Line*>& lines, bool debit, std::array<JournalMonth, 10>& jm,
                  std::vector<Posting>& out) {
  for (JournalMonth& j : jm) j.lines = 0;
  for (Line* l : lines) {
    if (l->kept) continue;
    // Only the debit pass reports a missing journal code and sets kept, so any pass after it skips
    // that line silently.
    if (Blank(l->NAPLO) || l->NAPLO[0] < '0' || l->NAPLO[0] > '9') {
      if (debit) {
        Tell(Hu("Hiányzik a naplókód a ") + std::string(l->BIZSZAM) + Hu(" bizonylatnál! Nem került könyvelésre!"));
        l->kept = true;
      }
      continue;
    }
    JournalMonth& j = jm[static_cast<size_t>(l->NAPLO[0] - '0')];
    Decimal& total = debit ? j.debit : j.credit;
    // The page advances while this side's journal total is still zero. With LAPSOR 50 the 51st
    // line moves to the next page and the count restarts at 0.
    if (total.IsZero()) ++j.page;
    if (++j.lines > s_.LAPSOR) {
      ++j.page;
      j.lines = 0;
    }
    total += l->ERTEK;
    const bool t = l->JELL == "T";
    const std::string_view key = debit ? (t ? l->FOKSZAM : l->ELLENSZLA) : (t ? l->ELLENSZLA : l->FOKSZAM);
    Account* a = Acc(key);
    if (a == nullptr) {
      Tell(Hu("Hiányzik a főkönyvi szám törzsböl a ") + std::string(key) + " a " + std::string(l->BIZSZAM) + Hu(" bizonylatnál!"));
      Tell(Hu("Nem került könyvelésre!"));
      continue;
    }
    a->changed = true;
    // Journal 0 lines are also added to the opening totals.
    const bool opening = l->NAPLO[0] == '0';
    // The foreign amount is computed only when DEV is set, at the line's own rate DARF.
    const Decimal foreign = s_.DEV ? Convert(l->ERTEK, l->DARF) : Decimal();
    if (debit) {
      a->HAVITART += l->ERTEK;
      a->HALMTART += l->ERTEK;
      if (opening) a->NYTART += l->ERTEK;
      if (s_.DEV) {
        a->DHALMTART += foreign;
        if (opening) a->DNYTART += foreign;
      }
    } else {
      a->HAVIKOV += l->ERTEK;
      a->HALMKOV += l->ERTEK;
      if (opening) a->NYKOV += l->ERTEK;
      if (s_.DEV) {
        a->DHALMKOV += foreign;
        if (opening) a->DNYKOV += foreign;
      }
    }
    // The counter is raised first, so the posting's KSORSZ is the account's new TSORSZ.
    ++a->TSORSZ;
    l->booked = true;
    // The posting is built at the end of `out` and points to the Line, so the lines must outlive
    // the postings.
    SideOf(*l, debit, j.page, a->TSORSZ, out.emplace_back());
  }
}

// Merges postings marked `flag` that agree on the compared fields. Amounts are summed into the
// first of each group in key order, and the rest are marked deleted.
void Poster::OSSZEVON(std::vector<Posting>& month, const std::string& flag) const {
  std::vector<size_t> idx;
  for (size_t i = 0; i < month.size(); ++i) {
    if (!month[i].deleted && month[i].JELL == flag) idx.push_back(i);
  }
  auto key = [&](const Posting& p) {
    std::string k;
    k.append(p.BIZSZAM()).append(p.SZAMSZ()).append(p.FOKSZAM);
    if (!s_.EGYSZ) k += p.KTGNEM();
    k += p.EGYSEG();
    // The cost type counts only when EGYSZ is off, and GYUK only when MGI is on; `same` below
    // applies the same choice.
    if (s_.MGI) k += p.GYUK();
    k += p.DATUM().Dtos();
    return k;
  };
  // The keys are built once, not in every comparison (and only for the
  // marked postings, usually few).
  {
    std::vector<std::pair<std::string, size_t>> keyed;
    keyed.reserve(idx.size());
    for (size_t i : idx) keyed.emplace_back(key(month[i]), i);
    // The stable sort keeps month order among equal keys, so each group's surviving posting is its
    // earliest.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < keyed.size(); ++k) idx[k] = keyed[k].second;
  }
  auto same = [&](const Posting& a, const Posting& b) {
    // `same` also compares DARF, which the key does not hold, so a run of equal keys stops at the
    // first posting whose rate differs from the group's first.
    return a.BIZSZAM() == b.BIZSZAM() && a.SZAMSZ() == b.SZAMSZ() && a.FOKSZAM == b.FOKSZAM &&
           (s_.EGYSZ || a.KTGNEM() == b.KTGNEM()) && a.DATUM() == b.DATUM() && a.DARF() == b.DARF() &&
           a.EGYSEG() == b.EGYSEG() && (!s_.MGI || a.GYUK() == b.GYUK());
  };
  for (size_t i = 0; i < idx.size();) {
    Posting& first = month[idx[i]];
    size_t j = i + 1;
    while (j < idx.size() && same(first, month[idx[j]])) {
      Posting& other = month[idx[j]];
      first.TARTOZIK += other.TARTOZIK;
      first.KOVETEL += other.KOVETEL;
      other.deleted = true;
      ++j;
    }
    // A posting that absorbed others drops its quantities and is flagged OV.
    if (j - i > 1) {
      first.quantities = false;
      first.OV = true;
    }
    i = j;
  }
}

// Mirrors booked lines whose cost type starts with `prefix`. Each line with a debited or credited
// account whose first character is in `classes` gets a posting on its cost-type account against a
// transfer account. One summary posting per transfer account follows. Every posting goes on a
// fresh page of `journal`.
void Poster::CostPass(const std::string& month, std::vector<Line*>& lines, char journal, char prefix,
                      const std::string& classes, bool swapped, std::array<JournalMonth, 10>& jm,
                      std::vector<Posting>& out) {
  (void)swapped;
  std::vector<Line*> cost;
  for (Line* l : lines) {
    if (l->booked && !l->KTGNEM.empty() && l->KTGNEM[0] == prefix) cost.push_back(l);
  }
  if (cost.empty()) return;
  // The stable sort groups lines by cost type while keeping their order within a type.
  std::stable_sort(cost.begin(), cost.end(), [](Line* a, Line* b) { return a->KTGNEM < b->KTGNEM; });
  JournalMonth& j = jm[static_cast<size_t>(journal - '0')];
  ++j.page;
  j.lines = 0;
  auto in_classes = [&](std::string_view account) {
    return !account.empty() && classes.find(account[0]) != std::string::npos;
  };
  const bool rh = AllTrim(s_.CW) == "rh" && journal == '4';
  // The transfer accounts with their debit and credit totals, in order of
  // first use.
  std::vector<std::string> transfer_order;
  std::map<std::string, std::pair<Decimal, Decimal>> transfer;
  auto transfer_of = [&](std::string_view class_account) -> std::string {
    // In rh mode on journal 4, the transfer account follows the class account's first three
    // characters: 792 goes to 597, 791 and 794 to 598, and anything else to 596. Otherwise journal
    // 9 uses KTGATV2 and the rest KTGATV.
    if (!rh) return journal == '9' ? s_.KTGATV2 : s_.KTGATV;
    const std::string first3 = Left(class_account, 3);
    if (first3 == "792") return "597";
    if (first3 == "791" || first3 == "794") return "598";
    return "596";
  };
  Decimal mirror_debit = Decimal::FromUnits(0, 2), mirror_credit = Decimal::FromUnits(0, 2);
  for (size_t i = 0; i < cost.size();) {
    size_t e = i;
    while (e < cost.size() && cost[e]->KTGNEM == cost[i]->KTGNEM) ++e;
    const std::string_view ktg = cost[i]->KTGNEM;
    Account* a = Acc(ktg);
    if (a == nullptr) {
      // With no account for the cost type, every line of the group is reported and none is
      // mirrored.
      for (size_t k = i; k < e; ++k) {
        Tell(Hu("Hiányzik a főkönyvi szám törzsböl a ") + std::string(ktg) + " a " + std::string(cost[k]->BIZSZAM) + Hu(" bizonylatnál!"));
        Tell(Hu("Nem került könyvelésre!"));
      }
      i = e;
      continue;
    }
    // The counter is kept locally and written back once, after the whole group.
    int64_t counter = a->TSORSZ;
    Decimal gd = Decimal::FromUnits(0, 2), gc = Decimal::FromUnits(0, 2);
    Decimal last_rate;
    for (size_t k = i; k < e; ++k) {
      const Line& l = *cost[k];
      const bool t = l.JELL == "T";
      const std::string_view debited = t ? l.FOKSZAM : l.ELLENSZLA;
      const std::string_view credited = t ? l.ELLENSZLA : l.FOKSZAM;
      const bool dr = in_classes(debited);
      // The debited side is tested first, so if both accounts are in the classes, the debited one
      // decides.
      const bool cr = !dr && in_classes(credited);
      if (!dr && !cr) continue;
      ++counter;
      if (++j.lines > s_.LAPSOR) {
        ++j.page;
        j.lines = 0;
      }
      const std::string tr = transfer_of(dr ? debited : credited);
      if (!transfer.count(tr)) {
        transfer_order.push_back(tr);
        transfer[tr] = {Decimal::FromUnits(0, 2), Decimal::FromUnits(0, 2)};
      }
      // The cost ledger's line: the line's, with its own text, serial and
      // journal, no cost type and no invoice number.
      Line& made = made_.emplace_back(l);
      made.KTGNEM = made.SZAMSZ = std::string_view();
      // The text is cut to 28 characters and " K" is appended.
      made.SZOVEG = Own(Left(l.SZOVEG, 28) + " K");
      made.SORSZ = "99999";
      made.NAPLO = kDigits.substr(static_cast<size_t>(journal - '0'), 1);
      Posting p;
      p.line = &made;
      p.FOKSZAM = ktg;
      p.ELLENSZLA = Own(tr);
      p.JELL = l.JELL;
      p.NAPLAP = j.page;
      p.KSORSZ = counter;
      if (dr) {
        p.TARTOZIK = l.ERTEK;
        gd += l.ERTEK;
        // A debited class account puts the amount on the transfer's credit (second) and a credited
        // one on its debit (first), so the transfer postings offset the mirrors.
        transfer[tr].second += l.ERTEK;
      } else {
        p.KOVETEL = l.ERTEK;
        gc += l.ERTEK;
        transfer[tr].first += l.ERTEK;
      }
      // The group's foreign totals are converted at the rate of its last mirrored line, not line
      // by line.
      last_rate = l.DARF;
      out.push_back(std::move(p));
    }
    a->changed = true;
    a->HAVITART += gd;
    a->HALMTART += gd;
    a->HAVIKOV += gc;
    a->HALMKOV += gc;
    a->TSORSZ = counter;
    if (s_.DEV) {
      a->DHALMTART += Convert(gd, last_rate);
      a->DHALMKOV += Convert(gc, last_rate);
    }
    mirror_debit += gd;
    mirror_credit += gc;
    i = e;
  }
  Decimal transfer_debit = Decimal::FromUnits(0, 2), transfer_credit = Decimal::FromUnits(0, 2);
  for (const std::string& tr : transfer_order) {
    auto [td, tc] = transfer[tr];
    transfer_debit += td;
    transfer_credit += tc;
    Account* t = Acc(tr);
    // A transfer account missing from the chart still gets its summary posting, with KSORSZ -1 and
    // no account totals touched.
    int64_t ksorsz = -1;
    if (t != nullptr) {
      t->changed = true;
      t->HAVITART += td;
      t->HALMTART += td;
      t->HAVIKOV += tc;
      t->HALMKOV += tc;
      ++t->TSORSZ;
      ksorsz = t->TSORSZ;
    }
    Line& made = made_.emplace_back();
    // Journal 4 gives the month followed by "  KTGNEM feladás", 8 gives " KTGHELY feladás", and
    // any other gives " KTGVIS. feladás".
    made.SZOVEG = Own(journal == '4' ? month + Hu("  KTGNEM feladás")
                                     : month + " KTG" + (journal == '8' ? "HELY" : "VIS.") + Hu(" feladás"));
    made.DATUM = s_.KDATE;
    made.SORSZ = "99999";
    made.NAPLO = kDigits.substr(static_cast<size_t>(journal - '0'), 1);
    made.HONAP = Own(month);
    made.ROGZDAT = s_.KDATE;
    Posting p;
    p.line = &made;
    p.FOKSZAM = Own(tr);
    p.TARTOZIK = td;
    p.KOVETEL = tc;
    p.NAPLAP = j.page;
    p.KSORSZ = ksorsz;
    out.push_back(std::move(p));
  }
  JournalRec& jr = journals_[static_cast<size_t>(journal - '0')];
  // Only a journal record read in is updated: its page becomes the last page used, and its monthly
  // and yearly totals take both the mirrors and the transfers.
  if (jr.present) {
    jr.LAP = j.page;
    jr.HONAP = s_.HO;
    const Decimal d = mirror_debit + transfer_debit, c = mirror_credit + transfer_credit;
    jr.TFORGHAVI += d;
    jr.TFORGEVI += d;
    jr.KFORGHAVI += c;
    jr.KFORGEVI += c;
  }
}


}  // namespace zv::ledger::internal
