// The posting run's parts, shared by its source files: the run journal
// and its undo (run_journal.cpp), the record layouts the run reads and
// writes, and the run itself (class Poster: the state machine in
// posting.cpp, the passes over the lines in posting_passes.cpp, the journal
// prints in journal_print.cpp).  Not for other users.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ledger/posting.h"
#include "print/report.h"
#include "store/catalog.h"
#include "util/cp852.h"
#include "util/decimal.h"
#include "util/durable_file.h"
#include "util/os_file.h"
#include "util/text.h"
#include "xbase/scan.h"
#include "xbase/table.h"

namespace zv::ledger::internal {

namespace fs = std::filesystem;
using store::FindTable;
using store::IndexSpec;
using store::LayoutContext;
using store::TableSpec;
using xbase::Table;


// A file of `dir` whose name matches `name` ignoring case; `dir / name` when
// none exists.
fs::path FileIn(const fs::path& dir, std::string_view name);

// `size` bytes of a file from `offset` (kCorrupt when it ends early);
// ReadFileWhole: all of it.  Through the file-system seam (util/os_file.h).
Result<std::string> ReadFileRange(const fs::path& path, uint64_t offset, size_t size);
Result<std::string> ReadFileWhole(const fs::path& path);

// ---------------------------------------------------------------------------
// The run journal: per file its size before the run and the byte patches
// that put it back.

struct FileImage {
  std::string path;
  uint64_t size = 0;
  std::vector<std::pair<uint64_t, std::string>> patches;
};

struct RunJournal {
  std::vector<FileImage> files;
  std::string work_file;       // the work file
  std::string kept_work_file;  // the work file as it was, under a second name
};


std::string EncodeJournal(const RunJournal& journal);
std::optional<RunJournal> DecodeJournal(std::string_view in);
// Whether a run left its marker, its journal or the journal's first draft
// in `work_dir`.
bool LeftBehind(const fs::path& work_dir);
// Puts the year back as the journal describes it (the caller holds the
// year); RecoverHeld: the same for whatever a dead run left in `work_dir`.
Status UndoRun(const RunJournal& run_journal, const fs::path& marker, const fs::path& journal);
Result<Recovery> RecoverHeld(const fs::path& work_dir);

// ---------------------------------------------------------------------------
// Records as bytes

struct Fields {
  std::vector<xbase::FieldDef> defs;
  std::unordered_map<std::string, int> index;
  // Offsets counted from the widths, whatever the header said.
  explicit Fields(const Table& t) : defs(t.fields()) {
    int offset = 0;
    for (int i = 0; i < static_cast<int>(defs.size()); ++i) {
      defs[static_cast<size_t>(i)].offset = offset;
      offset += defs[static_cast<size_t>(i)].width;
      index[Upper(RTrim(defs[static_cast<size_t>(i)].name))] = i;
    }
  }
  const xbase::FieldDef* Find(std::string_view name) const {
    auto it = index.find(std::string(name));
    return it == index.end() ? nullptr : &defs[static_cast<size_t>(it->second)];
  }
  // The same by a definition looked up once (Find; nullptr: no such field),
  // for the loops that touch every line and posting.
  static std::string_view View(std::string_view rec, const xbase::FieldDef* f) {
    if (f == nullptr) return std::string_view();
    return rec.substr(1 + f->offset, f->width);
  }
  static Date Dat(std::string_view rec, const xbase::FieldDef* f) {
    if (f == nullptr) return Date();
    Result<Date> d = Date::ParseDtos(rec.substr(1 + f->offset, f->width));
    return d.ok() ? *d : Date();
  }
  // Writes `value` cut or padded to the field's width, in place.
  static void Put(std::string& rec, const xbase::FieldDef* f, std::string_view value) {
    if (f == nullptr) return;
    char* at = rec.data() + 1 + f->offset;
    const size_t n = std::min(value.size(), static_cast<size_t>(f->width));
    if (n != 0) std::memcpy(at, value.data(), n);
    std::memset(at + n, ' ', static_cast<size_t>(f->width) - n);
  }
  static Status PutNum(std::string& rec, const xbase::FieldDef* f, std::string_view name, Decimal value) {
    if (f == nullptr) return Status::Ok();
    Result<std::string> s = value.ToDbf(f->width, f->decimals);
    if (!s.ok()) return BadInput(std::string(name) + ": " + value.ToString() + " does not fit");
    rec.replace(1 + static_cast<size_t>(f->offset), static_cast<size_t>(f->width), *s);
    return Status::Ok();
  }
  static void PutDate(std::string& rec, const xbase::FieldDef* f, Date value) {
    if (f == nullptr) return;
    if (value.empty()) {
      std::memset(rec.data() + 1 + f->offset, ' ', static_cast<size_t>(f->width));
    } else {
      Put(rec, f, value.Dtos());
    }
  }
  std::string Text(std::string_view rec, std::string_view name) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return std::string();
    return std::string(rec.substr(1 + f->offset, f->width));
  }
  // The field's number; an error for a field that holds something else
  // (blanks are 0).  A missing field is 0.
  Result<Decimal> CheckedNum(std::string_view rec, std::string_view name) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return Decimal::FromUnits(0, 2);
    return Decimal::ParseDbf(rec.substr(1 + f->offset, f->width), f->decimals);
  }
  Decimal Num(std::string_view rec, std::string_view name) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return Decimal::FromUnits(0, 2);
    Result<Decimal> d = Decimal::ParseDbf(rec.substr(1 + f->offset, f->width), f->decimals);
    return d.ok() ? *d : Decimal::FromUnits(0, f->decimals);
  }
  Date Dat(std::string_view rec, std::string_view name) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return Date();
    Result<Date> d = Date::ParseDtos(rec.substr(1 + f->offset, f->width));
    return d.ok() ? *d : Date();
  }
  void SetText(std::string& rec, std::string_view name, std::string_view value) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return;
    rec.replace(1 + f->offset, f->width, PadRight(Left(value, f->width), f->width));
  }
  Status SetNum(std::string& rec, std::string_view name, Decimal value) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return Status::Ok();
    Result<std::string> s = value.ToDbf(f->width, f->decimals);
    if (!s.ok()) return BadInput(std::string(name) + ": " + value.ToString() + " does not fit");
    rec.replace(1 + f->offset, f->width, *s);
    return Status::Ok();
  }
  void SetDate(std::string& rec, std::string_view name, Date value) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return;
    rec.replace(1 + f->offset, f->width, value.empty() ? std::string(8, ' ') : value.Dtos());
  }
  void SetBool(std::string& rec, std::string_view name, bool value) const {
    const xbase::FieldDef* f = Find(name);
    if (f == nullptr) return;
    rec[1 + f->offset] = value ? 'T' : 'F';
  }
};

// Flushes files to the disk on a thread of its own while the run goes on:
// what was written when Start is called reaches the disk, and the run's own
// flush at the end (Table::Sync, through the seam) waits only for what came
// after.  Through read-only opens of its own (OsFile), so that it never
// touches the tables the run is writing.  Its `fdatasync` bypasses the
// seam's hook on purpose: the hook is not for threads (its count would
// race with the run's changes, and a kill test's change N would move from
// run to run), and an early flush of bytes already written changes nothing
// a crash could leave; what the run needs on the disk is flushed again,
// through the seam, before the commit.
class DiskFlusher {
 public:
  DiskFlusher() = default;
  DiskFlusher(const DiskFlusher&) = delete;
  DiskFlusher& operator=(const DiskFlusher&) = delete;
  ~DiskFlusher() { (void)Wait(); }
  Status Open(const std::vector<fs::path>& files) {
    for (const fs::path& p : files) {
      ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Open(p, /*writable=*/false));
      files_.push_back(std::move(file));
    }
    return Status::Ok();
  }
  // Waits for the flush before (and gives its failure), then starts the next.
  Status Start() {
    ZV_RETURN_IF_ERROR(Wait());
    thread_ = std::thread([this] {
      for (const OsFile& f : files_) {
        if (::fdatasync(f.descriptor()) != 0) {
          failure_ = "fdatasync " + f.name() + ": " + std::strerror(errno);
          return;
        }
      }
    });
    return Status::Ok();
  }
  Status Wait() {
    if (thread_.joinable()) thread_.join();
    if (failure_.empty()) return Status::Ok();
    return IoError(std::exchange(failure_, std::string()));
  }

 private:
  std::vector<OsFile> files_;
  std::thread thread_;
  std::string failure_;  // written by the thread, read after joining it
};

// ---------------------------------------------------------------------------
// The run's data

struct Line {
  // What the passes over a month's lines read of every line comes first,
  // within the first two cache lines: a month's lines do not fit in the
  // cache, and each pass would otherwise miss on several lines of each.
  bool booked = false;
  bool kept = false;
  uint32_t recno = 0;
  std::string_view JELL, VON, NAPLO, FOKSZAM, ELLENSZLA;
  Decimal ERTEK;
  // The record and its other text fields: views into the month's record
  // buffer.
  std::string_view raw;
  std::string_view HONAP, SORSZ, BIZSZAM, KTGNEM, SZAMSZ, EGYSEG, GYUK, SZOVEG, RIP;
  Decimal DARF, MENNYI, MGME;
  Date DATUM, ROGZDAT;
};

// A posting is one side of a line: the line gives its texts, dates and
// rates; the side gives the two accounts, the mark and the amounts.  The
// cost ledger's postings and the reprint's point to lines the run made up
// for the month (their texts owned by the poster).  KSORSZ is the
// account's running number, formatted only into the record (-1: none).
// Kept small: a month's postings are written and read again several times.
struct Posting {
  const Line* line = nullptr;
  std::string_view FOKSZAM, ELLENSZLA, JELL;
  Decimal TARTOZIK = Decimal::FromUnits(0, 2), KOVETEL = Decimal::FromUnits(0, 2);
  int64_t KSORSZ = -1;
  int NAPLAP = 0;
  bool quantities = false;  // MENNYI and MGME are the line's (not zero)
  bool OV = false;
  bool deleted = false;

  std::string_view BIZSZAM() const { return line->BIZSZAM; }
  std::string_view KTGNEM() const { return line->KTGNEM; }
  std::string_view EGYSEG() const { return line->EGYSEG; }
  std::string_view SZOVEG() const { return line->SZOVEG; }
  std::string_view SZAMSZ() const { return line->SZAMSZ; }
  std::string_view SORSZ() const { return line->SORSZ; }
  std::string_view NAPLO() const { return line->NAPLO; }
  std::string_view HONAP() const { return line->HONAP; }
  std::string_view RIP() const { return line->RIP; }
  std::string_view GYUK() const { return line->GYUK; }
  Decimal DARF() const { return line->DARF; }
  Decimal MENNYI() const { return quantities ? line->MENNYI : Decimal(); }
  Decimal MGME() const { return quantities ? line->MGME : Decimal(); }
  Date DATUM() const { return line->DATUM; }
  Date ROGZDAT() const { return line->ROGZDAT; }
};

struct Account {
  uint32_t recno = 0;
  bool used = false;  // named by a line: in the run journal
  std::string raw;
  Decimal NYTART, NYKOV, HAVITART, HAVIKOV, HALMTART, HALMKOV, DNYTART, DNYKOV, DHALMTART, DHALMKOV;
  int64_t TSORSZ = 0;
  bool changed = false;
};

struct JournalRec {
  uint32_t recno = 0;
  std::string raw;
  int LAP = 0;
  std::string HONAP, NAPLONEV;
  Decimal TFORGHAVI, KFORGHAVI, TFORGEVI, KFORGEVI;
  bool present = false;
};

// Per journal code during one month.
struct JournalMonth {
  int page = 0;
  int lines = 0;
  Decimal debit = Decimal::FromUnits(0, 2), credit = Decimal::FromUnits(0, 2);
};

// Only blanks (or nothing).
inline bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The work file's fields a line is read from, and the postings' fields,
// looked up once per run.
struct LineFields {
  const xbase::FieldDef *HONAP, *SORSZ, *BIZSZAM, *JELL, *FOKSZAM, *ELLENSZLA, *KTGNEM, *VON, *NAPLO, *SZAMSZ,
      *EGYSEG, *GYUK, *SZOVEG, *RIP, *ERTEK, *DARF, *MENNYI, *MGME, *DATUM, *ROGZDAT;
  explicit LineFields(const Fields& f)
      : HONAP(f.Find("HONAP")), SORSZ(f.Find("SORSZ")), BIZSZAM(f.Find("BIZSZAM")), JELL(f.Find("JELL")),
        FOKSZAM(f.Find("FOKSZAM")), ELLENSZLA(f.Find("ELLENSZLA")), KTGNEM(f.Find("KTGNEM")), VON(f.Find("VON")),
        NAPLO(f.Find("NAPLO")), SZAMSZ(f.Find("SZAMSZ")), EGYSEG(f.Find("EGYSEG")), GYUK(f.Find("GYUK")),
        SZOVEG(f.Find("SZOVEG")), RIP(f.Find("RIP")), ERTEK(f.Find("ERTEK")), DARF(f.Find("DARF")),
        MENNYI(f.Find("MENNYI")), MGME(f.Find("MGME")), DATUM(f.Find("DATUM")), ROGZDAT(f.Find("ROGZDAT")) {}
};

// A numeric field of the postings with its text for zero, the value most
// of a posting's numbers have.
struct NumField {
  const xbase::FieldDef* def = nullptr;
  std::string zero;
  explicit NumField(const xbase::FieldDef* f) : def(f) {
    if (f == nullptr) return;
    Result<std::string> z = Decimal::FromUnits(0, 0).ToDbf(f->width, f->decimals);
    if (z.ok() && z->size() == static_cast<size_t>(f->width)) zero = std::move(*z);
  }
  Status Put(std::string& rec, std::string_view name, Decimal value) const {
    if (def != nullptr && value.IsZero() && !zero.empty()) {
      std::memcpy(rec.data() + 1 + def->offset, zero.data(), zero.size());
      return Status::Ok();
    }
    if (def != nullptr && value.PutDbf(rec.data() + 1 + def->offset, def->width, def->decimals)) {
      return Status::Ok();
    }
    return Fields::PutNum(rec, def, name, value);
  }
};

struct PostingFields {
  const xbase::FieldDef *BIZSZAM, *FOKSZAM, *ELLENSZLA, *KTGNEM, *JELL, *EGYSEG, *SZOVEG, *SZAMSZ, *DATUM, *SORSZ,
      *NAPLO, *KSORSZ, *HONAP, *RIP, *ROGZDAT, *GYUK, *OV;
  NumField TARTOZIK, KOVETEL, NAPLAP, DARF, MENNYI, MGME;
  explicit PostingFields(const Fields& f)
      : BIZSZAM(f.Find("BIZSZAM")), FOKSZAM(f.Find("FOKSZAM")), ELLENSZLA(f.Find("ELLENSZLA")),
        KTGNEM(f.Find("KTGNEM")), JELL(f.Find("JELL")), EGYSEG(f.Find("EGYSEG")), SZOVEG(f.Find("SZOVEG")),
        SZAMSZ(f.Find("SZAMSZ")), DATUM(f.Find("DATUM")), SORSZ(f.Find("SORSZ")), NAPLO(f.Find("NAPLO")),
        KSORSZ(f.Find("KSORSZ")), HONAP(f.Find("HONAP")), RIP(f.Find("RIP")), ROGZDAT(f.Find("ROGZDAT")),
        GYUK(f.Find("GYUK")), OV(f.Find("OV")), TARTOZIK(f.Find("TARTOZIK")), KOVETEL(f.Find("KOVETEL")),
        NAPLAP(f.Find("NAPLAP")), DARF(f.Find("DARF")), MENNYI(f.Find("MENNYI")), MGME(f.Find("MGME")) {}
};

inline std::string Str5(int64_t n) { return PadLeft(std::to_string(n), 5); }
constexpr std::string_view kDigits = "0123456789";
inline int64_t ParseInt(std::string_view s) {
  std::string t = AllTrim(s);
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return v;
    v = v * 10 + (c - '0');
  }
  return v;
}

inline constexpr const char* kJournalNames[10] = {"Nyitó", "Bank", "Pénztár", "Vegyes", "Költségnem",
                                       "Kimenő", "Bejövő", "Záró", "Ktghely", "Ktgviselő"};

class Poster {
 public:
  Poster(const PostingSettings& s, PostingQuestions& q) : s_(s), q_(q) {}
  // A run left by an exception (a programming error, or a test's keys
  // running out at a question) is undone like a failed one.
  ~Poster() {
    if (!committed_ && !undone_ && (marked_ || started_)) Failed(Status::Ok()).IgnoreError();
  }
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;
  Result<PostingResult> Go();
  // After Go failed: the run undone at once, still holding the year; the
  // failure comes back saying whether the year is as it was.
  Status Failed(const Status& failure);
  Result<bool> Reprint(std::string_view NAPLO, std::string_view HONAP);

 private:
  // A message of the run: kept in the result and said through the questions.
  void Tell(const std::string& text) {
    result_.messages.push_back(text);
    q_.Message(text);
  }
  Result<PostingResult> Refuse(const std::string& text) {
    Tell(text);
    result_.outcome = PostingResult::Outcome::kRefused;
    return result_;
  }
  Status OpenTables();
  Status ScanLines();
  void FillLine(const xbase::RecordScanner& scan, std::string_view rec, Line* out) const;
  Status LoadLines(size_t from, size_t to, std::string& arena, std::vector<Line>& lines);
  Status ReadAccounts();
  Status ReadJournals();
  // An account number is found padded to 8 characters; the 8 bytes are the
  // key of a hash index over the accounts.
  static uint64_t Key8(std::string_view padded) {
    uint64_t v;
    std::memcpy(&v, padded.data(), 8);
    return v;
  }
  Account* Acc(std::string_view key) {
    if (key.size() != 8) return Acc(PadRight(key, 8));
    if (account_slots_.empty()) return nullptr;
    const uint64_t k = Key8(key);
    for (size_t i = Slot(k) & account_mask_;; i = (i + 1) & account_mask_) {
      const auto& [slot_key, account] = account_slots_[i];
      if (account == nullptr) return nullptr;
      if (slot_key == k) return account;
    }
  }
  Decimal Convert(Decimal amount, Decimal rate) const {
    if (rate.IsZero()) return Decimal::FromUnits(0, 2);
    return Decimal::Divide(amount, rate, 2);
  }
  void SideOf(const Line& l, bool debit, int page, int64_t ksorsz, Posting& p) const;
  void Pass(std::vector<Line*>& lines, bool debit, std::array<JournalMonth, 10>& jm,
            std::vector<Posting>& out);
  void OSSZEVON(std::vector<Posting>& month, const std::string& flag) const;
  void CostPass(const std::string& month, std::vector<Line*>& lines, char journal, char prefix,
                const std::string& classes, bool swapped, std::array<JournalMonth, 10>& jm,
                std::vector<Posting>& out);
  Status NAPLOK(const std::vector<Posting>& month);
  Status Prepare();
  Status WriteMonth(const std::vector<Posting>& postings, const std::vector<Line*>& lines);
  Status Finish();
  Status PostingRecord(const Posting& p, std::string& rec) const;

  const PostingSettings& s_;
  PostingQuestions& q_;
  PostingResult result_;
  fs::path p_forw_, p_forg_, p_szam_, p_szfo_, p_nagy_;
  std::unique_ptr<Table> forw_, forg_, szam_, szfo_, nagy_;
  std::unique_ptr<Fields> fw_, fs_, fa_, fn_;
  std::unique_ptr<LineFields> lf_;
  std::unique_ptr<PostingFields> pf_;
  // Order 1 of the work file: month, serial number, record.
  struct Key {
    std::array<char, 2> HONAP;
    std::array<char, 5> SORSZ;
    uint32_t recno = 0;
    std::string Month() const { return std::string(HONAP.data(), 2); }
  };
  std::vector<Key> keys_;
  std::vector<uint32_t> kept_;    // records that stay in the work file
  std::set<std::string> used_;    // accounts in the run journal
  bool closing_ = false, others_ = false;
  // The check before anything changes: at most kNamedAtMost lines are
  // named (every message waits for a key on the screen), the rest counted.
  static constexpr size_t kNamedAtMost = 20;
  uint64_t missing_ = 0;
  std::vector<std::string> missing_messages_;
  uint64_t bad_ = 0;
  bool bad_month_ = false;
  std::vector<std::string> bad_messages_;
  void Bad(std::string message) {
    if (bad_messages_.size() < kNamedAtMost) bad_messages_.push_back(std::move(message));
    ++bad_;
  }
  // Says the named messages of a check and how many more there were.
  void SayNamed(const std::vector<std::string>& named, uint64_t count) {
    for (const std::string& m : named) Tell(m);
    if (count > named.size()) Tell(Hu("... és még ") + std::to_string(count - named.size()) + Hu(" hasonló tétel."));
  }
  // The run journal once written, for the undo of a failed run.
  RunJournal journal_;
  bool started_ = false;    // the journal (or its draft) and the work file's second name may exist
  bool marked_ = false;     // the marker may exist: the run must be undone
  bool committed_ = false;  // the marker is gone: the run is done
  bool undone_ = false;     // Failed() has run
  fs::path p_new_forw_, p_old_forw_;
  std::unique_ptr<Table> new_forw_;
  bool same_layout_ = true;
  std::map<std::string, Account> accounts_;
  // The accounts by the keys of 8 bytes: open addressing over a power of two
  // slots, at most half of them used (an empty slot has no account).
  std::vector<std::pair<uint64_t, Account*>> account_slots_;
  size_t account_mask_ = 0;
  static size_t Slot(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32); }
  // The texts of the month's postings that are not in a work-file record.
  std::deque<std::string> texts_;
  std::string_view Own(std::string text) { return texts_.emplace_back(std::move(text)); }
  // The lines the run made up for the month's postings (the cost ledger's,
  // the reprint's).
  std::deque<Line> made_;
  std::array<JournalRec, 10> journals_;
  char last_journal_ = '6';
  std::optional<print::ReportRun> report_;
  bool section_open_ = false;
};


}  // namespace zv::ledger::internal
