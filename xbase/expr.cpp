// Expression texts: scanning, parsing into the compiled tree, and the public
// face of Expr.  The evaluator is in expr_eval.cpp, the built-in functions in
// expr_functions.cpp.
#include "xbase/expr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "xbase/expr_impl.h"

namespace zv::xbase {

// ---------------------------------------------------------------- context --

std::optional<FieldBinding> EvalContext::BindField(std::string_view, std::string_view) {
  return std::nullopt;
}

// Only reached for a binding this context produced, and this context produces none.
Status EvalContext::ReadField(const FieldBinding&, Value*) {
  return Unsupported("this context binds no fields");
}

Status EvalContext::Field(std::string_view, std::string_view, Value*) {
  return NotFound("no fields");
}

// With this default, NameNode's probe turns every plain name into an "unknown name" error at
// compile time.
Status EvalContext::Variable(std::string_view, Value*) { return NotFound("no variables"); }

// -------------------------------------------------------------- functions --

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values, which
// it does not accept; non-letters pass through unchanged.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Names are stored upper-cased, so "substr" and "SUBSTR" are one entry: a second registration
// replaces the first in place and keeps its position, and only new names are appended.
void FunctionTable::Register(std::string_view name, int min_args, int max_args, Function fn,
                             std::optional<Type> result) {
  Entry entry{UpperAscii(name), min_args, max_args, result,
              std::make_shared<const Function>(std::move(fn))};
  for (Entry& e : entries_) {
    if (e.name == entry.name) {
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

// Expects a name already upper-cased, as the scanner makes all names; the search is linear and
// compares whole names only, with abbreviations left to Resolve.
const FunctionTable::Entry* FunctionTable::Find(std::string_view upper_name) const {
  for (const Entry& e : entries_) {
    if (e.name == upper_name) return &e;
  }
  return nullptr;
}

// ---------------------------------------------------------------- scanner --

namespace {

using expr::Kind;
using expr::Node;
using expr::Op;

// Token kinds made by Scan; Scan always ends the list with one kEnd, which the parser relies on to
// stop.
enum class Tok {
  kEnd,
  kName,
  kNumber,
  kString,
  kDate,
  kLogical,
  kLParen,
  kRParen,
  kComma,
  kArrow,  // ->
  kDot,    // alias.field
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kRel,  // = == <> # != < <= > >= $
  kNot,
  kAnd,
  kOr,
};

// op is meaningful only for kRel and logical only for kLogical; for strings and dates text holds
// the contents without their delimiters.
struct Token {
  Tok kind = Tok::kEnd;
  int32_t pos = 1;   // 1-based
  std::string text;  // names upper-cased; literal contents
  Op op = Op::kEq;
  bool logical = false;
};

// Errors carry the 1-based column, e.g. "unexpected '.' at 5".
Status ErrorAt(int32_t pos, std::string_view message) {
  return BadInput(std::string(message) + " at " + std::to_string(pos));
}

// Names are ASCII only: a letter or underscore first, then letters, digits or underscores.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `text` at `i` begins, case-insensitively, with `word`.
bool KeywordAt(std::string_view text, size_t i, std::string_view word) {
  if (text.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(text[i + k])) != word[k]) return false;
  }
  return true;
}

// Bytes outside the printable ASCII range are shown as two hex digits, so a tab reads as "byte
// 0x09" in the message.
std::string Printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[u >> 4] + kHex[u & 15];
}

// Turns the text into tokens in one left-to-right pass, skipping blanks. '.' and '[' mean
// different things depending on the previous token, which is why prev() looks at the last token
// kept.
Result<std::vector<Token>> Scan(std::string_view text) {
  std::vector<Token> out;
  size_t i = 0;
  // kEnd here means no token yet, i.e. the start of the text.
  auto prev = [&]() { return out.empty() ? Tok::kEnd : out.back().kind; };
  while (i < text.size()) {
    char c = text[i];
    int32_t pos = static_cast<int32_t>(i) + 1;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token t;
    t.pos = pos;
    if (IsNameStart(c)) {
      size_t j = i;
      while (j < text.size() && IsNameChar(text[j])) ++j;
      t.kind = Tok::kName;
      t.text = UpperAscii(text.substr(i, j - i));
      i = j;
    } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]) &&
                              prev() != Tok::kName)) {
      size_t j = i;
      while (j < text.size() && IsDigit(text[j])) ++j;
      // The fraction is taken only when a digit follows the '.', so in "X=1.AND.Y" the number is
      // "1" and ".AND." is scanned next.
      if (j + 1 < text.size() && text[j] == '.' && IsDigit(text[j + 1])) {
        ++j;
        while (j < text.size() && IsDigit(text[j])) ++j;
      }
      t.kind = Tok::kNumber;
      t.text = std::string(text.substr(i, j - i));
      i = j;
    } else if (c == '.') {
      // Dot words are matched case-insensitively and before the alias dot, so "A.AND.B" is A .AND.
      // B and not the field AND of alias A.
      static constexpr struct {
        std::string_view word;
        Tok kind;
        bool logical;
      } kDotWords[] = {
          {".AND.", Tok::kAnd, false}, {".OR.", Tok::kOr, false}, {".NOT.", Tok::kNot, false},
          {".T.", Tok::kLogical, true}, {".F.", Tok::kLogical, false},
          {".Y.", Tok::kLogical, true}, {".N.", Tok::kLogical, false},
      };
      bool found = false;
      for (const auto& w : kDotWords) {
        if (KeywordAt(text, i, w.word)) {
          t.kind = w.kind;
          t.logical = w.logical;
          i += w.word.size();
          found = true;
          break;
        }
      }
      if (!found) {
        // The alias dot needs a name on both sides; "A.5" or a lone '.' fails here.
        if (prev() == Tok::kName && i + 1 < text.size() && IsNameStart(text[i + 1])) {
          t.kind = Tok::kDot;
          ++i;
        } else {
          return ErrorAt(pos, "unexpected '.'");
        }
      }
    } else if (c == '"' || c == '\'' || c == '[') {
      // After a name or ')' a '[' would be a subscript; anywhere else it opens a string like
      // "[abc]".
      if (c == '[' && (prev() == Tok::kName || prev() == Tok::kRParen)) {
        return ErrorAt(pos, "arrays are not supported");
      }
      char close = c == '[' ? ']' : c;
      // There is no escape: the string ends at the first matching close character, so a quote
      // cannot appear inside quotes of its own kind.
      size_t j = text.find(close, i + 1);
      if (j == std::string_view::npos) return ErrorAt(pos, "unterminated string");
      t.kind = Tok::kString;
      t.text = std::string(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else if (c == '{') {
      size_t j = text.find('}', i + 1);
      if (j == std::string_view::npos) return ErrorAt(pos, "unterminated date");
      t.kind = Tok::kDate;
      t.text = std::string(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      // Two-character operators are tried first so "<=" is not read as '<' followed by '='.
      auto two = [&](char a, char b) { return c == a && i + 1 < text.size() && text[i + 1] == b; };
      size_t len = 1;
      if (two('-', '>')) {
        t.kind = Tok::kArrow;
        len = 2;
      } else if (two('=', '=')) {
        // "==" gets its own op, separate from the '=' comparison.
        t.kind = Tok::kRel, t.op = Op::kExactEq, len = 2;
      } else if (two('<', '>') || two('!', '=')) {
        t.kind = Tok::kRel, t.op = Op::kNe, len = 2;
      } else if (two('<', '=')) {
        t.kind = Tok::kRel, t.op = Op::kLe, len = 2;
      } else if (two('>', '=')) {
        t.kind = Tok::kRel, t.op = Op::kGe, len = 2;
      } else {
        switch (c) {
          case '(': t.kind = Tok::kLParen; break;
          case ')': t.kind = Tok::kRParen; break;
          case ',': t.kind = Tok::kComma; break;
          case '+': t.kind = Tok::kPlus; break;
          case '-': t.kind = Tok::kMinus; break;
          case '*': t.kind = Tok::kStar; break;
          case '/': t.kind = Tok::kSlash; break;
          // A lone '!' is .NOT.; "!=" was already taken as not-equal above.
          case '!': t.kind = Tok::kNot; break;
          case '=': t.kind = Tok::kRel, t.op = Op::kEq; break;
          case '#': t.kind = Tok::kRel, t.op = Op::kNe; break;
          case '<': t.kind = Tok::kRel, t.op = Op::kLt; break;
          case '>': t.kind = Tok::kRel, t.op = Op::kGt; break;
          case '$': t.kind = Tok::kRel, t.op = Op::kContains; break;
          case '&': return ErrorAt(pos, "macro substitution is not supported");
          default: return ErrorAt(pos, "unexpected " + Printable(c));
        }
      }
      i += len;
    }
    out.push_back(std::move(t));
  }
  // The end token sits one past the last column, so "missing ')'" errors point just after the
  // text.
  Token end;
  end.kind = Tok::kEnd;
  end.pos = static_cast<int32_t>(text.size()) + 1;
  out.push_back(std::move(end));
  return out;
}

// A date literal: {} or { } is the empty date, {yyyy.mm.dd}, or
// {^yyyy-mm-dd} (also with "/" or ".").
Result<Date> ParseDateLiteral(std::string_view body) {
  while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  // {} and { } both give a default-constructed Date, the empty date.
  if (body.empty()) return Date();
  if (body.front() == '^') {
    body.remove_prefix(1);
    // The caret form needs exactly ten characters after '^', in the pattern yyyy-mm-dd, with '-',
    // '/' or '.' as separators.
    if (body.size() != 10) return BadInput("bad date");
    for (size_t k : {4u, 7u}) {
      if (body[k] != '-' && body[k] != '/' && body[k] != '.') return BadInput("bad date");
    }
    // Each part is built digit by digit from fixed offsets: year from 0 for 4, month from 5 for 2,
    // day from 8 for 2. Whether the numbers form a real date is left to Date::FromYmd.
    int parts[3] = {0, 0, 0};
    size_t starts[3] = {0, 5, 8}, lens[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
      for (size_t k = 0; k < lens[p]; ++k) {
        char d = body[starts[p] + k];
        if (!IsDigit(d)) return BadInput("bad date");
        parts[p] = parts[p] * 10 + (d - '0');
      }
    }
    return Date::FromYmd(parts[0], parts[1], parts[2]);
  }
  // Any other body is handed to Date::ParseDisplay.
  return Date::ParseDisplay(body);
}

}  // namespace

// ----------------------------------------------------------------- parser --

class Parser {
 public:
  // The parser builds into a fresh Impl that Run or Field hands to the Expr. It holds options by
  // reference, so it must not outlive the options it was given.
  Parser(std::string_view text, const CompileOptions& options)
      : impl_(std::make_unique<Expr::Impl>()), options_(options) {
    impl_->text = std::string(text);
  }

  // The nodes are fully built before argv is filled, because count is only known once SetChildren
  // has run. Each call node then gets count null slots.
  Result<Expr> Run() {
    ZV_ASSIGN_OR_RETURN(tokens_, Scan(impl_->text));
    // A text of only blanks scans to just the end token and is refused here.
    if (Peek().kind == Tok::kEnd) return ErrorAt(1, "empty expression");
    ZV_ASSIGN_OR_RETURN(int32_t root, ParseOr());
    // Leftover tokens are an error, so "1 2" reports "unexpected number 2 at 3".
    if (Peek().kind != Tok::kEnd) return Unexpected(Peek());
    impl_->root = root;
    for (Node& n : impl_->nodes) {
      if (n.kind == Kind::kCall) n.argv.assign(static_cast<size_t>(n.count), nullptr);
    }
    return Expr(std::move(impl_));
  }

  // A tree of one field read, for Expr::FieldOf.
  Result<Expr> Field(std::string_view alias, std::string_view name) {
    auto plain = [](std::string_view s) {
      if (s.empty() || !IsNameStart(s[0])) return false;
      return std::all_of(s.begin(), s.end(), IsNameChar);
    };
    if (!plain(name) || (!alias.empty() && !plain(alias))) {
      return BadInput("not a field name: " + std::string(name));
    }
    ZV_ASSIGN_OR_RETURN(int32_t root, NameNode(1, UpperAscii(alias), UpperAscii(name), false));
    impl_->root = root;
    return Expr(std::move(impl_));
  }

 private:
  // Peek and Take index the token list directly; the final kEnd token keeps the parse from
  // stepping past the list.
  const Token& Peek() const { return tokens_[next_]; }
  const Token& Take() { return tokens_[next_++]; }

  // Strings and dates are described by kind only, so their contents never appear in error
  // messages.
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::kEnd: return "end of expression";
      case Tok::kName: return "name " + t.text;
      case Tok::kNumber: return "number " + t.text;
      case Tok::kString: return "string";
      case Tok::kDate: return "date";
      case Tok::kLogical: return t.logical ? ".T." : ".F.";
      case Tok::kLParen: return "'('";
      case Tok::kRParen: return "')'";
      case Tok::kComma: return "','";
      case Tok::kArrow: return "'->'";
      case Tok::kDot: return "'.'";
      case Tok::kPlus: return "'+'";
      case Tok::kMinus: return "'-'";
      case Tok::kStar: return "'*'";
      case Tok::kSlash: return "'/'";
      case Tok::kRel: return std::string("'") + expr::OpText(t.op) + "'";
      case Tok::kNot: return "'.NOT.'";
      case Tok::kAnd: return "'.AND.'";
      case Tok::kOr: return "'.OR.'";
    }
    return "token";
  }
  static Status Unexpected(const Token& t) {
    return ErrorAt(t.pos, "unexpected " + Describe(t));
  }

  // Returns the new node's index. Every parent is added after its operands, so each child index is
  // lower than its parent's. Push_back can move the nodes vector, so a reference into it must not
  // be held across Add.
  int32_t Add(Node node) {
    impl_->nodes.push_back(std::move(node));
    return static_cast<int32_t>(impl_->nodes.size()) - 1;
  }
  // All child lists share one flat children array; a node refers to its own children as the slice
  // [first, first + count).
  void SetChildren(Node& n, const std::vector<int32_t>& kids) {
    n.first = static_cast<int32_t>(impl_->children.size());
    n.count = static_cast<int32_t>(kids.size());
    impl_->children.insert(impl_->children.end(), kids.begin(), kids.end());
  }
  // An empty type means it is not known until run time, e.g. an unbound name; the compile-time
  // type checks below only fire when both sides are known.
  std::optional<Type> TypeOf(int32_t i) const { return impl_->nodes[i].type; }
  int32_t PosOf(int32_t i) const { return impl_->nodes[i].pos; }

  // Counts nesting; refuses beyond Expr::kMaxDepth.
  Status Enter(int32_t pos) {
    if (++depth_ > Expr::kMaxDepth) return ErrorAt(pos, "expression nested too deeply");
    return Status::Ok();
  }
  void Leave() { --depth_; }

  // Logical operators: all operands logical.
  Result<int32_t> ParseLogical(Tok tok, Kind kind, Result<int32_t> (Parser::*next)()) {
    ZV_ASSIGN_OR_RETURN(int32_t first, (this->*next)());
    if (Peek().kind != tok) return first;
    std::vector<int32_t> kids{first};
    int32_t pos = Peek().pos;
    while (Peek().kind == tok) {
      Take();
      ZV_ASSIGN_OR_RETURN(int32_t k, (this->*next)());
      kids.push_back(k);
    }
    for (int32_t k : kids) {
      if (TypeOf(k) && *TypeOf(k) != Type::kLogical) {
        return ErrorAt(PosOf(k), std::string(kind == Kind::kAnd ? ".AND." : ".OR.") +
                                     " needs logical operands, not " +
                                     expr::TypeName(*TypeOf(k)));
      }
    }
    Node n;
    n.kind = kind;
    n.pos = pos;
    n.type = Type::kLogical;
    SetChildren(n, kids);
    return Add(std::move(n));
  }

  Result<int32_t> ParseOr() {
    // Leave runs whether or not the parse failed, keeping depth_ balanced.
    ZV_RETURN_IF_ERROR(Enter(Peek().pos));
    auto r = ParseLogical(Tok::kOr, Kind::kOr, &Parser::ParseAnd);
    Leave();
    return r;
  }
  Result<int32_t> ParseAnd() { return ParseLogical(Tok::kAnd, Kind::kAnd, &Parser::ParseNot); }

  Result<int32_t> ParseNot() {
    if (Peek().kind != Tok::kNot) return ParseRelation();
    int32_t pos = Take().pos;
    ZV_RETURN_IF_ERROR(Enter(pos));
    // The recursion lets ".NOT. .NOT. X" nest, each level adding depth.
    auto child = ParseNot();
    Leave();
    if (!child.ok()) return child.status();
    if (TypeOf(*child) && *TypeOf(*child) != Type::kLogical) {
      return ErrorAt(pos, std::string(".NOT. needs a logical operand, not ") +
                              expr::TypeName(*TypeOf(*child)));
    }
    Node n;
    n.kind = Kind::kNot;
    n.pos = pos;
    n.type = Type::kLogical;
    SetChildren(n, {*child});
    return Add(std::move(n));
  }

  // A run of operators of one precedence level, folded from the left.
  Result<int32_t> ParseChain(bool (*is_op)(const Token&, Op*), Result<int32_t> (Parser::*next)()) {
    ZV_ASSIGN_OR_RETURN(int32_t first, (this->*next)());
    Op op;
    if (!is_op(Peek(), &op)) return first;
    Node n;
    n.kind = Kind::kChain;
    n.pos = PosOf(first);
    std::vector<int32_t> kids{first};
    n.ops.push_back(Op::kAdd);
    n.op_pos.push_back(0);
    std::optional<Type> type = TypeOf(first);
    while (is_op(Peek(), &op)) {
      int32_t op_pos = Take().pos;
      ZV_ASSIGN_OR_RETURN(int32_t k, (this->*next)());
      // With both types known, ApplyType gives the result or the error. Otherwise operators
      // ordered from Op::kEq on give logical, '*' and '/' give numeric, and '+' or '-' leave the
      // type unknown.
      if (type && TypeOf(k)) {
        Result<Type> t = expr::ApplyType(op, *type, *TypeOf(k));
        if (!t.ok()) return ErrorAt(op_pos, t.status().message());
        type = *t;
      } else if (op >= Op::kEq) {
        type = Type::kLogical;
      } else if (op == Op::kMul || op == Op::kDiv) {
        type = Type::kNumeric;
      } else {
        type.reset();
      }
      kids.push_back(k);
      n.ops.push_back(op);
      n.op_pos.push_back(op_pos);
    }
    n.type = type;
    SetChildren(n, kids);
    return Add(std::move(n));
  }

  static bool IsRel(const Token& t, Op* op) {
    if (t.kind != Tok::kRel) return false;
    *op = t.op;
    return true;
  }
  static bool IsAdd(const Token& t, Op* op) {
    if (t.kind == Tok::kPlus) return *op = Op::kAdd, true;
    if (t.kind == Tok::kMinus) return *op = Op::kSub, true;
    return false;
  }
  static bool IsMul(const Token& t, Op* op) {
    if (t.kind == Tok::kStar) return *op = Op::kMul, true;
    if (t.kind == Tok::kSlash) return *op = Op::kDiv, true;
    return false;
  }

  // Precedence from lowest to highest: relations, then + and -, then * and /, then unary signs and
  // primaries.
  Result<int32_t> ParseRelation() { return ParseChain(&Parser::IsRel, &Parser::ParseSum); }
  Result<int32_t> ParseSum() { return ParseChain(&Parser::IsAdd, &Parser::ParseProduct); }
  Result<int32_t> ParseProduct() { return ParseChain(&Parser::IsMul, &Parser::ParseUnary); }

  // A leading sign is checked for a numeric operand when its type is known.
  Result<int32_t> ParseUnary() {
    Tok kind = Peek().kind;
    if (kind != Tok::kMinus && kind != Tok::kPlus) return ParsePrimary();
    int32_t pos = Take().pos;
    ZV_RETURN_IF_ERROR(Enter(pos));
    auto child = ParseUnary();
    Leave();
    if (!child.ok()) return child.status();
    if (TypeOf(*child) && *TypeOf(*child) != Type::kNumeric) {
      return ErrorAt(pos, std::string("unary ") + (kind == Tok::kMinus ? "-" : "+") +
                              " needs a number, not " + expr::TypeName(*TypeOf(*child)));
    }
    // Unary plus adds no node and returns the operand itself.
    if (kind == Tok::kPlus) return *child;
    Node& c = impl_->nodes[*child];
    // A minus on a number literal is folded into the literal, so "-5" is one node and "--5" folds
    // twice back to 5. The units value INT64_MIN is not folded because its negation does not fit
    // in 64 bits.
    if (c.kind == Kind::kLiteral && c.value.is_numeric() && c.value.num().units() != INT64_MIN) {
      c.value = Value(-c.value.num());  // a negative number literal
      c.pos = pos;
      return *child;
    }
    Node n;
    n.kind = Kind::kNegate;
    n.pos = pos;
    n.type = TypeOf(*child);
    SetChildren(n, {*child});
    return Add(std::move(n));
  }

  Result<int32_t> Literal(int32_t pos, Value v) {
    Node n;
    n.kind = Kind::kLiteral;
    n.pos = pos;
    n.type = v.type();
    n.value = std::move(v);
    return Add(std::move(n));
  }

  // t is a reference into tokens_, which does not change during parsing, so it stays valid through
  // the recursive calls below.
  Result<int32_t> ParsePrimary() {
    const Token& t = Take();
    switch (t.kind) {
      case Tok::kNumber: {
        Result<Decimal> d = Decimal::Parse(t.text);
        // Any failure of Decimal::Parse is reported as out of range.
        if (!d.ok()) return ErrorAt(t.pos, "number out of range");
        return Literal(t.pos, Value(*d));
      }
      case Tok::kString:
        if (t.text.size() > Expr::kMaxTextLength) return ErrorAt(t.pos, "string too long");
        return Literal(t.pos, Value(t.text));
      case Tok::kLogical: return Literal(t.pos, Value(t.logical));
      case Tok::kDate: {
        Result<Date> d = ParseDateLiteral(t.text);
        if (!d.ok()) return ErrorAt(t.pos, "bad date {" + t.text + "}");
        return Literal(t.pos, Value(*d));
      }
      // Parentheses make no node of their own; the inner expression's index is returned as is.
      case Tok::kLParen: {
        ZV_ASSIGN_OR_RETURN(int32_t inner, ParseOr());
        if (Peek().kind != Tok::kRParen) {
          return ErrorAt(Peek().pos, "missing ')'");
        }
        Take();
        return inner;
      }
      case Tok::kName: return ParseName(t);
      default: return Unexpected(t);
    }
  }

  Result<int32_t> ParseName(const Token& t) {
    if (Peek().kind == Tok::kLParen) return ParseCall(t);
    if (Peek().kind == Tok::kArrow || Peek().kind == Tok::kDot) {
      bool arrow = Take().kind == Tok::kArrow;
      const Token& field = Take();
      if (field.kind != Tok::kName) {
        return ErrorAt(field.pos, std::string("field name expected after ") +
                                      (arrow ? "'->'" : "'.'"));
      }
      // M->X and M.X name the memory variable X, not a field of an alias named M.
      if (t.text == "M") return NameNode(t.pos, "", field.text, true);
      return NameNode(t.pos, t.text, field.text, false);
    }
    return NameNode(t.pos, "", t.text, false);
  }

  // Without a binder, names stay unresolved for the evaluator. With a binder, a bound field
  // becomes a typed kField. An alias that does not bind is an error, and any other name must pass
  // the Variable probe. The probed value is discarded and the variable's type stays unknown.
  Result<int32_t> NameNode(int32_t pos, std::string alias, std::string name, bool variable) {
    Node n;
    n.pos = pos;
    n.alias = std::move(alias);
    n.name = std::move(name);
    n.kind = variable ? Kind::kVariable : Kind::kName;
    if (EvalContext* binder = options_.binder) {
      if (!variable) {
        if (std::optional<FieldBinding> b = binder->BindField(n.alias, n.name)) {
          n.kind = Kind::kField;
          n.binding = *b;
          n.type = b->type;
          return Add(std::move(n));
        }
        if (!n.alias.empty()) {
          return ErrorAt(pos, "unknown field " + n.alias + "->" + n.name);
        }
      }
      Value probe;
      Status s = binder->Variable(n.name, &probe);
      // Only kNotFound becomes "unknown name"; other failures of the probe are returned unchanged.
      if (s.code() == Code::kNotFound) return ErrorAt(pos, "unknown name " + n.name);
      ZV_RETURN_IF_ERROR(s);
      n.kind = Kind::kVariable;
    }
    return Add(std::move(n));
  }

  // The whole argument list counts as one nesting level, entered at the function name's position.
  Result<int32_t> ParseCall(const Token& t) {
    int32_t pos = t.pos;
    std::string name = t.text;
    Take();  // (
    ZV_RETURN_IF_ERROR(Enter(pos));
    std::vector<int32_t> args;
    if (Peek().kind != Tok::kRParen) {
      while (true) {
        auto arg = ParseOr();
        if (!arg.ok()) {
          Leave();
          return arg.status();
        }
        args.push_back(*arg);
        if (Peek().kind != Tok::kComma) break;
        Take();
        // The check comes after a comma, so 32 arguments are allowed and a comma after the 32nd is
        // refused.
        if (args.size() >= 32) return ErrorAt(pos, "too many arguments for " + name);
      }
    }
    Leave();
    if (Peek().kind != Tok::kRParen) {
      // "F(1" reports a missing ')', while "F(1 2)" reports the unexpected number.
      if (Peek().kind == Tok::kEnd) return ErrorAt(Peek().pos, "missing ')' of " + name);
      return Unexpected(Peek());
    }
    Take();

    Node n;
    n.kind = Kind::kCall;
    n.pos = pos;
    n.name = name;
    // IIF and IF are not looked up as functions. They become a kIif node with exactly three
    // children, and they get a result type only when both branches have the same known type.
    if (name == "IIF" || name == "IF") {
      if (args.size() != 3) return ErrorAt(pos, name + " takes 3 arguments");
      if (TypeOf(args[0]) && *TypeOf(args[0]) != Type::kLogical) {
        return ErrorAt(PosOf(args[0]), "condition of " + name + " must be logical, not " +
                                           expr::TypeName(*TypeOf(args[0])));
      }
      n.kind = Kind::kIif;
      if (TypeOf(args[1]) && TypeOf(args[1]) == TypeOf(args[2])) n.type = TypeOf(args[1]);
      SetChildren(n, args);
      return Add(std::move(n));
    }

    int min_args = 0, max_args = 0;
    ZV_RETURN_IF_ERROR(Resolve(&n, &min_args, &max_args));
    int argc = static_cast<int>(args.size());
    if (argc < min_args || argc > max_args) {
      // E.g. min 1 and max 3 give "takes 1 to 3 arguments".
      std::string counts = min_args == max_args
                               ? std::to_string(min_args)
                               : std::to_string(min_args) + " to " + std::to_string(max_args);
      return ErrorAt(pos, n.name + " takes " + counts +
                              (max_args == 1 && min_args == 1 ? " argument" : " arguments"));
    }
    if (n.builtin) {
      // args holds one type letter per argument, and its last letter repeats for any further
      // arguments; '?' accepts any type. The letter is cast straight to a Type, which is how
      // TypeName can name it.
      const char* arg_types = n.builtin->args;
      for (int k = 0; k < argc; ++k) {
        char want = arg_types[std::min<size_t>(static_cast<size_t>(k), std::strlen(arg_types) - 1)];
        std::optional<Type> have = TypeOf(args[k]);
        if (want != '?' && have && expr::TypeLetter(*have) != want) {
          return ErrorAt(PosOf(args[k]),
                         "argument " + std::to_string(k + 1) + " of " + n.name + " must be " +
                             expr::TypeName(static_cast<Type>(want)) + ", not " +
                             expr::TypeName(*have));
        }
      }
      // Result letter '1' means the type of the first argument, '?' means unknown, and any other
      // letter is the type itself.
      char r = n.builtin->result;
      if (r == '1') {
        n.type = argc > 0 ? TypeOf(args[0]) : std::nullopt;
      } else if (r != '?') {
        n.type = static_cast<Type>(r);
      }
    }
    SetChildren(n, args);
    return Add(std::move(n));
  }

  // Finds the function of n->name: a built-in or an application function,
  // by its full name or by an unambiguous abbreviation of four letters or
  // more (SUBS for SUBSTR).
  Status Resolve(Node* n, int* min_args, int* max_args) {
    const std::string& name = n->name;
    const expr::Builtin* b = nullptr;
    const FunctionTable::Entry* app = nullptr;
    for (const expr::Builtin& f : expr::Builtins()) {
      if (name == f.name) b = &f;
    }
    if (!b && options_.functions) app = options_.functions->Find(name);
    if (!b && !app && name.size() >= 4) {
      int found = 0;
      for (const expr::Builtin& f : expr::Builtins()) {
        if (std::string_view(f.name).starts_with(name)) b = &f, ++found;
      }
      if (options_.functions) {
        for (const FunctionTable::Entry& e : options_.functions->entries()) {
          if (std::string_view(e.name).starts_with(name)) app = &e, ++found;
        }
      }
      if (found > 1) return ErrorAt(n->pos, "ambiguous function name " + name);
    }
    if (b) {
      n->builtin = b;
      // The node takes the full name, so later messages and the evaluator see "SUBSTR" even when
      // the text said "SUBS".
      n->name = b->name;
      *min_args = b->min_args;
      *max_args = b->max_args;
      return Status::Ok();
    }
    if (app) {
      n->app = app->fn;
      n->name = app->name;
      // An application function's result type comes from its registration; its arguments get no
      // type checks.
      n->type = app->result;
      *min_args = app->min_args;
      *max_args = app->max_args;
      return Status::Ok();
    }
    return ErrorAt(n->pos, "unknown function " + name);
  }

  // Run and Field move impl_ into the Expr, so each Parser is good for one parse.
  std::unique_ptr<Expr::Impl> impl_;
  const CompileOptions& options_;
  std::vector<Token> tokens_;
  size_t next_ = 0;
  int depth_ = 0;
};

// ------------------------------------------------------------------- Expr --

Expr::Expr(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Expr::Expr(Expr&&) noexcept = default;
Expr& Expr::operator=(Expr&&) noexcept = default;
Expr::~Expr() = default;

// The temporary Parser lives until the end of this statement, so its reference to options stays
// valid.
Result<Expr> Expr::Compile(std::string_view text, const CompileOptions& options) {
  return Parser(text, options).Run();
}

Result<Expr> Expr::FieldOf(std::string_view name, std::string_view alias, EvalContext* binder) {
  CompileOptions options;
  options.binder = binder;
  // The display text is written in alias->name form, while the tree itself comes from Field and
  // not from parsing this text.
  std::string text = alias.empty() ? std::string(name) : std::string(alias) + "->" + std::string(name);
  return Parser(text, options).Field(alias, name);
}

// Empty when the result type is only known at run time.
std::optional<Type> Expr::type() const { return impl_->nodes[impl_->root].type; }
const std::string& Expr::text() const { return impl_->text; }

namespace {

// Marks an expression as being evaluated; its scratch values are in use.
class BusyGuard {
 public:
  explicit BusyGuard(bool* busy) : busy_(busy) { *busy_ = true; }
  ~BusyGuard() { *busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool* busy_;
};

}  // namespace

Status Expr::Evaluate(EvalContext& ctx, Value* out) const {
  // An expression already being evaluated, e.g. one reached again through a lookup in ctx, is
  // refused, because its scratch values are still in use.
  if (impl_->busy) return BadInput("expression used inside itself: " + impl_->text);
  BusyGuard guard(&impl_->busy);
  expr::Evaluator ev(*impl_, ctx);
  // v points into storage used by this evaluation, so the result is copied into out before the
  // guard is released.
  const Value* v = ev.Eval(impl_->root);
  if (v == nullptr) return ev.status();
  if (v->is_char()) {
    // Character results are written into out's string through mutable_str; other types are
    // assigned whole.
    out->mutable_str().assign(v->str());
  } else {
    *out = *v;
  }
  return Status::Ok();
}

Result<Value> Expr::Evaluate(EvalContext& ctx) const {
  Value v;
  ZV_RETURN_IF_ERROR(Evaluate(ctx, &v));
  return v;
}

// Same guard as Evaluate, but a result that is not logical is an error naming its type and the
// expression text.
Result<bool> Expr::Test(EvalContext& ctx) const {
  if (impl_->busy) return BadInput("expression used inside itself: " + impl_->text);
  BusyGuard guard(&impl_->busy);
  expr::Evaluator ev(*impl_, ctx);
  const Value* v = ev.Eval(impl_->root);
  if (v == nullptr) return ev.status();
  if (!v->is_logical()) {
    return BadInput(std::string("condition is ") + expr::TypeName(v->type()) +
                    ", not logical: " + impl_->text);
  }
  return v->logical();
}

}  // namespace zv::xbase
