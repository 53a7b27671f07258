// What the tests of voucher entry and of the subsystems above it share.
#pragma once

#include <filesystem>

#include "util/status.h"
#include "xbase/index.h"
#include "xbase/workarea.h"

namespace zv::entry {

// Opens the chart of accounts in area 1 and the work file in area 2, with
// their orders, as maintenance leaves them.
inline Status OpenYear(xbase::Workspace& ws, const std::filesystem::path& dir, bool shared, bool build_indexes) {
  ws.set_hide_deleted(true);
  const bool exclusive = !shared;
  ZV_RETURN_IF_ERROR(ws.Select(1));
  ZV_RETURN_IF_ERROR(ws.Use(dir / "fkszam26.dbf", "fkszam", {.exclusive = exclusive}));
  ZV_RETURN_IF_ERROR(ws.Select(2));
  ZV_RETURN_IF_ERROR(ws.Use(dir / "fkforw26.dbf", "fkforw", {.exclusive = exclusive}));
  struct Idx {
    int area;
    const char* file;
    const char* key;
  };
  for (const Idx& i : {Idx{1, "fksz1.cdx", "fokszam"}, Idx{2, "fkfw1.cdx", "honap+sorsz"}, Idx{2, "fkfw2.cdx", "sorsz"}}) {
    xbase::WorkArea* a = ws.Area(i.area);
    if (build_indexes) {
      xbase::IndexDef def;
      def.key = i.key;
      ZV_RETURN_IF_ERROR(a->CreateIndex(dir / i.file, def).status());
    } else {
      ZV_RETURN_IF_ERROR(a->OpenIndex(dir / i.file).status());
    }
  }
  ZV_RETURN_IF_ERROR(ws.Area(1)->SetOrder(1));
  ZV_RETURN_IF_ERROR(ws.Area(2)->SetOrder(1));
  return ws.Select(1);
}

}  // namespace zv::entry
