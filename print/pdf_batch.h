// The headless PDF command for scripts and support staff:
//   zarevov --batch pdf FILE.prn [OUT.pdf]
#pragma once

#include <span>
#include <string>
#include <vector>

#include "util/batch.h"

namespace zv::print {

// `args` are the words after "pdf": the print file and, optionally, the PDF
// to write (default: beside the print file, "kivona00.prn" -> "kivona00.pdf").
// Prints the PDF's name on standard output.  Exit status 0 on success, 1
// when the print file cannot be read or the PDF cannot be written (the
// reason on standard error), 2 for wrong arguments (an OUT.pdf that is the
// print file itself included: it would be lost).
int PdfBatchMain(const std::vector<std::string>& args);

// The batch commands of print/: "pdf".
std::span<const BatchCommand> PrintBatchCommands();

}  // namespace zv::print
