// Predicates with bound values: the search criteria, prefixes, ranges and
// patterns a user types, tested without ever becoming expression text.
#include <utility>

#include "util/cp852.h"
#include "xbase/expr_impl.h"

namespace zv::xbase {

struct Predicate::Node {
  enum class Kind { kTrue, kEquals, kBeginsWith, kBetween, kMatches, kAll, kAny, kNot };
  Kind kind = Kind::kTrue;
  std::optional<Expr> subject;
  Value a;  // the value, prefix, pattern or low end
  Value b;  // the high end
  bool ignore_case = false;
  std::vector<std::unique_ptr<Node>> parts;
  Value scratch;  // the subject's value, reused from record to record

  Result<bool> Test(EvalContext& ctx);
};

namespace {

unsigned char Fold(char c, bool ignore_case) {
  unsigned char u = static_cast<unsigned char>(c);
  return ignore_case ? Cp852Upper(u) : u;
}

// `text` begins with `pattern`; "?" in a pattern matches any character.
bool Begins(std::string_view text, std::string_view pattern, bool ignore_case, bool wildcards) {
  if (pattern.size() > text.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (wildcards && pattern[i] == '?') continue;
    if (Fold(text[i], ignore_case) != Fold(pattern[i], ignore_case)) return false;
  }
  return true;
}

Status TypeError(const std::string& what, Type subject, Type value, const Expr& e) {
  return BadInput(what + ": " + e.text() + " is " + expr::TypeName(subject) + ", the value " +
                  expr::TypeName(value));
}

// -1, 0, 1; texts as fixed-width fields compare (trailing blanks ignored).
int CompareBound(const Value& x, const Value& y) {
  switch (x.type()) {
    case Type::kChar: return expr::CompareText(x.str(), y.str(), /*exact=*/true);
    case Type::kNumeric: {
      auto o = x.num() <=> y.num();
      return o < 0 ? -1 : (o > 0 ? 1 : 0);
    }
    case Type::kDate: {
      auto o = x.date() <=> y.date();
      return o < 0 ? -1 : (o > 0 ? 1 : 0);
    }
    case Type::kLogical: return static_cast<int>(x.logical()) - static_cast<int>(y.logical());
  }
  return 0;
}

}  // namespace

Predicate::Predicate() : node_(std::make_unique<Node>()) {}
Predicate::Predicate(std::unique_ptr<Node> node) : node_(std::move(node)) {}
Predicate::Predicate(Predicate&&) noexcept = default;
Predicate& Predicate::operator=(Predicate&&) noexcept = default;
Predicate::~Predicate() = default;

Predicate Predicate::Equals(Expr subject, Value value) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kEquals;
  n->subject.emplace(std::move(subject));
  n->a = std::move(value);
  return Predicate(std::move(n));
}

Predicate Predicate::BeginsWith(Expr subject, std::string prefix, bool ignore_case) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kBeginsWith;
  n->subject.emplace(std::move(subject));
  n->a = Value(std::move(prefix));
  n->ignore_case = ignore_case;
  return Predicate(std::move(n));
}

Predicate Predicate::Between(Expr subject, Value low, Value high) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kBetween;
  n->subject.emplace(std::move(subject));
  n->a = std::move(low);
  n->b = std::move(high);
  return Predicate(std::move(n));
}

Predicate Predicate::Matches(Expr subject, std::string pattern, bool ignore_case) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kMatches;
  n->subject.emplace(std::move(subject));
  n->a = Value(std::move(pattern));
  n->ignore_case = ignore_case;
  return Predicate(std::move(n));
}

Predicate Predicate::All(std::vector<Predicate> parts) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kAll;
  for (Predicate& p : parts) n->parts.push_back(std::move(p.node_));
  return Predicate(std::move(n));
}

Predicate Predicate::Any(std::vector<Predicate> parts) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kAny;
  for (Predicate& p : parts) n->parts.push_back(std::move(p.node_));
  return Predicate(std::move(n));
}

Predicate Predicate::Not(Predicate part) {
  auto n = std::make_unique<Node>();
  n->kind = Node::Kind::kNot;
  n->parts.push_back(std::move(part.node_));
  return Predicate(std::move(n));
}

Result<bool> Predicate::Test(EvalContext& ctx) const { return node_->Test(ctx); }

Result<bool> Predicate::Node::Test(EvalContext& ctx) {
  Node& n = *this;
  using K = Node::Kind;
  switch (n.kind) {
    case K::kTrue: return true;
    case K::kAll:
    case K::kAny: {
      bool all = n.kind == K::kAll;
      for (auto& part : n.parts) {
        ZV_ASSIGN_OR_RETURN(bool r, part->Test(ctx));
        if (r != all) return !all;
      }
      return all;
    }
    case K::kNot: {
      ZV_ASSIGN_OR_RETURN(bool r, n.parts[0]->Test(ctx));
      return !r;
    }
    default: break;
  }
  const Expr& e = *n.subject;
  ZV_RETURN_IF_ERROR(e.Evaluate(ctx, &n.scratch));
  const Value& x = n.scratch;
  switch (n.kind) {
    case K::kEquals:
      if (x.type() != n.a.type()) return TypeError("equals", x.type(), n.a.type(), e);
      if (x.is_char()) return expr::RTrimmed(x.str()) == expr::RTrimmed(n.a.str());
      return x == n.a;
    case K::kBeginsWith:
    case K::kMatches:
      if (!x.is_char()) return TypeError("begins with", x.type(), Type::kChar, e);
      return Begins(x.str(), n.a.str(), n.ignore_case, n.kind == K::kMatches);
    case K::kBetween:
      if (x.type() != n.a.type() || x.type() != n.b.type()) {
        return TypeError("between", x.type(), n.a.type() != x.type() ? n.a.type() : n.b.type(), e);
      }
      return CompareBound(x, n.a) >= 0 && CompareBound(x, n.b) <= 0;
    default: break;
  }
  return true;
}

}  // namespace zv::xbase
