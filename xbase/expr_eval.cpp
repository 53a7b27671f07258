// Evaluation of a compiled expression: operators, names, calls.
//
// Every node writes its result into its own value, which keeps its text
// capacity from record to record; a node that only passes a value on (IIF,
// a literal) returns the pointer of the value it passes.
#include <cstring>
#include <stdexcept>

#include "util/cp852.h"
#include "xbase/expr_impl.h"

namespace zv::xbase::expr {

const char* OpText(Op op) {
  switch (op) {
    case Op::kAdd: return "+";
    case Op::kSub: return "-";
    case Op::kMul: return "*";
    case Op::kDiv: return "/";
    case Op::kEq: return "=";
    case Op::kExactEq: return "==";
    case Op::kNe: return "<>";
    case Op::kLt: return "<";
    case Op::kLe: return "<=";
    case Op::kGt: return ">";
    case Op::kGe: return ">=";
    case Op::kContains: return "$";
  }
  return "?";
}

char TypeLetter(Type t) { return static_cast<char>(t); }

const char* TypeName(Type t) {
  switch (t) {
    case Type::kChar: return "text";
    case Type::kNumeric: return "numeric";
    case Type::kDate: return "date";
    case Type::kLogical: return "logical";
  }
  return "?";
}

int CompareText(std::string_view l, std::string_view r, bool exact) {
  if (!exact) {
    if (r.empty()) return 0;
    size_t n = std::min(l.size(), r.size());
    int c = n == 0 ? 0 : std::memcmp(l.data(), r.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
    return l.size() < r.size() ? -1 : 0;
  }
  size_t n = std::max(l.size(), r.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = i < l.size() ? static_cast<unsigned char>(l[i]) : ' ';
    unsigned char b = i < r.size() ? static_cast<unsigned char>(r[i]) : ' ';
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

std::string_view RTrimmed(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

void UpperInPlace(std::string& s) {
  for (char& c : s) c = static_cast<char>(Cp852Upper(static_cast<unsigned char>(c)));
}

void LowerInPlace(std::string& s) {
  for (char& c : s) c = static_cast<char>(Cp852Lower(static_cast<unsigned char>(c)));
}

namespace {

Status Mismatch(Op op, Type l, Type r) {
  return BadInput(std::string("cannot apply ") + OpText(op) + " to " + TypeName(l) + " and " +
                  TypeName(r));
}

// Days to add to a date: the whole part of the number.  Beyond any calendar
// the result is the empty date (Date::FromJulian's rule), without overflow.
Date AddDays(Date d, Decimal n) {
  int64_t days = n.Truncate(0).ToInt();
  if (days > 100'000'000 || days < -100'000'000) return Date();
  return d.AddDays(days);
}

int Sign3(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

}  // namespace

Result<Type> ApplyType(Op op, Type l, Type r) {
  using T = Type;
  switch (op) {
    case Op::kAdd:
      if (l == T::kChar && r == T::kChar) return T::kChar;
      if (l == T::kNumeric && r == T::kNumeric) return T::kNumeric;
      if ((l == T::kDate && r == T::kNumeric) || (l == T::kNumeric && r == T::kDate)) return T::kDate;
      break;
    case Op::kSub:
      if (l == T::kChar && r == T::kChar) return T::kChar;
      if (l == T::kNumeric && r == T::kNumeric) return T::kNumeric;
      if (l == T::kDate && r == T::kDate) return T::kNumeric;
      if (l == T::kDate && r == T::kNumeric) return T::kDate;
      break;
    case Op::kMul:
    case Op::kDiv:
      if (l == T::kNumeric && r == T::kNumeric) return T::kNumeric;
      break;
    case Op::kContains:
      if (l == T::kChar && r == T::kChar) return T::kLogical;
      break;
    case Op::kEq:
    case Op::kExactEq:
    case Op::kNe:
      if (l == r) return T::kLogical;
      break;
    case Op::kLt:
    case Op::kLe:
    case Op::kGt:
    case Op::kGe:
      if (l == r && l != T::kLogical) return T::kLogical;
      break;
  }
  return Mismatch(op, l, r);
}

Status Apply(Op op, const Value& l, const Value& r, bool exact, Value* out) {
  switch (op) {
    case Op::kAdd:
      if (l.is_char() && r.is_char()) {
        if (l.str().size() + r.str().size() > Expr::kMaxTextLength) {
          return BadInput("text longer than " + std::to_string(Expr::kMaxTextLength));
        }
        std::string& s = out->mutable_str();
        if (out != &l) s.assign(l.str());
        s.append(r.str());
        return Status::Ok();
      }
      if (l.is_numeric() && r.is_numeric()) {
        *out = Value(l.num() + r.num());
        return Status::Ok();
      }
      if (l.is_date() && r.is_numeric()) {
        *out = Value(AddDays(l.date(), r.num()));
        return Status::Ok();
      }
      if (l.is_numeric() && r.is_date()) {
        *out = Value(AddDays(r.date(), l.num()));
        return Status::Ok();
      }
      break;
    case Op::kSub:
      if (l.is_char() && r.is_char()) {
        // The trailing blanks of the left text move to the end.
        if (l.str().size() + r.str().size() > Expr::kMaxTextLength) {
          return BadInput("text longer than " + std::to_string(Expr::kMaxTextLength));
        }
        std::string& s = out->mutable_str();
        if (out != &l) s.assign(l.str());
        size_t kept = RTrimmed(s).size();
        size_t blanks = s.size() - kept;
        s.resize(kept);
        s.append(r.str());
        s.append(blanks, ' ');
        return Status::Ok();
      }
      if (l.is_numeric() && r.is_numeric()) {
        *out = Value(l.num() - r.num());
        return Status::Ok();
      }
      if (l.is_date() && r.is_date()) {
        *out = Value::Int(l.date() - r.date());
        return Status::Ok();
      }
      if (l.is_date() && r.is_numeric()) {
        *out = Value(AddDays(l.date(), -r.num()));
        return Status::Ok();
      }
      break;
    case Op::kMul:
      if (l.is_numeric() && r.is_numeric()) {
        *out = Value(l.num() * r.num());
        return Status::Ok();
      }
      break;
    case Op::kDiv:
      if (l.is_numeric() && r.is_numeric()) {
        *out = Value(l.num() / r.num());  // by zero: 0
        return Status::Ok();
      }
      break;
    case Op::kContains:
      if (l.is_char() && r.is_char()) {
        *out = Value(!l.str().empty() && r.str().find(l.str()) != std::string::npos);
        return Status::Ok();
      }
      break;
    case Op::kExactEq:
      if (l.is_char() && r.is_char()) {
        *out = Value(l.str() == r.str());
        return Status::Ok();
      }
      [[fallthrough]];
    case Op::kEq:
    case Op::kNe:
    case Op::kLt:
    case Op::kLe:
    case Op::kGt:
    case Op::kGe: {
      if (l.type() != r.type()) break;
      int c = 0;
      switch (l.type()) {
        case Type::kChar: c = CompareText(l.str(), r.str(), exact); break;
        case Type::kNumeric: c = Sign3(l.num() <=> r.num()); break;
        case Type::kDate: c = Sign3(l.date() <=> r.date()); break;
        case Type::kLogical:
          if (op != Op::kEq && op != Op::kExactEq && op != Op::kNe) return Mismatch(op, l.type(), r.type());
          c = l.logical() == r.logical() ? 0 : 1;
          break;
      }
      bool result = false;
      switch (op) {
        case Op::kEq:
        case Op::kExactEq: result = c == 0; break;
        case Op::kNe: result = c != 0; break;
        case Op::kLt: result = c < 0; break;
        case Op::kLe: result = c <= 0; break;
        case Op::kGt: result = c > 0; break;
        default: result = c >= 0; break;
      }
      *out = Value(result);
      return Status::Ok();
    }
  }
  return Mismatch(op, l.type(), r.type());
}

// ------------------------------------------------------------- evaluator --

const Value* Evaluator::Fail(int32_t pos, std::string message) {
  status_ = BadInput(message + " at " + std::to_string(pos));
  return nullptr;
}

const Value* Evaluator::Fail(Status status) {
  status_ = std::move(status);
  return nullptr;
}

Status Call::Error(std::string_view message) const {
  return BadInput(std::string(name) + ": " + std::string(message) + " at " + std::to_string(pos));
}

const Value* Evaluator::Eval(int32_t i) {
  Node& n = impl_.nodes[i];
  switch (n.kind) {
    case Kind::kLiteral: return &n.value;
    case Kind::kField: {
      Status s = ctx_.ReadField(n.binding, &n.value);
      if (!s.ok()) return Fail(std::move(s));
      return &n.value;
    }
    case Kind::kName:
    case Kind::kVariable: return EvalName(n);
    case Kind::kNegate: {
      const Value* v = Eval(impl_.children[n.first]);
      if (v == nullptr) return nullptr;
      if (!v->is_numeric()) return Fail(n.pos, std::string("unary - needs a number, not ") + TypeName(v->type()));
      if (v->num().units() == INT64_MIN) return Fail(n.pos, "numeric overflow");
      n.value = Value(-v->num());
      return &n.value;
    }
    case Kind::kNot: {
      const Value* v = Eval(impl_.children[n.first]);
      if (v == nullptr) return nullptr;
      if (!v->is_logical()) return Fail(n.pos, std::string(".NOT. needs a logical operand, not ") + TypeName(v->type()));
      n.value = Value(!v->logical());
      return &n.value;
    }
    case Kind::kAnd:
    case Kind::kOr: {
      bool is_and = n.kind == Kind::kAnd;
      bool result = is_and;
      for (int32_t k = 0; k < n.count; ++k) {
        int32_t child = impl_.children[n.first + k];
        const Value* v = Eval(child);
        if (v == nullptr) return nullptr;
        if (!v->is_logical()) {
          return Fail(impl_.nodes[child].pos, std::string(is_and ? ".AND." : ".OR.") +
                                                  " needs logical operands, not " + TypeName(v->type()));
        }
        if (v->logical() != is_and) {
          result = !is_and;
          break;
        }
      }
      n.value = Value(result);
      return &n.value;
    }
    case Kind::kIif: {
      const Value* c = Eval(impl_.children[n.first]);
      if (c == nullptr) return nullptr;
      if (!c->is_logical()) {
        return Fail(impl_.nodes[impl_.children[n.first]].pos,
                    "condition of " + n.name + " must be logical, not " + TypeName(c->type()));
      }
      return Eval(impl_.children[n.first + (c->logical() ? 1 : 2)]);
    }
    case Kind::kChain: return EvalChain(n);
    case Kind::kCall: return EvalCall(n);
  }
  return Fail(n.pos, "bad expression node");
}

const Value* Evaluator::EvalName(Node& n) {
  if (n.kind == Kind::kName) {
    Status s = ctx_.Field(n.alias, n.name, &n.value);
    if (s.ok()) return &n.value;
    if (s.code() != Code::kNotFound) return Fail(std::move(s));
    if (!n.alias.empty()) return Fail(n.pos, "unknown field " + n.alias + "->" + n.name);
  }
  Status s = ctx_.Variable(n.name, &n.value);
  if (s.ok()) return &n.value;
  if (s.code() != Code::kNotFound) return Fail(std::move(s));
  return Fail(n.pos, "unknown name " + n.name);
}

const Value* Evaluator::EvalChain(Node& n) {
  const Value* acc = Eval(impl_.children[n.first]);
  if (acc == nullptr) return nullptr;
  bool exact = false;
  for (int32_t k = 1; k < n.count; ++k) {
    const Value* r = Eval(impl_.children[n.first + k]);
    if (r == nullptr) return nullptr;
    Op op = n.ops[k];
    if (op >= Op::kEq && k == 1) exact = ctx_.Exact();
    Status s;
    try {
      s = Apply(op, *acc, *r, exact, &n.value);
    } catch (const std::overflow_error&) {
      return Fail(n.op_pos[k], "numeric overflow");
    }
    if (!s.ok()) return Fail(n.op_pos[k], s.message());
    acc = &n.value;
  }
  return acc;
}

const Value* Evaluator::EvalCall(Node& n) {
  for (int32_t k = 0; k < n.count; ++k) {
    const Value* v = Eval(impl_.children[n.first + k]);
    if (v == nullptr) return nullptr;
    n.argv[k] = v;
  }
  if (n.builtin != nullptr) {
    const char* arg_types = n.builtin->args;
    size_t types_len = std::strlen(arg_types);
    for (int32_t k = 0; k < n.count; ++k) {
      char want = arg_types[std::min<size_t>(static_cast<size_t>(k), types_len - 1)];
      if (want != '?' && TypeLetter(n.argv[k]->type()) != want) {
        return Fail(impl_.nodes[impl_.children[n.first + k]].pos,
                    "argument " + std::to_string(k + 1) + " of " + n.name + " must be " +
                        TypeName(static_cast<Type>(want)) + ", not " + TypeName(n.argv[k]->type()));
      }
    }
    Call call{n.argv.data(), n.count, &n.value, &ctx_, n.pos, n.builtin->name};
    Status s;
    try {
      s = n.builtin->fn(call);
    } catch (const std::overflow_error&) {
      return Fail(n.pos, n.name + ": numeric overflow");
    }
    if (!s.ok()) return Fail(std::move(s));
    return &n.value;
  }
  FunctionArgs args(n.argv.data(), n.count);
  Status s = (*n.app)(args, ctx_, &n.value);
  if (!s.ok()) {
    return Fail(Status(s.code(), s.message() + " (" + n.name + " at " + std::to_string(n.pos) + ")"));
  }
  if (n.value.is_char() && n.value.str().size() > Expr::kMaxTextLength) {
    return Fail(n.pos, n.name + ": text longer than " + std::to_string(Expr::kMaxTextLength));
  }
  return &n.value;
}

}  // namespace zv::xbase::expr
