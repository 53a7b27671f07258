// Inside the expression engine: the compiled tree, the evaluator and the
// built-in functions.  Only expr*.cpp include this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr.h"

namespace zv::xbase::expr {

enum class Kind : uint8_t {
  kLiteral,   // value
  kField,     // binding, bound at compile time
  kName,      // alias, name: a field, else (without alias) a variable
  kVariable,  // name: a variable only (M->name)
  kNegate,    // -child
  kNot,       // .NOT. child
  kChain,     // child0 op1 child1 op2 child2 ... folded from the left
  kAnd,       // children, short-circuit
  kOr,
  kIif,       // IIF(cond, a, b), only one branch evaluated
  kCall,      // built-in or application function
};

enum class Op : uint8_t {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kEq,       // =   (prefix match of texts when exact comparison is off)
  kExactEq,  // ==
  kNe,       // <> # !=
  kLt,
  kLe,
  kGt,
  kGe,
  kContains,  // $
};

const char* OpText(Op op);

struct Call;
using BuiltinFn = Status (*)(Call& call);

// A built-in function.  `args` spells the argument types: 'C', 'N', 'D', 'L'
// or '?' (any, the function checks); `result` is a type letter, '1' for "the
// type of the first argument" or '?' for unknown.
struct Builtin {
  const char* name;
  int min_args;
  int max_args;
  const char* args;
  char result;
  BuiltinFn fn;
};

// Every built-in function (IIF and IF are the parser's own).
const std::vector<Builtin>& Builtins();

struct Node {
  Kind kind = Kind::kLiteral;
  int32_t pos = 1;  // 1-based position in the text
  // Children: indices into Impl::children.
  int32_t first = 0;
  int32_t count = 0;
  std::optional<Type> type;  // known at compile time
  // Literal value, or the node's own scratch for its result.
  Value value;
  // kChain: the operator before each child (ops[0] unused); op positions.
  std::vector<Op> ops;
  std::vector<int32_t> op_pos;
  // kField
  FieldBinding binding;
  // kName, kVariable, kCall
  std::string alias;
  std::string name;
  // kCall
  const Builtin* builtin = nullptr;
  std::shared_ptr<const Function> app;
  std::vector<const Value*> argv;  // scratch for the argument pointers
};

}  // namespace zv::xbase::expr

namespace zv::xbase {

struct Expr::Impl {
  std::string text;
  std::vector<expr::Node> nodes;
  std::vector<int32_t> children;
  int32_t root = 0;
  bool busy = false;  // guards against re-entry from an application function
};

}  // namespace zv::xbase

namespace zv::xbase::expr {

// One evaluation.
class Evaluator {
 public:
  Evaluator(Expr::Impl& impl, EvalContext& ctx) : impl_(impl), ctx_(ctx) {}
  // The value of node i, or nullptr with status() set.
  const Value* Eval(int32_t i);
  const Status& status() const { return status_; }
  EvalContext& ctx() { return ctx_; }

  const Value* Fail(int32_t pos, std::string message);
  const Value* Fail(Status status);

 private:
  const Value* EvalChain(Node& n);
  const Value* EvalCall(Node& n);
  const Value* EvalName(Node& n);

  Expr::Impl& impl_;
  EvalContext& ctx_;
  Status status_;
};

// Arguments and result of a built-in call.
struct Call {
  const Value* const* args;
  int argc;
  Value* out;
  EvalContext* ctx;
  int32_t pos;
  const char* name;

  const Value& arg(int i) const { return *args[i]; }
  bool has(int i) const { return i < argc; }
  Status Error(std::string_view message) const;
};

// Shared text rules.
// Compares texts by bytes.  Exact off: up to the length of `r` ("" matches
// everything, a shorter `l` is smaller); exact on: the shorter padded with
// blanks.
int CompareText(std::string_view l, std::string_view r, bool exact);
std::string_view RTrimmed(std::string_view s);
void UpperInPlace(std::string& s);
void LowerInPlace(std::string& s);
// A type's letter for messages.
char TypeLetter(Type t);
const char* TypeName(Type t);

// Applies a binary operator; `out` may be `&l`.  Fails with a message that
// still lacks the position.
Status Apply(Op op, const Value& l, const Value& r, bool exact, Value* out);
// Compile-time result type of `l op r`, or a message when it cannot work.
Result<Type> ApplyType(Op op, Type l, Type r);

}  // namespace zv::xbase::expr
