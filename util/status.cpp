#include "util/status.h"

namespace zv {

const char* CodeName(Code code) {
  switch (code) {
    case Code::kOk: return "kOk";
    case Code::kNotFound: return "kNotFound";
    case Code::kLocked: return "kLocked";
    case Code::kSharing: return "kSharing";
    case Code::kBadInput: return "kBadInput";
    case Code::kIo: return "kIo";
    case Code::kCorrupt: return "kCorrupt";
    case Code::kExists: return "kExists";
    case Code::kUnsupported: return "kUnsupported";
    case Code::kCancelled: return "kCancelled";
  }
  return "kUnknown";
}

Status Status::WithContext(const std::string& context) const {
  if (ok()) return *this;
  return Status(code_, context + ": " + message_);
}

std::string Status::ToString() const {
  if (ok()) return "kOk";
  return std::string(CodeName(code_)) + ": " + message_;
}

}  // namespace zv
