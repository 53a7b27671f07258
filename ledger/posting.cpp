#include "ledger/posting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/business_months.h"
#include "store/catalog.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"
#include "xbase/index.h"
#include "xbase/scan.h"
#include "xbase/table.h"
#include "xbase/workarea.h"

namespace zv::ledger {

using store::FindTable;
using store::TableSpec;
using store::LayoutContext;
using store::IndexSpec;
namespace {

namespace fs = std::filesystem;
using xbase::Table;

std::function<Status(uint64_t)>& WriteHook() {
  static std::function<Status(uint64_t)> hook;
  return hook;
}
uint64_t g_writes = 0;
[[nodiscard]] Status Touch() {
  ++g_writes;
  if (WriteHook()) return WriteHook()(g_writes);
  return Status::Ok();
}

std::string L(std::string_view utf8) { return Cp852Literal(utf8); }

// A file of `dir` whose name matches `name` ignoring case; `dir / name` when
// none exists.
fs::path FileIn(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const std::string want = Lower(name);
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (Lower(e.path().filename().string()) == want) return e.path();
  }
  return dir / std::string(name);
}

// ---------------------------------------------------------------------------
// Durable small files

Status SyncDir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return IoError("open " + dir.string());
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return IoError("fsync " + dir.string());
  return Status::Ok();
}

Status WriteDurably(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = path.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return IoError("create " + tmp.string());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return IoError("write " + tmp.string());
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return IoError("fsync " + tmp.string());
  }
  ::close(fd);
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return IoError("rename " + tmp.string() + ": " + ec.message());
  return SyncDir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
}

Result<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string());
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return s;
}

Result<std::string> ReadRange(const fs::path& path, uint64_t offset, size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NotFound(path.string());
  std::string s(size, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(s.data(), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(in.gcount()) != size) return Corrupt(path.string() + ": file ends early");
  return s;
}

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

constexpr std::string_view kJournalMagic = "ZVPJ1\n";
constexpr std::string_view kJournalEnd = "ZVPJEND\n";

uint64_t Fnv(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
bool Get64(std::string_view& in, uint64_t* v) {
  if (in.size() < 8) return false;
  *v = 0;
  for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(8);
  return true;
}
bool GetBytes(std::string_view& in, uint64_t n, std::string* out) {
  if (in.size() < n) return false;
  out->assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

std::string EncodeJournal(const RunJournal& journal) {
  const std::vector<FileImage>& files = journal.files;
  std::string body;
  Put64(body, files.size());
  for (const FileImage& f : files) {
    Put64(body, f.path.size());
    body += f.path;
    Put64(body, f.size);
    Put64(body, f.patches.size());
    for (const auto& [offset, bytes] : f.patches) {
      Put64(body, offset);
      Put64(body, bytes.size());
      body += bytes;
    }
  }
  Put64(body, journal.work_file.size());
  body += journal.work_file;
  Put64(body, journal.kept_work_file.size());
  body += journal.kept_work_file;
  std::string out(kJournalMagic);
  out += body;
  Put64(out, Fnv(body));
  out += kJournalEnd;
  return out;
}

std::optional<RunJournal> DecodeJournal(std::string_view in) {
  if (in.size() < kJournalMagic.size() + kJournalEnd.size() + 8) return std::nullopt;
  if (in.substr(0, kJournalMagic.size()) != kJournalMagic) return std::nullopt;
  if (in.substr(in.size() - kJournalEnd.size()) != kJournalEnd) return std::nullopt;
  std::string_view body = in.substr(kJournalMagic.size(), in.size() - kJournalMagic.size() - kJournalEnd.size() - 8);
  std::string_view sum_bytes = in.substr(in.size() - kJournalEnd.size() - 8, 8);
  uint64_t sum = 0;
  if (!Get64(sum_bytes, &sum) || sum != Fnv(body)) return std::nullopt;
  std::vector<FileImage> files;
  uint64_t n = 0;
  if (!Get64(body, &n)) return std::nullopt;
  for (uint64_t i = 0; i < n; ++i) {
    FileImage f;
    uint64_t len = 0, patches = 0;
    if (!Get64(body, &len) || !GetBytes(body, len, &f.path) || !Get64(body, &f.size) || !Get64(body, &patches)) {
      return std::nullopt;
    }
    for (uint64_t p = 0; p < patches; ++p) {
      uint64_t offset = 0, size = 0;
      std::string bytes;
      if (!Get64(body, &offset) || !Get64(body, &size) || !GetBytes(body, size, &bytes)) return std::nullopt;
      f.patches.emplace_back(offset, std::move(bytes));
    }
    files.push_back(std::move(f));
  }
  RunJournal journal;
  uint64_t len = 0;
  if (!Get64(body, &len) || !GetBytes(body, len, &journal.work_file)) return std::nullopt;
  if (!Get64(body, &len) || !GetBytes(body, len, &journal.kept_work_file)) return std::nullopt;
  if (!body.empty()) return std::nullopt;
  journal.files = std::move(files);
  return journal;
}

Status ApplyImage(const FileImage& f) {
  int fd = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return IoError("open " + f.path);
  Status result = Status::Ok();
  if (::ftruncate(fd, static_cast<off_t>(f.size)) != 0) result = IoError("truncate " + f.path);
  for (const auto& [offset, bytes] : f.patches) {
    if (!result.ok()) break;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n <= 0) {
        result = IoError("write " + f.path);
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  if (result.ok() && ::fsync(fd) != 0) result = IoError("fsync " + f.path);
  ::close(fd);
  return result;
}

// Whether a run left its marker, its journal or the journal's first draft
// in `work_dir`.
bool LeftBehind(const fs::path& work_dir) {
  std::error_code ec;
  for (std::string name : {std::string(kPostingMarker), std::string(kPostingJournal),
                           std::string(kPostingJournal) + ".tmp"}) {
    if (fs::exists(FileIn(work_dir, name), ec)) return true;
  }
  return false;
}

// Puts the year back as the journal describes it before the run: the work
// file under its own name again, every other table cut to its old size and
// its changed bytes written back, the work file's indexes deleted (the next
// open builds them), then the marker and the journal deleted.  Writes only
// what the journal names, so it can itself be interrupted and run again.
// The caller holds the year.
Status UndoRun(const RunJournal& run_journal, const fs::path& marker, const fs::path& journal) {
  std::error_code ec;
  std::vector<fs::path> dirs;
  if (fs::exists(run_journal.kept_work_file, ec)) {
    fs::rename(run_journal.kept_work_file, run_journal.work_file, ec);
    if (ec) return IoError("rename " + run_journal.kept_work_file + ": " + ec.message());
    // Renaming a name over another name of the same file does nothing.
    fs::remove(run_journal.kept_work_file, ec);
  }
  fs::remove(fs::path(run_journal.work_file).replace_extension(".uj"), ec);
  for (const FileImage& f : run_journal.files) {
    ZV_RETURN_IF_ERROR(ApplyImage(f));
    fs::path dir = fs::path(f.path).parent_path();
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const fs::path& dir : dirs) {
    for (const char* tag : {"fkfw1.cdx", "fkfw2.cdx"}) {
      const fs::path p = FileIn(dir, tag);
      if (fs::exists(p, ec)) fs::remove(p, ec);
    }
    ZV_RETURN_IF_ERROR(SyncDir(dir));
  }
  fs::remove(marker, ec);
  if (ec) return IoError(marker.string() + ": " + ec.message());
  ZV_RETURN_IF_ERROR(SyncDir(marker.parent_path().empty() ? fs::path(".") : marker.parent_path()));
  fs::remove(journal, ec);
  return Status::Ok();
}

// RecoverPostingRun once the year is held.
Result<Recovery> RecoverHeld(const fs::path& work_dir) {
  const fs::path marker = FileIn(work_dir, kPostingMarker);
  const fs::path journal = FileIn(work_dir, kPostingJournal);
  std::error_code ec;
  const bool has_marker = fs::exists(marker, ec);
  const bool has_journal = fs::exists(journal, ec);
  if (!has_marker) {
    // A finished run, or one that stopped before its first change.
    if (has_journal) {
      Result<std::string> bytes = ReadWhole(journal);
      std::optional<RunJournal> left = bytes.ok() ? DecodeJournal(*bytes) : std::nullopt;
      if (left) {
        fs::remove(left->kept_work_file, ec);
        fs::remove(fs::path(left->work_file).replace_extension(".uj"), ec);
      }
      fs::remove(journal, ec);
    }
    fs::remove(journal.string() + ".tmp", ec);
    return Recovery::kNothing;
  }
  if (!has_journal) return Recovery::kNoJournal;
  ZV_ASSIGN_OR_RETURN(std::string bytes, ReadWhole(journal));
  std::optional<RunJournal> journal_read = DecodeJournal(bytes);
  if (!journal_read) return Recovery::kNoJournal;
  ZV_RETURN_IF_ERROR(UndoRun(*journal_read, marker, journal));
  return Recovery::kRolledBack;
}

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
// flush at the end waits only for what came after.  Through descriptors of
// its own, so that it never touches the tables the run is writing.
class DiskFlusher {
 public:
  DiskFlusher() = default;
  DiskFlusher(const DiskFlusher&) = delete;
  DiskFlusher& operator=(const DiskFlusher&) = delete;
  ~DiskFlusher() {
    (void)Wait();
    for (int fd : fds_) ::close(fd);
  }
  Status Open(const std::vector<fs::path>& files) {
    for (const fs::path& p : files) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return IoError("open " + p.string() + ": " + std::strerror(errno));
      fds_.push_back(fd);
      names_.push_back(p.string());
    }
    return Status::Ok();
  }
  // Waits for the flush before (and gives its failure), then starts the next.
  Status Start() {
    ZV_RETURN_IF_ERROR(Wait());
    thread_ = std::thread([this] {
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (::fdatasync(fds_[i]) != 0) {
          failure_ = "fdatasync " + names_[i] + ": " + std::strerror(errno);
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
  std::vector<int> fds_;
  std::vector<std::string> names_;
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
bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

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

std::string Str5(int64_t n) { return PadLeft(std::to_string(n), 5); }
constexpr std::string_view kDigits = "0123456789";
int64_t ParseInt(std::string_view s) {
  std::string t = AllTrim(s);
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return v;
    v = v * 10 + (c - '0');
  }
  return v;
}

const char* const kJournalNames[10] = {"Nyitó", "Bank", "Pénztár", "Vegyes", "Költségnem",
                                       "Kimenő", "Bejövő", "Záró", "Ktghely", "Ktgviselő"};

class Poster {
 public:
  Poster(const PostingSettings& s, PostingQuestions& q) : s_(s), q_(q) {}
  // A run left by an exception (a programming error, or a test's keys
  // running out at a question) is undone like a failed one.
  ~Poster() {
    if (!committed_ && !undone_ && (marked_ || linked_)) Failed(Status::Ok()).IgnoreError();
  }
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;
  Result<PostingResult> Go();
  // After Go failed: the run undone at once, still holding the year; the
  // failure comes back saying whether the year is as it was.
  Status Failed(const Status& failure);
  Result<bool> Reprint(std::string_view NAPLO, std::string_view HONAP);

 private:
  void Say(const std::string& text) {
    result_.messages.push_back(text);
    q_.Message(text);
  }
  Result<PostingResult> Refuse(const std::string& text) {
    Say(text);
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
    for (const std::string& m : named) Say(m);
    if (count > named.size()) Say(L("... és még ") + std::to_string(count - named.size()) + L(" hasonló tétel."));
  }
  // The run journal once written, for the undo of a failed run.
  RunJournal journal_;
  bool linked_ = false;     // the work file's second name exists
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
  const size_t n = to - from;
  const size_t rlen = forw_->header().record_length;
  lines.clear();
  if (lines.capacity() < n) lines.reserve(n + n / 4);  // room for a slightly larger month
  lines.resize(n);
  arena.resize(n * rlen);
  if (n == 0) return Status::Ok();
  std::vector<std::pair<uint32_t, uint32_t>> order(n);  // record, place in key order
  for (size_t k = 0; k < n; ++k) order[k] = {keys_[from + k].recno, static_cast<uint32_t>(k)};
  // Lines are entered in serial order, so the records usually are too.
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  xbase::RecordScanner scan(*forw_, order.front().first);
  size_t next = 0;
  while (next < n && scan.Next()) {
    if (scan.recno() != order[next].first) continue;
    const size_t slot = order[next].second;
    char* at = arena.data() + slot * rlen;
    std::memcpy(at, scan.record().data(), rlen);
    FillLine(scan, std::string_view(at, rlen), &lines[slot]);
    ++next;
  }
  ZV_RETURN_IF_ERROR(scan.status());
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
  const LineFields& f = *lf_;
  xbase::RecordScanner scan(*forw_);
  const uint32_t n = scan.count();
  keys_.reserve(n);
  auto copy_padded = [](std::string_view v, char* out, size_t width) {
    const size_t k = std::min(v.size(), width);
    std::memcpy(out, v.data(), k);
    std::memset(out + k, ' ', width - k);
  };
  auto index_of = [&](const xbase::FieldDef* d) { return d == nullptr ? -1 : static_cast<int>(d - fw_->defs.data()); };
  const std::array<std::pair<const xbase::FieldDef*, const char*>, 4> numbers = {
      {{f.ERTEK, "ERTEK"}, {f.DARF, "DARF"}, {f.MENNYI, "MENNYI"}, {f.MGME, "MGME"}}};
  const std::array<int, 4> number_index = {index_of(f.ERTEK), index_of(f.DARF), index_of(f.MENNYI),
                                           index_of(f.MGME)};
  const std::array<std::pair<const xbase::FieldDef*, const char*>, 2> dates = {
      {{f.DATUM, "DATUM"}, {f.ROGZDAT, "ROGZDAT"}}};
  auto line_name = [&](std::string_view rec) {
    return L(" a ") + AllTrim(Fields::View(rec, f.BIZSZAM)) + L(" bizonylat ") + AllTrim(Fields::View(rec, f.SORSZ)) +
           L(". tételénél!");
  };
  constexpr uint64_t kProgressStep = 4096;
  q_.Progress(PostingStage::kLineCheck, 0, n);
  while (scan.Next()) {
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
    if (!MonthInBusinessYear(month, s_.VKHO, s_.EUEV)) {
      Bad(L("Rossz hónap (") + std::string(month) + ")" + line_name(rec));
      bad_month_ = true;
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (number_index[i] < 0 || scan.Units(number_index[i]).ok()) continue;
      Bad(L("Rossz szám a ") + numbers[i].second + L(" mezőben (") + AllTrim(Fields::View(rec, numbers[i].first)) +
          ")" + line_name(rec));
    }
    for (const auto& [def, name] : dates) {
      if (def == nullptr || Date::ParseDtos(Fields::View(rec, def)).ok()) continue;
      Bad(L("Rossz dátum a ") + name + L(" mezőben (") + AllTrim(Fields::View(rec, def)) + ")" + line_name(rec));
    }
    const std::array<const xbase::FieldDef*, 3> named = {f.FOKSZAM, f.ELLENSZLA, f.KTGNEM};
    for (size_t i = 0; i < named.size(); ++i) {
      const std::string_view acc = Fields::View(rec, named[i]);
      if (i == 2 && Blank(acc)) continue;
      if (Account* a = Acc(acc); a != nullptr) {
        a->used = true;
      } else {
        if (missing_messages_.size() < kNamedAtMost) {
          missing_messages_.push_back(L("Hiányzó főkönyvi szám a ") + std::string(acc) + " a " +
                                      std::string(Fields::View(rec, f.BIZSZAM)) + L(" bizonylatnál !"));
        }
        ++missing_;
      }
    }
    if (r % kProgressStep == 0) q_.Progress(PostingStage::kLineCheck, r, n);
  }
  ZV_RETURN_IF_ERROR(scan.status());
  q_.Progress(PostingStage::kLineCheck, n, n);
  auto before = [](const Key& a, const Key& b) {
    if (a.HONAP != b.HONAP) return a.HONAP < b.HONAP;
    return a.SORSZ < b.SORSZ;
  };
  if (!std::is_sorted(keys_.begin(), keys_.end(), before)) std::stable_sort(keys_.begin(), keys_.end(), before);
  return Status::Ok();
}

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
      Bad(L("Rossz szám a számlatükörben: ") + AllTrim(key) + " " + name + " (" + AllTrim(f.Text(rec, name)) + ")");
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
    if (tsorsz.find_first_not_of(kDigits) != std::string::npos) {
      Bad(L("Rossz tételszámláló a számlatükörben: ") + AllTrim(key) + " TSORSZ (" + tsorsz + ")");
    }
    a.TSORSZ = ParseInt(tsorsz);
    a.raw = std::move(rec);
    accounts_.emplace(std::move(key), std::move(a));
  }
  size_t slots = 16;
  while (slots < 2 * accounts_.size()) slots *= 2;
  account_slots_.assign(slots, {0, nullptr});
  account_mask_ = slots - 1;
  for (auto& [key, a] : accounts_) {
    if (key.size() != 8) continue;
    size_t i = Slot(Key8(key)) & account_mask_;
    while (account_slots_[i].second != nullptr) i = (i + 1) & account_mask_;
    account_slots_[i] = {Key8(key), &a};
  }
  return Status::Ok();
}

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
      Bad(L("Rossz szám a naplók között: ") + code.substr(0, 1) + L(". napló ") + name + " (" +
          AllTrim(f.Text(rec, name)) + ")");
      return Decimal::FromUnits(0, 2);
    };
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

void Poster::Pass(std::vector<Line*>& lines, bool debit, std::array<JournalMonth, 10>& jm,
                  std::vector<Posting>& out) {
  for (JournalMonth& j : jm) j.lines = 0;
  for (Line* l : lines) {
    if (l->kept) continue;
    if (Blank(l->NAPLO) || l->NAPLO[0] < '0' || l->NAPLO[0] > '9') {
      if (debit) {
        Say(L("Hiányzik a naplókód a ") + std::string(l->BIZSZAM) + L(" bizonylatnál! Nem került könyvelésre!"));
        l->kept = true;
      }
      continue;
    }
    JournalMonth& j = jm[static_cast<size_t>(l->NAPLO[0] - '0')];
    Decimal& total = debit ? j.debit : j.credit;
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
      Say(L("Hiányzik a főkönyvi szám törzsböl a ") + std::string(key) + " a " + std::string(l->BIZSZAM) + L(" bizonylatnál!"));
      Say(L("Nem került könyvelésre!"));
      continue;
    }
    a->changed = true;
    const bool opening = l->NAPLO[0] == '0';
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
    ++a->TSORSZ;
    l->booked = true;
    SideOf(*l, debit, j.page, a->TSORSZ, out.emplace_back());
  }
}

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
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < keyed.size(); ++k) idx[k] = keyed[k].second;
  }
  auto same = [&](const Posting& a, const Posting& b) {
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
    if (j - i > 1) {
      first.quantities = false;
      first.OV = true;
    }
    i = j;
  }
}

void Poster::CostPass(const std::string& month, std::vector<Line*>& lines, char journal, char prefix,
                      const std::string& classes, bool swapped, std::array<JournalMonth, 10>& jm,
                      std::vector<Posting>& out) {
  (void)swapped;
  std::vector<Line*> cost;
  for (Line* l : lines) {
    if (l->booked && !l->KTGNEM.empty() && l->KTGNEM[0] == prefix) cost.push_back(l);
  }
  if (cost.empty()) return;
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
      for (size_t k = i; k < e; ++k) {
        Say(L("Hiányzik a főkönyvi szám törzsböl a ") + std::string(ktg) + " a " + std::string(cost[k]->BIZSZAM) + L(" bizonylatnál!"));
        Say(L("Nem került könyvelésre!"));
      }
      i = e;
      continue;
    }
    int64_t counter = a->TSORSZ;
    Decimal gd = Decimal::FromUnits(0, 2), gc = Decimal::FromUnits(0, 2);
    Decimal last_rate;
    for (size_t k = i; k < e; ++k) {
      const Line& l = *cost[k];
      const bool t = l.JELL == "T";
      const std::string_view debited = t ? l.FOKSZAM : l.ELLENSZLA;
      const std::string_view credited = t ? l.ELLENSZLA : l.FOKSZAM;
      const bool dr = in_classes(debited);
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
        transfer[tr].second += l.ERTEK;
      } else {
        p.KOVETEL = l.ERTEK;
        gc += l.ERTEK;
        transfer[tr].first += l.ERTEK;
      }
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
    made.SZOVEG = Own(journal == '4' ? month + L("  KTGNEM feladás")
                                     : month + " KTG" + (journal == '8' ? "HELY" : "VIS.") + L(" feladás"));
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

// ---------------------------------------------------------------------------
// The journal print

constexpr std::string_view kAmount = "@E 99,999,999,999.99";

Status Poster::NAPLOK(const std::vector<Posting>& month) {
  if (!report_) return Status::Ok();
  print::ReportRun& r = *report_;
  print::PrintFile& out = r.out();
  const int SH = r.SH;
  std::vector<const Posting*> ps;
  for (const Posting& p : month) {
    if (!p.deleted) ps.push_back(&p);
  }
  std::stable_sort(ps.begin(), ps.end(), [](const Posting* a, const Posting* b) {
    if (a->NAPLO() != b->NAPLO()) return a->NAPLO() < b->NAPLO();
    if (a->NAPLAP != b->NAPLAP) return a->NAPLAP < b->NAPLAP;
    return a->SORSZ() < b->SORSZ();
  });
  if (!ps.empty()) q_.Progress(PostingStage::kJournalPrint, 0, ps.size());
  const bool cost_classes = !s_.EGYSZ;
  Decimal td = Decimal::FromUnits(0, 2), tc = Decimal::FromUnits(0, 2);
  auto totals = [&](int col) -> Status {
    ZV_RETURN_IF_ERROR(out.NewLine(r.VONAL()));
    ZV_RETURN_IF_ERROR(out.NewLine());
    return out.Say(out.row(), col, Transform(td, kAmount) + " " + Transform(tc, kAmount));
  };
  // A change of month always starts a new sheet.
  bool first_in_month = true;
  for (size_t i = 0; i < ps.size(); ++i) {
    const Posting& p = *ps[i];
    const bool new_journal = first_in_month || p.NAPLO() != ps[i - 1]->NAPLO();
    const bool new_page = new_journal || p.NAPLAP != ps[i - 1]->NAPLAP;
    if (new_page) {
      if (new_journal && !first_in_month) {
        ZV_RETURN_IF_ERROR(totals(65));
        td = Decimal::FromUnits(0, 2);
        tc = Decimal::FromUnits(0, 2);
      }
      size_t count = 0;
      for (size_t k = i; k < ps.size() && ps[k]->NAPLO() == p.NAPLO() && ps[k]->NAPLAP == p.NAPLAP; ++k) ++count;
      int top;
      if (!new_journal && section_open_ && out.row() + 9 + static_cast<int>(count) <= 62) {
        top = out.row() + 3;
      } else {
        if (section_open_) ZV_RETURN_IF_ERROR(out.Eject());
        top = 0;
      }
      section_open_ = true;
      first_in_month = false;
      const std::string pagetext = L("Napló lapszám ") + PadLeft(std::to_string(p.NAPLAP), 4);
      ZV_RETURN_IF_ERROR(out.Say(top, 0, r.settings().CN + "   Zarevov"));
      ZV_RETURN_IF_ERROR(out.Say(top, SH - static_cast<int>(pagetext.size()), pagetext));
      ZV_RETURN_IF_ERROR(out.Say(top + 1, SH - 11, r.settings().KDATE.ToDisplay()));
      const int code = p.NAPLO().empty() ? 3 : p.NAPLO()[0] - '0';
      const JournalRec& jr = journals_[static_cast<size_t>(std::clamp(code, 0, 9))];
      std::string name = jr.NAPLONEV.empty() ? L(kJournalNames[std::clamp(code, 0, 9)]) : jr.NAPLONEV;
      name = AllTrim(name) + L(" napló");
      ZV_RETURN_IF_ERROR(out.Say(top + 2, std::max(0, (SH - static_cast<int>(name.size())) / 2), name));
      ZV_RETURN_IF_ERROR(out.Say(top + 4, 0, r.VONAL()));
      std::string titles = L("Biz.sz    Dátum   Szöveg                         Fk.szám  Ellenszla    Tartozik forg.     Követel forg.");
      if (!cost_classes) {
        if (s_.EGYSES) titles += "  " + s_.EGYSNEV;
      } else {
        titles += "    " + (s_.NEVKTG.empty() ? L(s_.ELKTGN ? "Ktgkód" : "Ktgnem") : s_.NEVKTG) + " ";
        if (s_.MGI) titles += " Gyk";
      }
      ZV_RETURN_IF_ERROR(out.Say(top + 5, 0, titles));
      ZV_RETURN_IF_ERROR(out.Say(top + 6, 0, r.VONAL()));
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
    ZV_RETURN_IF_ERROR(out.NewLine(RTrim(row)));
    td += p.TARTOZIK;
    tc += p.KOVETEL;
    q_.Progress(PostingStage::kJournalPrint, i + 1, ps.size());
  }
  if (!ps.empty()) {
    ZV_RETURN_IF_ERROR(totals(67));
    section_open_ = true;
  }
  return Status::Ok();
}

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
    ZV_ASSIGN_OR_RETURN(std::string head, ReadRange(p, 0, t.header().header_length));
    f.patches.emplace_back(0, std::move(head));
    // What follows the last record (the end-of-file mark) is overwritten by
    // the first append.
    const uint64_t end = t.header().header_length + static_cast<uint64_t>(t.known_count()) * t.header().record_length;
    if (end < f.size) {
      ZV_ASSIGN_OR_RETURN(std::string tail, ReadRange(p, end, f.size - end));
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
    ZV_ASSIGN_OR_RETURN(std::string bytes, ReadWhole(p_nagy_));
    f.size = bytes.size();
    f.patches.emplace_back(0, std::move(bytes));
    journal.files.push_back(std::move(f));
  }
  std::error_code ec;
  fs::remove(p_old_forw_, ec);
  fs::remove(p_new_forw_, ec);
  ZV_RETURN_IF_ERROR(Touch());
  linked_ = true;
  fs::create_hard_link(p_forw_, p_old_forw_, ec);
  if (ec) return IoError("link " + p_forw_.string() + ": " + ec.message());
  ZV_RETURN_IF_ERROR(SyncDir(s_.year_dir));
  journal.work_file = fs::absolute(p_forw_).string();
  journal.kept_work_file = fs::absolute(p_old_forw_).string();
  journal_ = journal;
  ZV_RETURN_IF_ERROR(Touch());
  ZV_RETURN_IF_ERROR(WriteDurably(s_.work_dir / std::string(kPostingJournal), EncodeJournal(journal)));
  // From here an interruption is undone: at once when the run fails, at
  // the next start when the process dies.
  marked_ = true;
  ZV_RETURN_IF_ERROR(Touch());
  ZV_RETURN_IF_ERROR(WriteDurably(s_.work_dir / std::string(kPostingMarker), "Y"));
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
    ZV_RETURN_IF_ERROR(Touch());
    ZV_RETURN_IF_ERROR(szfo_->Append());
    ZV_RETURN_IF_ERROR(szfo_->PutRaw(rec));
    ++result_.postings;
  }
  for (const Line* l : lines) {
    if (!l->booked) {
      kept_.push_back(l->recno);
      continue;
    }
    ZV_RETURN_IF_ERROR(Touch());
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
    ZV_RETURN_IF_ERROR(Touch());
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
    ZV_RETURN_IF_ERROR(Touch());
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
      ZV_RETURN_IF_ERROR(Touch());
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
  ZV_RETURN_IF_ERROR(Touch());
  ZV_RETURN_IF_ERROR(szfo_->Sync());
  for (Table* t : {szam_.get(), nagy_.get(), forg_.get(), new_forw_.get()}) {
    ZV_RETURN_IF_ERROR(Touch());
    ZV_RETURN_IF_ERROR(t->Sync());
    ZV_RETURN_IF_ERROR(t->Close());
  }
  ZV_RETURN_IF_ERROR(forw_->Close());
  ZV_RETURN_IF_ERROR(Touch());
  std::error_code ec;
  fs::rename(p_new_forw_, p_forw_, ec);
  if (ec) return IoError("rename " + p_new_forw_.string() + ": " + ec.message());
  // The work file's indexes, "Forgalom indexelése" and "Forgalom indexelése 2".
  {
    xbase::Workspace ws;
    ZV_RETURN_IF_ERROR(ws.Select(1));
    ZV_RETURN_IF_ERROR(ws.Use(p_forw_, "fkforw", {.exclusive = true}));
    const TableSpec* spec = FindTable("fkforw");
    const LayoutContext lc{.year = s_.year, .MGI = s_.MGI, .EGYSES = s_.EGYSES};
    for (const IndexSpec* ix : IndexesFor(*spec, lc)) {
      ZV_RETURN_IF_ERROR(Touch());
      xbase::IndexDef def{.key = std::string(ix->key), .for_condition = std::string(ix->for_text),
                          .tag = Upper(ix->tag), .progress = nullptr, .sync = true};
      ZV_RETURN_IF_ERROR(ws.Current().CreateIndex(FileIn(s_.year_dir, std::string(ix->tag) + ".cdx"), def).status());
    }
    ZV_RETURN_IF_ERROR(ws.CloseAll());
  }
  ZV_RETURN_IF_ERROR(SyncDir(s_.year_dir));
  // Commit: the marker goes; then what only an undo would have needed.
  ZV_RETURN_IF_ERROR(Touch());
  fs::remove(s_.work_dir / std::string(kPostingMarker), ec);
  if (ec) return IoError("konyv.baj: " + ec.message());
  ZV_RETURN_IF_ERROR(SyncDir(s_.work_dir));
  // The run is done; what follows only tidies up (a leftover journal
  // without its marker is deleted by the next look for a dead run).
  committed_ = true;
  if (Touch().ok()) {
    fs::remove(p_old_forw_, ec);
    fs::remove(s_.work_dir / std::string(kPostingJournal), ec);
  }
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
        Say(L("A könyvelés közepette leállt a gép!"));
        return Refuse(L("Töltse vissza a könyvelés elötti adatokat és könyveljen újra!"));
      case Recovery::kRunInProgress:
        return Refuse(RunInProgressMessage());
    }
  }
  {
    Status opened = OpenTables();
    if (opened.code() == Code::kSharing) return Refuse(L("Valaki még benn csücsül!"));
    ZV_RETURN_IF_ERROR(opened);
  }
  ZV_RETURN_IF_ERROR(ReadAccounts());
  ZV_RETURN_IF_ERROR(ReadJournals());
  // 1. Nothing to post.
  if (forw_->RecCount() == 0) {
    Say(L("Nincs könyvelendö forgalmi tétel!"));
    result_.outcome = PostingResult::Outcome::kNothingToPost;
    return result_;
  }
  ZV_RETURN_IF_ERROR(ScanLines());
  if (keys_.empty()) {
    Say(L("Nincs könyvelendö forgalmi tétel!"));
    result_.outcome = PostingResult::Outcome::kNothingToPost;
    return result_;
  }
  // 2. Every line's month in the business year, and its numbers and dates
  // readable.
  const std::string first = keys_.front().Month(), last = keys_.back().Month();
  if (bad_ > 0) {
    SayNamed(bad_messages_, bad_);
    return Refuse(bad_month_ ? L("Rossz a hónap valamelyik tételnél! Nézze meg a böngészésnél!")
                             : L("A hibás tételek javításáig nincs könyvelés!"));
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
    report_.emplace(s_.report, nullptr);
    report_->SH = s_.MGI ? 132 : (s_.DEV ? 122 : 113);
    ZV_ASSIGN_OR_RETURN(print::PrintFile file, print::PrintFile::Create(s_.journal_print));
    report_->out() = std::move(file);
    ZV_RETURN_IF_ERROR(report_->out().Say(0, 0, report_->OpeningControls()));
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
        Say(L("Hibás hónap a ") + std::string(l->BIZSZAM) + L(" bizonylatnál! Nem került könyvelésre!"));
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
    Say(std::to_string(result_.kept_lines) + L(" tétel a forgalomban maradt, nem került könyvelésre."));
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
  } else if (linked_) {
    // Before the marker nothing was changed: only the work file's second
    // name and the journal go.
    std::error_code ec;
    fs::remove(p_old_forw_, ec);
    fs::remove(journal, ec);
    fs::remove(journal.string() + ".tmp", ec);
  }
  if (szfo_) szfo_->Abandon();
  if (!marked_ && !linked_) {
    return Status(failure.code(), L("Hiba a könyvelés előtt, semmi sem változott: ") + failure.message());
  }
  if (undone.ok()) {
    return Status(failure.code(),
                  L("Hiba a könyvelés közben; a könyvelés előtti állapot visszaállt. ") + failure.message());
  }
  return Status(failure.code(), L("Hiba a könyvelés közben, és a visszaállítás sem sikerült: ") + undone.message() +
                                    "; " + failure.message());
}

Result<bool> Poster::Reprint(std::string_view NAPLO, std::string_view HONAP) {
  p_szfo_ = FileIn(s_.year_dir, "fkszfo" + s_.EV + ".dbf");
  p_nagy_ = FileIn(s_.year_dir, "fknagy" + s_.EV + ".dbf");
  ZV_ASSIGN_OR_RETURN(szfo_, Table::Open(p_szfo_, {.read_only = true}));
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
      if (!f.CheckedNum(rec, name).ok()) {
        return BadInput(L("Rossz szám a főkönyvi tételek ") + std::to_string(r) + L(". rekordjában: ") + name + " (" +
                        AllTrim(f.Text(rec, name)) + ")");
      }
    }
    p.TARTOZIK = f.Num(rec, "TARTOZIK");
    p.KOVETEL = f.Num(rec, "KOVETEL");
    p.NAPLAP = static_cast<int>(f.Num(rec, "NAPLAP").ToInt());
    ps.push_back(std::move(p));
  }
  if (ps.empty()) {
    Say(L("Elöbb valamit könyvelnie kell ebben a hónapban !"));
    return false;
  }
  report_.emplace(s_.report, nullptr);
  report_->SH = s_.MGI ? 132 : (s_.DEV ? 122 : 113);
  ZV_ASSIGN_OR_RETURN(print::PrintFile file, print::PrintFile::Create(s_.journal_print));
  report_->out() = std::move(file);
  ZV_RETURN_IF_ERROR(report_->out().Say(0, 0, report_->OpeningControls()));
  ZV_RETURN_IF_ERROR(NAPLOK(ps));
  ZV_RETURN_IF_ERROR(report_->out().Write(report_->ClosingControls() + "\r"));
  ZV_RETURN_IF_ERROR(report_->LAPVEG());
  ZV_RETURN_IF_ERROR(report_->Close());
  return true;
}

}  // namespace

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

void SetPostingWriteHook(std::function<Status(uint64_t)> hook) {
  WriteHook() = std::move(hook);
  g_writes = 0;
}

}  // namespace zv::ledger
