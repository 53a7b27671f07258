// Our own conversion of a print file into a PDF, in place of the Windows
// printing program: one PDF page per printed page (pages end at the form
// feeds), each character where the printer would have put it, at the pitch
// the file's control strings select, in an embedded monospaced font that has
// every code page 852 character (box rules included).  A4, portrait when the
// widest line fits across it, else landscape; a page too wide or too long
// for the sheet is scaled down to fit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "print/truetype.h"
#include "util/status.h"

namespace zv::print {

// The font reports are drawn in, from Debian's fonts-dejavu-core.
inline constexpr const char* kReportFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The font path in force: $KORVANT_PDF_FONT when set, else kReportFontPath.
std::filesystem::path ReportFontPath();

// The PDF of a print file: "kivona00.prn" gives "kivona00.pdf" beside it.
// A name without the ".prn" extension gets ".pdf" appended.
std::filesystem::path PdfPathFor(const std::filesystem::path& prn);

struct PdfLayout {
  bool landscape = false;
  double page_width = 0;   // points
  double page_height = 0;
  double line_pitch = 0;   // points between rows
  double font_size = 0;    // points
  int pages = 0;
};

// The PDF file bytes of print-file bytes.  `layout`, when given, receives
// the page geometry chosen.
std::string PrintFileToPdf(std::string_view prn, const TrueTypeFont& font,
                           PdfLayout* layout = nullptr);

// Reads `prn`, writes `pdf` (beside it, through a temporary name and a
// rename, so a failure never leaves half a PDF).  A missing or unreadable
// print file fails with its name and the reason.
Status ConvertPrintFile(const std::filesystem::path& prn, const std::filesystem::path& pdf,
                        const std::filesystem::path& font_path = ReportFontPath());

// Reads a whole file; kNotFound when it does not exist, kIo when it cannot
// be read (a directory, no permission).
Result<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace zv::print
