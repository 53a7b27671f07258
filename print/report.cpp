#include "print/report.h"

#include <cstdio>

#include "util/cp852.h"
#include "util/text.h"
#include "util/path_mapper.h"

namespace zv::print {
namespace {

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// STR(n, width): right-aligned, asterisks when it does not fit.
std::string Str(int n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

}  // namespace

SavedLists::SavedLists() {
  static constexpr const char* kRows[][2] = {
      {"SZTUKO", "Főkönyvi szám lista"},
      {"NAPILI", "Forgalom lista"},
      {"NAPLOK", "Könyvelési napló"},
      {"KIVONA", "Kivonat"},
      {"KIVOSS", "Kivonat összesítő"},
      {"AFALIS", "Áfa lista"},
      {"KTGNRE", "Költségszámlákra gyűjtés"},
      {"SZLAFO", "Főkönyvi számlák forgalma"},
      {"MERLAL", "Mérleg algoritmus"},
      {"ERKIAL", "Eredménykim. algoritmus"},
      {"EREDMK", "Eredménykimutatás"},
      {"MERLEG", "Mérleg"},
      {"PARATL", "Kigyenlítetlen tételek"},
      {"TERVTE", "Terv - tény elemzés"},
      {"NAPFOG", "Naplóforgalmi gyűjtö"},
      {"GYUKRE", "Gyűjtökódra gyűjtés"},
      {"NYITOL", "Nyitó adatok"},
      {"SZLALA", "Számlalap"},
      {"PJELEN", "Pénztárjelentés"},
      {"PBIZNY", "Pénztár bizonylatok"},
      {"KBIZNY", "Könyvelési bizonylat"},
      {"GYUJTO", "Gyűjtökód törzs"},
      {"AFABEV", "Áfa bevallás lista"},
  };
  for (const auto& r : kRows) rows_.push_back({r[0], Cp852Literal(r[1]), ""});
}

const SavedList* SavedLists::Find(std::string_view file_name) const {
  const std::string prefix = UpperAscii(file_name.substr(0, 6));
  for (const auto& r : rows_) {
    if (r.prefix == prefix) return &r;
  }
  return nullptr;
}

void SavedLists::Mark(std::string_view file_name, int SH) {
  const std::string prefix = UpperAscii(file_name.substr(0, 6));
  for (auto& r : rows_) {
    if (r.prefix == prefix) r.mark = SH >= 100 ? "K" : "";
  }
}

std::filesystem::path PrintFilePath(const std::filesystem::path& directory,
                                    std::string_view name) {
  return MatchCaseInsensitive(directory, LowerAscii(name) + ".prn");
}

ReportRun::ReportRun(const ReportSettings& settings, SavedLists* stnames)
    : settings_(settings), stnames_(stnames) {}

Status ReportRun::FPRINT(std::string_view name) { return OpenPrintFile(PrintFilePath(settings_.directory, name)); }

Status ReportRun::OpenPrintFile(const std::filesystem::path& file) {
  if (stnames_) stnames_->Mark(file.filename().string(), SH);
  ZV_ASSIGN_OR_RETURN(out_, PrintFile::Create(file));
  return Status::Ok();
}

Status ReportRun::FEJ0(std::string_view title) {
  ++LAP;
  static const std::string kFokonyv = Cp852Literal("FŐKÖNYV   ");
  static const std::string kLapszam = Cp852Literal("Lapszám ");
  ZV_RETURN_IF_ERROR(out_.WriteAt(1, 0, kFokonyv + settings_.CN));
  ZV_RETURN_IF_ERROR(out_.WriteAt(1, SH - 13, kLapszam + Str(LAP, 4)));
  ZV_RETURN_IF_ERROR(out_.WriteAt(out_.row() + 1, SH - 11, settings_.KDATE.ToDisplay()));
  const int title_col = (SH - static_cast<int>(title.size())) / 2;
  return out_.WriteAt(out_.row() + 1, title_col, title);
}

std::string ReportRun::VONAL() const {
  return std::string(static_cast<size_t>(SH > 0 ? SH : 0), kRule);
}

std::string ReportRun::OpeningControls() const {
  const PrinterSettings& p = settings_.printer;
  if (SH > 96) return p.ELITKI + p.CONDENSBE + p.DUPLEXBE;
  if (SH > 80) return p.ELITBE + p.DUPLEXBE;
  return p.ELITKI + p.DUPLEXBE;
}

std::string ReportRun::ClosingControls() const {
  const PrinterSettings& p = settings_.printer;
  if (SH > 96) return p.CONDENSKI;
  if (SH > 80) return p.ELITKI;
  return "";
}

Status ReportRun::LAPVEG() { return out_.Eject(); }

}  // namespace zv::print
