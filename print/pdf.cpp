#include "print/pdf.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "print/prn_layout.h"
#include "util/durable_file.h"

namespace zv::print {
namespace {

constexpr double kA4Short = 595.276;  // points
constexpr double kA4Long = 841.890;
// Margins: an eighth of an inch at the sides, so that 80 columns at 10
// characters per inch fit across A4 as they do on a printer; a quarter inch
// at the top and bottom.
constexpr double kMarginX = 9.0;
constexpr double kMarginY = 18.0;
constexpr double kRowPitch = 12.0;    // six rows per inch, as printed

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string Deflate(std::string_view in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    std::abort();  // only on memory exhaustion
  }
  out.resize(size);
  return out;
}

std::string Hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xffff);
  return buf;
}

// Collects numbered objects and writes the file with its cross-reference.
class PdfFile {
 public:
  int Reserve() { objects_.emplace_back(); return static_cast<int>(objects_.size()); }
  void Set(int id, std::string body) { objects_[static_cast<size_t>(id - 1)] = std::move(body); }
  int Add(std::string body) {
    const int id = Reserve();
    Set(id, std::move(body));
    return id;
  }
  int AddStream(std::string_view data, const std::string& extra_dict = "") {
    const std::string z = Deflate(data);
    return Add("<< /Length " + std::to_string(z.size()) + " /Filter /FlateDecode" + extra_dict +
               " >>\nstream\n" + z + "\nendstream");
  }
  std::string Finish(int root, int info) const {
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
      char line[24];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " +
           std::to_string(root) + " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

// A run of characters drawn with one text-showing operator.
struct Run {
  double x = 0;
  double width = 0;
  std::vector<char32_t> chars;
};

std::vector<Run> RunsOf(std::vector<PlacedChar> row) {
  std::stable_sort(row.begin(), row.end(),
                   [](const PlacedChar& a, const PlacedChar& b) { return a.x < b.x - 1e-9; });
  std::vector<Run> runs;
  for (const auto& c : row) {
    if (!runs.empty()) {
      Run& r = runs.back();
      const double end = r.x + r.width * static_cast<double>(r.chars.size());
      const double gap = (c.x - end) / r.width;
      const double k = std::round(gap);
      // Same pitch, and on the grid of the run: blanks fill the gap.
      if (std::abs(c.width - r.width) < 1e-9 && k >= 0 && k <= 300 && std::abs(gap - k) < 1e-6) {
        r.chars.insert(r.chars.end(), static_cast<size_t>(k), U' ');
        r.chars.push_back(c.ch);
        continue;
      }
    }
    runs.push_back({c.x, c.width, {c.ch}});
  }
  return runs;
}

}  // namespace

std::filesystem::path ReportFontPath() {
  if (const char* env = std::getenv("KORVANT_PDF_FONT"); env && *env) return env;
  return kReportFontPath;
}

std::filesystem::path PdfPathFor(const std::filesystem::path& prn) {
  std::string ext = prn.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::filesystem::path pdf = prn;
  if (ext == ".prn") return pdf.replace_extension(".pdf");
  return pdf += ".pdf";
}

std::string PrintFileToPdf(std::string_view prn, const TrueTypeFont& font, PdfLayout* layout_out) {
  const PrnDocument doc = ParsePrintFile(prn);

  // Page geometry for the whole document.
  PdfLayout L;
  const double natural_width = doc.max_width * 72.0;
  L.landscape = natural_width > kA4Short - 2 * kMarginX;
  L.page_width = L.landscape ? kA4Long : kA4Short;
  L.page_height = L.landscape ? kA4Short : kA4Long;
  const double usable_w = L.page_width - 2 * kMarginX;
  const double usable_h = L.page_height - 2 * kMarginY;
  const double sx = natural_width > usable_w ? usable_w / natural_width : 1.0;
  const int rows = std::max(doc.max_rows, 1);
  L.line_pitch = std::min(kRowPitch, usable_h / rows);
  const double upem = font.units_per_em();
  const double adv_em = font.AdvanceOf(font.GlyphOf(U'M')) / upem;
  // The font size of 10 characters per inch; other pitches narrow the
  // letters (as a matrix printer's condensed print does) rather than shorten them.
  L.font_size = std::min(L.line_pitch, 7.2 * sx / (adv_em > 0 ? adv_em : 0.6));
  const double baseline = L.line_pitch * font.ascent() / double(font.ascent() - font.descent());
  L.pages = static_cast<int>(doc.pages.size());

  PdfFile pdf;
  const int catalog = pdf.Reserve();
  const int pages_id = pdf.Reserve();
  const int type0 = pdf.Reserve();
  const int info = pdf.Add("<< /Producer (Zarevov) >>");

  std::map<uint16_t, char32_t> used;  // glyph -> character, for the text layer
  std::vector<int> page_ids;
  for (const PrnPage& page : doc.pages) {
    std::string content = "BT\n/F1 " + Num(L.font_size) + " Tf\n";
    double tz = 100.0;
    for (size_t r = 0; r < page.rows.size(); ++r) {
      std::vector<Run> runs = RunsOf(page.rows[r]);
      if (runs.empty()) continue;
      const double y = L.page_height - kMarginY - static_cast<double>(r) * L.line_pitch - baseline;
      // Each row is one marked span whose actual text is the row as
      // printed, blanks included, so that text extraction gives back the
      // columns exactly instead of guessing them from the glyph positions.
      std::string actual = "FEFF";
      double end = 0;
      for (const Run& run : runs) {
        const long gap = std::lround((run.x - end) / run.width);
        for (long i = 0; i < gap; ++i) actual += "0020";
        for (char32_t ch : run.chars) actual += Hex4(static_cast<unsigned>(ch));
        end = run.x + run.width * static_cast<double>(run.chars.size());
      }
      content += "/Span << /ActualText <" + actual + "> >> BDC\n";
      // The span starts at the left margin (a blank there), so that every
      // row's text begins in the same column.
      if (runs.front().x > 1e-9) {
        content += "1 0 0 1 " + Num(kMarginX) + " " + Num(y) + " Tm\n<" +
                   Hex4(font.GlyphOf(U' ')) + "> Tj\n";
      }
      for (const Run& run : runs) {
        const double char_w = run.width * 72.0 * sx;
        const double want_tz = 100.0 * char_w / (L.font_size * adv_em);
        if (std::abs(want_tz - tz) > 1e-4) {
          tz = want_tz;
          content += Num(tz) + " Tz\n";
        }
        content += "1 0 0 1 " + Num(kMarginX + run.x * 72.0 * sx) + " " + Num(y) + " Tm\n<";
        for (char32_t ch : run.chars) {
          const uint16_t g = font.GlyphOf(ch);
          used.emplace(g, ch);
          content += Hex4(g);
        }
        content += "> Tj\n";
      }
      content += "EMC\n";
    }
    content += "ET\n";
    const int stream = pdf.AddStream(content);
    page_ids.push_back(pdf.Add("<< /Type /Page /Parent " + std::to_string(pages_id) +
                               " 0 R /MediaBox [0 0 " + Num(L.page_width) + " " +
                               Num(L.page_height) + "] /Resources << /Font << /F1 " +
                               std::to_string(type0) + " 0 R >> >> /Contents " +
                               std::to_string(stream) + " 0 R >>"));
  }

  // The font: a CID-keyed TrueType font addressed by glyph number, embedded
  // with the outlines of the glyphs used, with a character map back to Unicode for text
  // extraction and search.
  // A subset font is named with a tag of six capitals drawn from its glyph
  // set, so that different subsets of one font never share a name.
  uint32_t hash = 2166136261u;
  for (const auto& [g, ch] : used) hash = (hash ^ g) * 16777619u;
  std::string name;
  for (int i = 0; i < 6; ++i, hash /= 26) name.push_back(static_cast<char>('A' + hash % 26));
  name += "+" + font.postscript_name();
  std::set<uint16_t> glyphs;
  for (const auto& [g, ch] : used) glyphs.insert(g);
  glyphs.insert(font.GlyphOf(U' '));
  const std::string font_file = font.Subset(glyphs);
  const int file = pdf.AddStream(font_file, " /Length1 " + std::to_string(font_file.size()));
  const auto units = [&](int v) { return Num(v * 1000.0 / upem); };
  const int flags = 32 | (font.fixed_pitch() ? 1 : 0);
  const int descriptor = pdf.Add(
      "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
      " /FontBBox [" + units(font.x_min()) + " " + units(font.y_min()) + " " +
      units(font.x_max()) + " " + units(font.y_max()) + "] /ItalicAngle " +
      Num(font.italic_angle()) + " /Ascent " + units(font.ascent()) + " /Descent " +
      units(font.descent()) + " /CapHeight " + units(font.cap_height()) +
      " /StemV 80 /FontFile2 " + std::to_string(file) + " 0 R >>");
  std::string widths = "[";
  for (const auto& [g, ch] : used) {
    widths += " " + std::to_string(g) + " [" + units(font.AdvanceOf(g)) + "]";
  }
  widths += " ]";
  const int cid_font = pdf.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
      " /FontDescriptor " + std::to_string(descriptor) + " 0 R /DW " +
      units(font.AdvanceOf(font.GlyphOf(U' '))) + " /W " + widths +
      " /CIDToGIDMap /Identity >>");
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint16_t, char32_t>> pairs;
  for (const auto& [g, ch] : used) {
    if (g != 0) pairs.emplace_back(g, ch);
  }
  for (size_t i = 0; i < pairs.size(); i += 100) {
    const size_t n = std::min<size_t>(100, pairs.size() - i);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      cmap += "<" + Hex4(pairs[k].first) + "> <" + Hex4(static_cast<unsigned>(pairs[k].second)) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  const int to_unicode = pdf.AddStream(cmap);
  pdf.Set(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                     " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid_font) +
                     " 0 R] /ToUnicode " + std::to_string(to_unicode) + " 0 R >>");

  std::string kids;
  for (int id : page_ids) kids += std::to_string(id) + " 0 R ";
  pdf.Set(pages_id, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                        std::to_string(page_ids.size()) + " >>");
  pdf.Set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages_id) + " 0 R >>");
  if (layout_out) *layout_out = L;
  return pdf.Finish(catalog, info);
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    return NotFound(path.string() + ": no such print file");
  }
  if (std::filesystem::is_directory(path, ec)) {
    return IoError(path.string() + ": is a directory, not a print file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return IoError(path.string() + ": cannot read the print file: " + std::strerror(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return IoError(path.string() + ": error reading the print file");
  return ss.str();
}

Status ConvertPrintFile(const std::filesystem::path& prn, const std::filesystem::path& pdf,
                        const std::filesystem::path& font_path) {
  ZV_ASSIGN_OR_RETURN(const std::string bytes, ReadWholeFile(prn));
  ZV_ASSIGN_OR_RETURN(const TrueTypeFont font, TrueTypeFont::Load(font_path));
  const std::string out = PrintFileToPdf(bytes, font);

  // The old PDF or the new, never half of one; what an earlier conversion
  // of this print file left beside it goes.
  ZV_RETURN_IF_ERROR(RemoveStrays(pdf));
  bool created = false;
  Status s = ReplaceFile(pdf, [&](const std::filesystem::path& beside) -> Status {
    ZV_ASSIGN_OR_RETURN(OsFile file, OsFile::Create(beside));
    created = true;
    ZV_RETURN_IF_ERROR(file.WriteAt(0, out));
    return file.Close();
  });
  if (s.ok()) return s;
  return IoError(pdf.string() + (created ? ": cannot write the PDF: " : ": cannot create the PDF: ") + s.message());
}

}  // namespace zv::print
