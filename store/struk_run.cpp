// The layout check of a table open in a work area (STRUK), around the
// conversion itself (store/struk.h).

#include <filesystem>
#include <string>

#include "app/run.h"
#include "app/waits.h"
#include "store/struk.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/path_mapper.h"
#include "util/text.h"

namespace zv::store {

namespace fs = std::filesystem;
using app::Run;

Status STRUK(Run& run, std::string_view file, std::string_view directory, std::string_view alias_given,
             bool* UJINDEX, xbase::Waiter* waiter) {
  *UJINDEX = false;
  // A copy: the caller's text may be the area's own alias, which closing
  // the area below takes away.
  const std::string alias(alias_given);
  xbase::WorkArea* area = run.ws->Find(alias);
  if (area == nullptr || area->table() == nullptr) return NotFound(std::string(alias) + ": not open");
  const int year = run.MUEV.empty() ? 0 : std::stoi(run.MUEV);
  Result<std::vector<xbase::FieldDef>> expected =
      ExpectedLayout(file, LayoutContext{year, run.company.MGI, run.company.EGYSES});
  if (expected.status().code() == Code::kNotFound) return Status::Ok();  // not a checked table
  ZV_RETURN_IF_ERROR(expected.status());
  if (SameLayout(area->table()->fields(), *expected)) return Status::Ok();

  StatusRow(run.screen, Hu("Türelem   ") + std::string(file) + Hu(" szerkezetváltás ...     "));
  const int number = area->number();
  fs::path host = area->table()->path();
  std::string path = std::string(directory) + std::string(file) + ".dbf";
  if (StartsWith(Upper(file), "FOKCEG")) {
    // The company register lives in the program directory, always.
    path = run.CKOZOS + "FOKCEG.dbf";
    Result<fs::path> mapped = run.paths.Map(path);
    if (mapped.ok()) host = MatchCaseInsensitive(mapped->parent_path(), mapped->filename().string());
  }
  const int selected = run.ws->selected();
  ZV_RETURN_IF_ERROR(run.ws->CloseArea(number));
  xbase::Waiter& wait = app::InteractiveWaiterOf(waiter);
  ConvertOptions options;
  options.attempts = 5;
  options.waiter = &wait;
  Result<uint32_t> converted = ConvertTable(host, *expected, options);
  if (!converted.ok()) {
    StatusRow(run.screen, "");
    if (converted.status().code() == Code::kSharing) return SharingViolation(run.MATATJA + path);
    return converted.status().WithContext(path);
  }
  ZV_RETURN_IF_ERROR(run.ws->Select(number));
  Result<bool> reopened = xbase::NETUSE(*run.ws, host, alias, /*shared=*/false, 5, wait);
  if (!reopened.ok()) return reopened.status().WithContext(path);
  if (!*reopened) return SharingViolation(run.MATATJA + path);
  if (selected != number) ZV_RETURN_IF_ERROR(run.ws->Select(selected));
  *UJINDEX = true;
  StatusRow(run.screen, "");
  return Status::Ok();
}

}  // namespace zv::store
