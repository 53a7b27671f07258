// Any file can be handed to the PDF conversion: the print-file reader and
// the PDF writer must survive every byte sequence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "print/pdf.h"
#include "print/prn_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto font = zv::print::TrueTypeFont::Load(zv::print::ReportFontPath());
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zv::print::PrnDocument doc = zv::print::ParsePrintFile(bytes);
  for (const auto& page : doc.pages) (void)zv::print::PageText(page, 10);
  if (font.ok() && size < 20000) (void)zv::print::PrintFileToPdf(bytes, *font);
  return 0;
}
