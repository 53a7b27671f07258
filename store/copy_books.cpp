#include "store/copy_books.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/startup.h"
#include "app/year_operations.h"
#include "store/backup.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/durable_file.h"
#include "util/text.h"
#include "xbase/table.h"

namespace zv::store {
namespace {

namespace fs = std::filesystem;
using app::Run;

bool IsFloppy(char drive) {
  const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  return d == 'A' || d == 'B';
}

// The name of a directory entry as the program sees it (code page 852).
std::string ProgramName(const fs::path& p) { return Utf8ToCp852BestEffort(p.filename().string()); }

bool EndsWithDbf(std::string_view name) { return name.size() > 4 && Lower(std::string(name.substr(name.size() - 4))) == ".dbf"; }

// A file the copy-out wrote, as its marker records it.
struct Written {
  std::string name;  // the host file name in the target folder
  uintmax_t size = 0;
  uint64_t sum = 0;  // FNV-1a over the bytes
};

std::optional<uint64_t> Checksum(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  uint64_t h = 1469598103934665603ull;
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
  }
  if (in.bad()) return std::nullopt;
  return h;
}

// The marker: "Y" and a carriage return, then one line per file written,
// name, size and checksum separated by tabs, each line ended by a
// carriage return.
std::string MarkerText(const std::vector<Written>& files) {
  std::string out = "Y\r";
  for (const Written& w : files) {
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(w.sum));
    out += w.name + "\t" + std::to_string(w.size) + "\t" + sum + "\r";
  }
  return out;
}

std::vector<Written> MarkerFiles(const fs::path& marker) {
  std::vector<Written> out;
  std::ifstream in(marker, std::ios::binary);
  std::string line;
  while (std::getline(in, line, '\r')) {
    if (!line.empty() && line.front() == '\n') line.erase(0, 1);
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    Written w;
    w.name = line.substr(0, a);
    char* end = nullptr;
    const std::string size = line.substr(a + 1, b - a - 1), sum = line.substr(b + 1);
    w.size = std::strtoull(size.c_str(), &end, 10);
    if (size.empty() || *end != '\0') continue;
    w.sum = std::strtoull(sum.c_str(), &end, 16);
    if (sum.size() != 16 || *end != '\0') continue;
    // Only a plain name of the marker's own folder.
    if (w.name.empty() || w.name == "." || w.name == ".." || w.name.find('/') != std::string::npos ||
        w.name.find('\\') != std::string::npos) {
      continue;
    }
    out.push_back(std::move(w));
  }
  return out;
}

// A file of the previous copy-out, when it is still what was written.
bool StillAsWritten(const fs::path& dir, const Written& w) {
  std::error_code ec;
  const fs::path p = dir / w.name;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  if (fs::file_size(p, ec) != w.size || ec) return false;
  const std::optional<uint64_t> sum = Checksum(p);
  return sum && *sum == w.sum;
}

// A free name for the safety copy of `place`: its stem with ".001" to
// ".999" (no other file of the folder has it, in any case).
std::optional<fs::path> SafetyCopyName(const fs::path& place) {
  const std::string stem = place.stem().string();
  std::error_code ec;
  for (int n = 1; n <= 999; ++n) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    const fs::path candidate = MatchCaseInsensitive(place.parent_path(), stem + ext);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return place.parent_path() / (stem + ext);
  }
  return std::nullopt;
}

// The figures a copied-in table starts without.
std::vector<std::string_view> FiguresOf(Books books) {
  if (books != Books::kFKSZAM) return {"ELOZOEV", "MODOSIT", "TARGYEV", "ZAREGYEN"};
  return {"NYTART", "NYKOV",  "HAVITART", "HAVIKOV", "HALMTART",  "HALMKOV",  "TERVTART",
          "TERVKOV", "HETART", "HEKOV",    "DNYTART", "DNYKOV",    "DHALMTART", "DHALMKOV"};
}

Status ClearFigures(const fs::path& table, Books books) {
  ZV_ASSIGN_OR_RETURN(auto t, xbase::Table::Open(table, {.exclusive = true}));
  std::vector<int> zero;
  for (std::string_view f : FiguresOf(books)) {
    const int i = t->FieldIndex(f);
    if (i >= 0) zero.push_back(i);
  }
  const int tsorsz = books == Books::kFKSZAM ? t->FieldIndex("TSORSZ") : -1;
  const uint32_t n = t->RecCount();
  for (uint32_t r = 1; r <= n; ++r) {
    ZV_RETURN_IF_ERROR(t->Go(r));
    for (int i : zero) ZV_RETURN_IF_ERROR(t->Put(i, xbase::Value::Int(0)));
    if (tsorsz >= 0) ZV_RETURN_IF_ERROR(t->Put(tsorsz, xbase::Value(std::string())));
  }
  ZV_RETURN_IF_ERROR(t->Sync());
  return t->Close();
}

// The bottom rows above the message row listing `names` in columns of 16.
void ShowNames(const ScreenSettings& s, const std::vector<std::string>& names, int first_row) {
  Screen& scr = Console::Get().screen();
  const Attr attr = StdAttr(s.SZINK);
  const int per_row = std::max(1, (s.MXO + 1) / 16);
  int row = first_row, col = 0;
  for (const std::string& name : names) {
    if (row >= s.MXS - 1) break;
    scr.Put(row, col * 16, name, attr);
    if (++col == per_row) {
      col = 0;
      ++row;
    }
  }
}

void ClearRows(const ScreenSettings& s, int from, int to) {
  Console::Get().screen().Fill({from, 0, to, s.MXO}, ' ', StdAttr(s.SZINK));
}

// The message for a refused drive or folder.
std::string RefusedMessage(const Status& s) {
  if (s.code() == Code::kNotFound) return Hu("Nincs ilyen meghajtó!");
  return s.message();
}

}  // namespace

std::string_view BooksStem(Books books) {
  switch (books) {
    case Books::kFKSZAM: return "fkszam";
    case Books::kMERL: return "merl";
    case Books::kERKI: return "erki";
  }
  return "";
}

Result<fs::path> CopyDirectory(const PathMapper& paths, std::string_view drive, std::string_view folder) {
  if (!DriveAccepted(drive)) return BadInput(Hu("A meghajtó egy betű!"));
  if (!FolderAccepted(drive, folder)) return BadInput(Hu("Ilyen könyvtárnevet nem fogadok el!"));
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  if (!paths.HasDrive(letter)) return NotFound(std::string(1, letter) + ":");
  std::string trimmed = AllTrim(folder);
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  ZV_ASSIGN_OR_RETURN(fs::path dir, paths.Map(DRVSUB(std::string(1, letter), trimmed)));
  // A link on the way may point anywhere: the folder must stay inside the
  // drive's directory.
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(paths.DriveRoot(letter), ec);
  const fs::path real = fs::weakly_canonical(dir, ec);
  if (ec) return BadInput(Hu("Ilyen könyvtárnevet nem fogadok el!"));
  const auto mismatch = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (mismatch.first != root.end() && !(mismatch.first->empty() && std::next(mismatch.first) == root.end())) {
    return BadInput(Hu("A könyvtár kivezet a meghajtóról!"));
  }
  return dir;
}

std::vector<std::string> BooksFiles(const fs::path& dir, Books books) {
  std::vector<std::string> out;
  const std::string stem(BooksStem(books));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = ProgramName(e.path());
    if (StartsWith(Lower(name), stem) && EndsWithDbf(name)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string CopyInTarget(std::string_view entered, std::string_view EV) {
  std::string name = AllTrim(entered);
  if (EndsWithDbf(name)) name.resize(name.size() - 4);
  if (name.size() < 2 || !PathMapper::IsPlainName(name) || name.find('.') != std::string::npos) return {};
  return name.substr(0, name.size() - 2) + std::string(EV) + ".dbf";
}

Result<std::string> CopyBooksIn(const fs::path& source, const fs::path& year_dir, const std::string& target_name,
                                Books books) {
  const fs::path place = MatchCaseInsensitive(year_dir, target_name);
  // The year is the operation's alone: what an interrupted copy-in left
  // beside its files goes first.
  ZV_RETURN_IF_ERROR(RemoveStraysIn(year_dir));
  const fs::path beside = BesideName(place);
  std::optional<fs::path> safety;
  auto fail = [&](Status s) -> Result<std::string> {
    RemovePath(beside).IgnoreError();
    if (safety) RemovePath(*safety).IgnoreError();
    return s;
  };
  // The new table is made and flushed beside its place.
  if (Status s = CopyFileFlushed(source, beside); !s.ok()) return fail(s);
  if (Status s = ClearFigures(beside, books); !s.ok()) return fail(s);
  // The table replaced stays, under a name of its own (written beside that
  // name too, so that a crash never leaves half a copy under it), on the
  // disk before the new one takes its place.
  std::error_code ec;
  if (fs::exists(place, ec)) {
    const std::optional<fs::path> name = SafetyCopyName(place);
    if (!name) return fail(IoError(Hu("Nincs szabad név a régi tábla másolatának: ") + place.string()));
    const fs::path copy = BesideName(*name);
    Status s = CopyFileFlushed(place, copy);
    if (s.ok()) s = RenamePath(copy, *name);
    if (!s.ok()) {
      RemovePath(copy).IgnoreError();
      return fail(s);
    }
    safety = name;
  }
  if (Status s = RenamePath(beside, place); !s.ok()) return fail(s);
  // The new table is in place (and the safety copy stays) even when the
  // directory cannot be flushed.
  ZV_RETURN_IF_ERROR(SyncDirectory(year_dir));
  return safety ? ProgramName(*safety) : std::string();
}

Result<std::vector<std::string>> CopyBooksOut(const fs::path& year_dir, const fs::path& target_dir, Books books,
                                              std::string_view EV, std::string_view marker) {
  std::vector<std::string> names;
  if (books == Books::kFKSZAM) {
    const fs::path chart = MatchCaseInsensitive(year_dir, "fkszam" + std::string(EV) + ".dbf");
    std::error_code ec;
    if (fs::exists(chart, ec)) names.push_back(ProgramName(chart));
  } else {
    names = BooksFiles(year_dir, books);
  }
  // What was written is recorded even when a later file fails, so that the
  // next check of the floppy can take it away again.
  std::vector<Written> written;
  Status copied = Status::Ok();
  for (const std::string& name : names) {
    const fs::path to = target_dir / Cp852ToUtf8(name);
    copied = CopyFileFlushed(MatchCaseInsensitive(year_dir, Cp852ToUtf8(name)), to);
    if (!copied.ok()) break;
    std::error_code ec;
    const uintmax_t size = fs::file_size(to, ec);
    const std::optional<uint64_t> sum = Checksum(to);
    if (!ec && sum) written.push_back({to.filename().string(), size, *sum});
  }
  if (!marker.empty()) {
    Status s = WriteFileDurably(target_dir / Cp852ToUtf8(marker), MarkerText(written));
    if (copied.ok()) copied = s;
  }
  if (!copied.ok()) return copied;
  return names;
}

bool LEMEZELL(const fs::path& dir, char drive, std::string_view marker, bool empty_floppy,
              const std::function<void(const std::string&)>& say) {
  const fs::path marker_path = dir / Cp852ToUtf8(marker);
  // What the previous copy-out wrote, read before the marker is written.
  const bool empty = IsFloppy(drive) && empty_floppy;
  const std::vector<Written> previous = empty ? MarkerFiles(marker_path) : std::vector<Written>();
  auto write_marker = [&] { return WriteFileDurably(marker_path, "Y\r").ok(); };
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (write_marker()) {
      for (const Written& w : previous) {
        if (w.name == marker_path.filename().string() || !StillAsWritten(dir, w)) continue;
        RemovePath(dir / w.name).IgnoreError();
      }
      return true;
    }
    say(Hu("Valami gond van a lemezzel!   ") + std::to_string(attempt));
  }
  say(Hu("A meghajtó nem kész! Majd kezdje újra!"));
  return false;
}

bool MEGHAJTO(Run& run, std::string& DRV, std::string& SUBDIR) {
  const ScreenSettings& s = run.screen;
  Screen& scr = Console::Get().screen();
  const Attr label = StdAttr(s.SZINK);
  ClearRows(s, s.MXS, s.MXS);
  scr.Put(s.MXS, 70, "\\ - Alt 92", label);
  scr.Put(s.MXS, 0, Hu("Meghajtó:"), label);
  scr.Put(s.MXS, 15, Hu("Könyvtár:"), label);
  DRV = PadRight(Left(DRV, 1), 1);
  SUBDIR = PadRight(SUBDIR, 42);
  Form form(s.SZING, "MEGHAJTO");
  form.Text(s.MXS, 10, "DRV", &DRV, "!").Valid([](Form&, FormField& f) {
    const std::string d = AllTrim(*f.text());
    return d.size() == 1 && std::isalpha(static_cast<unsigned char>(d[0]));
  });
  form.Text(s.MXS, 25, "SUBDIR", &SUBDIR)
      .When([&DRV](Form&, FormField&) { return !IsFloppy(DRV[0]); })
      .Valid([&DRV](Form&, FormField& f) { return !IsFloppy(DRV[0]) || AllTrim(*f.text()).empty(); });
  if (form.Read().how == FormExit::kEsc) return false;
  if (IsFloppy(DRV[0])) {
    SUBDIR = std::string(42, ' ');
    ALU(s, Hu("Helyezze be a megfelelö floppy lemezt!"));
  }
  return true;
}

void RegisterCopyOperations(app::Operations& ops) {
  // Whatever happens, the year is verified, converted and indexed again
  // afterwards, so a copied-in table is ready at once.
  app::RegisterYearOperations(ops, {{
      .id = "FKMASOL",
      .rebuild_after = true,
      .karban_network = "TFF",
      .work = [](Run& run, app::Operations&, std::string_view) {
        const ScreenSettings& s = run.screen;
        int MFEL = 1;
        ALKERD(s, 0, "",
               {Hu("Fk.szám BE"), Hu("Mérleg BE"), "Eredm.k BE", Hu("Fk.szám KI"), Hu("Mérleg KI"), "Eredm.k KI"},
               MFEL);
        if (MFEL < 1 || MFEL > 6) return app::WorkResult{};
        const Books books = static_cast<Books>((MFEL - 1) % 3);
        const bool in = MFEL <= 3;
        Result<fs::path> year_dir = run.paths.Map(run.HKOZ.empty() ? std::string(".") : run.HKOZ);
        if (!year_dir.ok()) {
          ALU(s, year_dir.status().message());
          return app::WorkResult{};
        }
        Screen& scr = Console::Get().screen();
        if (in) {
          std::string DRV(1, run.paths.current_drive());
          std::string SUBDIR = "\\korvant\\rezuzur\\";
          if (!MEGHAJTO(run, DRV, SUBDIR)) return app::WorkResult{};
          Result<fs::path> from = CopyDirectory(run.paths, DRV, SUBDIR);
          if (!from.ok()) {
            ALU(s, RefusedMessage(from.status()));
            return app::WorkResult{};
          }
          const std::vector<std::string> names = BooksFiles(*from, books);
          if (names.empty()) {
            ALU(s, Hu("Itt nincs használható file!"));
            return app::WorkResult{};
          }
          ClearRows(s, 1, s.MXS - 1);
          ShowNames(s, names, 1);
          ClearRows(s, s.MXS, s.MXS);
          scr.Put(s.MXS, 0, Hu("Másolandó file:         .dbf"), StdAttr(s.SZINK));
          // The stem and blanks for the year digits and the table type.
          std::string name = PadRight(std::string(BooksStem(books)), books == Books::kMERL ? 7 : 8);
          Form ask(s.SZING, "FKMASOL");
          ask.Text(s.MXS, 16, "MFILE", &name);
          if (ask.Read().how == FormExit::kEsc) return app::WorkResult{};
          const std::string target = CopyInTarget(name, run.EV);
          const fs::path source = MatchCaseInsensitive(*from, Cp852ToUtf8(AllTrim(name) + ".dbf"));
          std::error_code ec;
          if (target.empty() || !fs::is_regular_file(source, ec)) {
            ALU(s, Hu("Nincs ilyen file!"));
            return app::WorkResult{};
          }
          // The chart of accounts in use is replaced only after a yes.
          if (books == Books::kFKSZAM && fs::exists(MatchCaseInsensitive(*year_dir, Cp852ToUtf8(target)), ec)) {
            int MFEL_IR = 2;
            INEM(s, Hu("Felülírja a számlatükröt"), MFEL_IR);
            if (MFEL_IR != 1) return app::WorkResult{};
          }
          run.ws->CloseAll().IgnoreError();
          Result<std::string> copied = CopyBooksIn(source, *year_dir, Cp852ToUtf8(target), books);
          if (!copied.ok()) {
            ALU(s, copied.status().message());
          } else {
            ALU(s, copied->empty() ? std::string("OK") : "OK  " + Hu("A régi tábla másolata: ") + *copied);
          }
          return app::WorkResult{};
        }
        ClearRows(s, s.MXS - 2, s.MXS - 1);
        std::error_code ec;
        scr.Put(s.MXS - 2, 0, Hu("Aktuális könyvtár: ") + Utf8ToCp852BestEffort(fs::current_path(ec).string()),
                StdAttr(s.SZINK));
        std::string DRV = "A";
        std::string SUBDIR;
        if (!MEGHAJTO(run, DRV, SUBDIR)) return app::WorkResult{};
        Result<fs::path> to = CopyDirectory(run.paths, DRV, SUBDIR);
        if (!to.ok()) {
          ALU(s, RefusedMessage(to.status()));
          return app::WorkResult{};
        }
        auto say = [&](const std::string& text) { ALU(s, text); };
        if (!LEMEZELL(*to, DRV[0], "fkm", /*empty_floppy=*/true, say)) return app::WorkResult{};
        run.ws->CloseAll().IgnoreError();
        Result<std::vector<std::string>> copied = CopyBooksOut(*year_dir, *to, books, run.EV, "fkm");
        if (!copied.ok()) {
          ALU(s, copied.status().message());
          return app::WorkResult{};
        }
        // What the target holds now, as a bare listing.
        std::vector<std::string> shown;
        for (const std::string& n : BooksFiles(*to, books)) {
          if (std::find_if(copied->begin(), copied->end(), [&](const std::string& c) { return Lower(c) == Lower(n); }) !=
              copied->end()) {
            shown.push_back(n);
          }
        }
        ClearRows(s, 1, s.MXS - 1);
        ShowNames(s, shown, 1);
        ALU(s, Hu("Ha látszik a tartalomjegyzékben, akkor sikerült."));
        return app::WorkResult{};
      },
  }});
}

}  // namespace zv::store
