// The expression language of the table engine: index keys, FOR conditions,
// filters and the key texts the program composes at run time.
//
//   Result<Expr> key = Expr::Compile("honap+sorsz+Dtos(datum)+bizszam", {.binder = &area});
//   Value v;
//   ZV_RETURN_IF_ERROR(key->Evaluate(area, &v));   // once per record, no parsing
//
// A text is parsed once into a compiled tree; evaluating it reads the current
// record through an EvalContext and, once warmed up, allocates nothing.
// Names resolve first to fields (of the current table, or `alias->field`,
// `alias.field`), then to run-wide variables (`muev`); `M->name` and `m.name`
// name a variable only.  See docs/expressions.md for the language.
//
// What a user types (search texts, prefixes, ranges, "?" patterns) is never
// pasted into an expression text: it goes into a Predicate with bound values.
//
// A compiled Expr keeps its intermediate values inside itself, so one Expr
// must not be evaluated from two threads at once (the program has one).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"
#include "xbase/value.h"

namespace zv::xbase {

// A field the context resolved at compile time.  `handle` is the context's
// own (say, work area and field index); the evaluator only hands it back.
struct FieldBinding {
  int64_t handle = -1;
  Type type = Type::kChar;
};

// Where an expression gets the values of its names and the state of the
// record.  Names arrive in upper case.  The work areas of the table engine
// implement it; tests use small fakes.
class EvalContext {
 public:
  virtual ~EvalContext() = default;

  // Compile-time binding: the field `name` of the table open under `alias`
  // (the current table when `alias` is empty), or nothing when there is no
  // such field.  A context that binds nothing gets every name looked up by
  // Field()/Variable() at evaluation time instead.
  virtual std::optional<FieldBinding> BindField(std::string_view alias, std::string_view name);
  // The current record's value of a field bound by BindField().
  virtual Status ReadField(const FieldBinding& field, Value* out);

  // Lookups by name at evaluation time.  kNotFound means "no such name" and
  // lets the evaluator try the next kind; any other failure is passed on.
  virtual Status Field(std::string_view alias, std::string_view name, Value* out);
  virtual Status Variable(std::string_view name, Value* out);

  // RECNO() and DELETED() of the current table.
  virtual int64_t RecNo() { return 0; }
  virtual bool Deleted() { return false; }
  // SET EXACT: when off (the default) "=" on texts is a prefix match of the
  // right-hand side; when on, texts are compared padded with blanks.
  virtual bool Exact() { return false; }
};

// The arguments of a call of an application function.
class FunctionArgs {
 public:
  FunctionArgs(const Value* const* args, int count) : args_(args), count_(count) {}
  int size() const { return count_; }
  const Value& operator[](int i) const { return *args_[i]; }

 private:
  const Value* const* args_;
  int count_;
};

// An application function: reads its arguments, writes its result to *out.
// A failure it returns gets the function's name and position appended.
using Function = std::function<Status(const FunctionArgs& args, EvalContext& ctx, Value* out)>;

// Functions the application adds to the language (SEQBAR, VSZIND ...).
// Built-in functions take precedence over registered ones of the same name.
class FunctionTable {
 public:
  struct Entry {
    std::string name;  // upper case
    int min_args = 0;
    int max_args = 0;
    std::optional<Type> result;  // when known, lets the compiler check types
    std::shared_ptr<const Function> fn;
  };

  // Adds `name` (any case) or replaces an earlier registration.
  void Register(std::string_view name, int min_args, int max_args, Function fn,
                std::optional<Type> result = std::nullopt);
  // The entry of an upper-case name, or nullptr.
  const Entry* Find(std::string_view upper_name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

struct CompileOptions {
  // When given, every field name is bound through it at compile time and a
  // name that is neither a field nor a variable is an error there.  Evaluate
  // the result only with contexts that bind the same way.
  EvalContext* binder = nullptr;
  // Application functions; may be null.  The compiled expression keeps its
  // own references to the functions it calls, so the table may go first.
  const FunctionTable* functions = nullptr;
};

class Expr {
 public:
  // Nesting deeper than this (parentheses, calls, unary operators) is refused.
  static constexpr int kMaxDepth = 64;
  // Texts longer than this are refused, both as results and as operands.
  static constexpr size_t kMaxTextLength = 65535;

  // Parses `text`.  Syntax errors, unknown functions, wrong argument counts
  // and type errors that can be seen without data fail with kBadInput naming
  // the 1-based position in the text: "unknown function FOO at 12".
  static Result<Expr> Compile(std::string_view text, const CompileOptions& options = {});
  // An expression that reads one field; no parsing, so nothing a user typed
  // can change its meaning.  `name` must be a plain field name.
  static Result<Expr> FieldOf(std::string_view name, std::string_view alias = {},
                              EvalContext* binder = nullptr);

  Expr(Expr&&) noexcept;
  Expr& operator=(Expr&&) noexcept;
  ~Expr();

  // Evaluates on the context's current record into *out (its text capacity
  // is reused).  Failures (type errors met in the data, unknown names without
  // a binder, a failed field read) are kBadInput naming the position, or the
  // context's own status.
  Status Evaluate(EvalContext& ctx, Value* out) const;
  Result<Value> Evaluate(EvalContext& ctx) const;
  // For conditions: the value must be logical.
  Result<bool> Test(EvalContext& ctx) const;

  // The type of the value, when the compiler could tell without data.
  std::optional<Type> type() const;
  const std::string& text() const;

  // The compiled form; opaque outside the expression engine.
  struct Impl;

 private:
  explicit Expr(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend class Parser;
};

// A condition built from values the user typed, evaluated with those values
// bound: nothing of them is ever parsed.  The subjects are expressions the
// program chose (usually a field, Expr::FieldOf).
//
// Texts compare as fixed-width fields do: trailing blanks do not count.
class Predicate {
 public:
  // Always true (the empty search).
  Predicate();

  // subject equals value (texts: equal after dropping trailing blanks).
  static Predicate Equals(Expr subject, Value value);
  // The text subject begins with `prefix` (an empty prefix matches all).
  static Predicate BeginsWith(Expr subject, std::string prefix, bool ignore_case = false);
  // low <= subject <= high.
  static Predicate Between(Expr subject, Value low, Value high);
  // The text subject begins with `pattern`, where "?" stands for any one
  // character.
  static Predicate Matches(Expr subject, std::string pattern, bool ignore_case = false);
  // All of (true when empty) / any of (false when empty) / not.
  static Predicate All(std::vector<Predicate> parts);
  static Predicate Any(std::vector<Predicate> parts);
  static Predicate Not(Predicate part);

  Result<bool> Test(EvalContext& ctx) const;

  Predicate(Predicate&&) noexcept;
  Predicate& operator=(Predicate&&) noexcept;
  ~Predicate();

 private:
  struct Node;
  explicit Predicate(std::unique_ptr<Node> node);
  std::unique_ptr<Node> node_;
};

}  // namespace zv::xbase
