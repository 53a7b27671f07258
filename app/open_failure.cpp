#include "app/open_failure.h"

#include "app/run.h"
#include "util/cp852.h"

namespace zv::app {

std::string MissingFileMessage(std::string_view path) {
  return Cp852Literal("Hiányzik a file: ") + std::string(path);
}

Status OpenRefused(const Run& run, const Result<bool>& opened, std::string_view path, std::string_view tail) {
  if (opened.ok()) {
    if (*opened) return Status::Ok();
    return SharingViolation(run.MATATJA + std::string(path) + std::string(tail));
  }
  const Status& why = opened.status();
  switch (why.code()) {
    case Code::kSharing: return SharingViolation(run.MATATJA + std::string(path) + std::string(tail));
    case Code::kNotFound: return NotFound(MissingFileMessage(path));
    case Code::kCorrupt:
      return Corrupt(Cp852Literal("Sérült a file: ") + std::string(path) + " (" + why.message() + ")");
    default:
      return Status(why.code(), Cp852Literal("Nem nyitható meg: ") + std::string(path) + " (" + why.message() + ")");
  }
}

}  // namespace zv::app
