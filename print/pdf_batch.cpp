#include "print/pdf_batch.h"

#include <cstdio>

#include "print/pdf.h"

namespace zv::print {

int PdfBatchMain(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2 || args[0].empty() || (args.size() == 2 && args[1].empty())) {
    std::fprintf(stderr, "usage: zarevov --batch pdf FILE.prn [OUT.pdf]\n");
    return kBatchRefused;
  }
  const std::filesystem::path prn = args[0];
  const std::filesystem::path pdf = args.size() == 2 ? std::filesystem::path(args[1]) : PdfPathFor(prn);
  std::error_code ec;
  if (std::filesystem::equivalent(prn, pdf, ec)) {
    std::fprintf(stderr, "zarevov: %s: the PDF would replace the print file\n", pdf.c_str());
    return kBatchRefused;
  }
  const Status s = ConvertPrintFile(prn, pdf);
  if (!s.ok()) {
    std::fprintf(stderr, "zarevov: %s\n", s.message().c_str());
    return kBatchFailed;
  }
  std::printf("%s\n", pdf.c_str());
  return kBatchDone;
}

std::span<const BatchCommand> PrintBatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"pdf", "FILE.prn [OUT.pdf]", "a print file as a PDF (beside it unless OUT.pdf is named)", PdfBatchMain},
  };
  return kCommands;
}

}  // namespace zv::print
