// Status and Result<T>: how expected failures travel.
//
// An expected failure (a lock not obtained, a record not found, bad input,
// an I/O error, a corrupt file) is a value, not an exception.  It carries a
// code the caller can branch on and a message with its context (file, line,
// record, field) that ends up on the message row.  Messages are code page 852
// text like every other text of the program.
//
// Exceptions are reserved for programming errors; see app/ for the handler.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zv {

enum class Code {
  kOk = 0,
  kNotFound,     // a record, file, field or key that does not exist
  kLocked,       // a lock held by someone else; the write was skipped
  kSharing,      // an open refused because another user holds the file
  kBadInput,     // what the user or a file supplied does not parse or fit
  kIo,           // the operating system refused a read, write or rename
  kCorrupt,      // a file whose structure is broken
  kExists,       // something that must not exist yet already does
  kUnsupported,  // a valid request this build cannot serve
  kCancelled,    // the user gave up (Esc) or a key ended a wait
};

// Short English name of a code, for logs and test output.
const char* CodeName(Code code);

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status Ok() { return Status(); }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

  // Prefixes the message with a context such as a file name:
  // "fkszam22.dbf: header too short".
  Status WithContext(const std::string& context) const;

  // "kCorrupt: message" – for logs and test failure output.
  std::string ToString() const;

  // Marks a status as deliberately ignored.
  void IgnoreError() const {}

 private:
  Code code_ = Code::kOk;
  std::string message_;
};

inline Status NotFound(std::string m) { return Status(Code::kNotFound, std::move(m)); }
inline Status Locked(std::string m) { return Status(Code::kLocked, std::move(m)); }
inline Status SharingViolation(std::string m) { return Status(Code::kSharing, std::move(m)); }
inline Status BadInput(std::string m) { return Status(Code::kBadInput, std::move(m)); }
inline Status IoError(std::string m) { return Status(Code::kIo, std::move(m)); }
inline Status Corrupt(std::string m) { return Status(Code::kCorrupt, std::move(m)); }
inline Status AlreadyExists(std::string m) { return Status(Code::kExists, std::move(m)); }
inline Status Unsupported(std::string m) { return Status(Code::kUnsupported, std::move(m)); }
inline Status Cancelled(std::string m) { return Status(Code::kCancelled, std::move(m)); }

// Either a value or a failed Status.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) {  // NOLINT
    assert(!std::get<Status>(v_).ok() && "Result built from an ok Status");
  }

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }

  const Status& status() const {
    static const Status kOkStatus;
    return ok() ? kOkStatus : std::get<Status>(v_);
  }

  T& value() & { assert(ok()); return std::get<T>(v_); }
  const T& value() const& { assert(ok()); return std::get<T>(v_); }
  T&& value() && { assert(ok()); return std::get<T>(std::move(v_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  T value_or(T fallback) const& { return ok() ? std::get<T>(v_) : std::move(fallback); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace zv

// Returns early from the enclosing function when `expr` yields a failed Status.
#define ZV_RETURN_IF_ERROR(expr)                   \
  do {                                             \
    ::zv::Status zv_status_tmp_ = (expr);          \
    if (!zv_status_tmp_.ok()) return zv_status_tmp_; \
  } while (0)

#define ZV_CONCAT_INNER_(a, b) a##b
#define ZV_CONCAT_(a, b) ZV_CONCAT_INNER_(a, b)

// ZV_ASSIGN_OR_RETURN(auto x, SomeResult()); returns the Status on failure.
#define ZV_ASSIGN_OR_RETURN(lhs, expr) \
  ZV_ASSIGN_OR_RETURN_IMPL_(ZV_CONCAT_(zv_result_, __LINE__), lhs, expr)
#define ZV_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                              \
  if (!tmp.ok()) return tmp.status();             \
  lhs = std::move(tmp).value()
