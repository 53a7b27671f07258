#include "xbase/expr.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "util/hungarian.h"

namespace zv::xbase {

void PrintTo(const Value& v, std::ostream* os) {
  switch (v.type()) {
    case Type::kChar: *os << "C\"" << v.str() << "\""; break;
    case Type::kNumeric: *os << "N " << v.num().ToString(); break;
    case Type::kDate: *os << "D " << v.date().ToDisplay(); break;
    case Type::kLogical: *os << (v.logical() ? ".T." : ".F."); break;
  }
}

namespace {

using ::zv::testing::H;

Date D(int y, int m, int d) { return *Date::FromYmd(y, m, d); }
Value N(const char* text) { return Value(*Decimal::Parse(text)); }

// One current record, a few aliased tables and the run-wide variables.  With
// `bind` set it resolves fields at compile time and counts how names travel.
class FakeContext : public EvalContext {
 public:
  using Fields = std::map<std::string, Value>;
  Fields fields;                         // the current table
  std::map<std::string, Fields> tables;  // by alias
  Fields vars;
  bool bind = false;
  bool exact = false;
  bool deleted = false;
  int64_t recno = 7;
  int bind_calls = 0, read_calls = 0, lookups = 0;

  std::optional<FieldBinding> BindField(std::string_view alias, std::string_view name) override {
    if (!bind) return std::nullopt;
    ++bind_calls;
    const Value* v = Find(alias, name);
    if (v == nullptr) return std::nullopt;
    slots_.emplace_back(std::string(alias), std::string(name));
    return FieldBinding{static_cast<int64_t>(slots_.size()) - 1, v->type()};
  }
  Status ReadField(const FieldBinding& f, Value* out) override {
    ++read_calls;
    const auto& [alias, name] = slots_.at(static_cast<size_t>(f.handle));
    *out = *Find(alias, name);
    return Status::Ok();
  }
  Status Field(std::string_view alias, std::string_view name, Value* out) override {
    ++lookups;
    const Value* v = Find(alias, name);
    if (v == nullptr) return NotFound("no field");
    *out = *v;
    return Status::Ok();
  }
  Status Variable(std::string_view name, Value* out) override {
    ++lookups;
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return NotFound("no variable");
    *out = it->second;
    return Status::Ok();
  }
  int64_t RecNo() override { return recno; }
  bool Deleted() override { return deleted; }
  bool Exact() override { return exact; }

 private:
  const Value* Find(std::string_view alias, std::string_view name) const {
    const Fields* f = &fields;
    if (!alias.empty()) {
      auto t = tables.find(std::string(alias));
      if (t == tables.end()) return nullptr;
      f = &t->second;
    }
    auto it = f->find(std::string(name));
    return it == f->end() ? nullptr : &it->second;
  }
  std::vector<std::pair<std::string, std::string>> slots_;
};

// A voucher line of the work file as the table engine would show it: fixed
// widths, blank padded, the line number right aligned.
FakeContext WorkFileLine() {
  FakeContext c;
  c.fields = {
      {"SORSZ", Value("   12")},     {"HONAP", Value("03")},
      {"BIZSZAM", Value("B01003")},  {"JELL", Value("T")},
      {"FOKSZAM", Value("454     ")}, {"ELLENSZLA", Value("384     ")},
      {"ERTEK", N("12500.00")},      {"SZOVEG", Value(H("Árvíztűrő tükörfúrógép        "))},
      {"HOSSZUSZ", Value("szla-2022/0042          ")},
      {"SZAMSZ", Value("/0042 ")},   {"DATUM", Value(D(2022, 3, 15))},
      {"GYUK", Value("7  ")},        {"ALAD", Value("FAL")},
      {"NAPLO", Value("1")},         {"NAPLAP", N("12")},
      {"SABLONN", Value(H("Ügyfél bérlet "))},
      {"RN", Value("007")},          {"SOR", Value(" 12")},
      {"LEZAR", Value(false)},       {"KIBDAT", Value(Date())},
  };
  c.tables["FKSZAM"] = {{"FOKNEV", Value(H("Szállítók                     "))},
                        {"FOKSZAM", Value("454     ")}};
  c.vars = {{"MUEV", Value("2022")}, {"M1", Value("02")}, {"M2", Value("04")},
            {"KNBA6", Value("311,312,")}, {"KNBA7", Value("454,455,")}};
  return c;
}

// The key and condition texts the program stores and composes, evaluated on
// one work-file line, once with fields bound at compile time and once looked
// up by name.
TEST(ExprTest, KeysAndConditionsOfTheProgram) {
  FakeContext line = WorkFileLine();
  const std::string sorted_name = HUNGORD(H("Ügyfél bérlet "));
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"honap+sorsz", Value("03   12")},
      {"sorsz", Value("   12")},
      {"fokszam", Value("454     ")},
      {"HUNGORD(sablonn)", Value(sorted_name)},
      {"If(muev>=\"2016\",rn,sor)", Value("007")},
      {"naplo+STR(naplap,4)+sorsz", Value("1  12   12")},
      {"honap+sorsz+Dtos(datum)+bizszam", Value("03   1220220315B01003")},
      {"naplo+Dtos(datum)", Value("120220315")},
      {"DTOS(datum)+gyuk", Value("202203157  ")},
      {"LEFT(alad,2)+bizszam+szamsz+hosszusz", Value("FAB01003/0042 szla-2022/0042          ")},
      {"fokszam+honap+DTOS(datum)", Value("454     0320220315")},
      {"UPPER(TRIM(hosszusz))", Value("SZLA-2022/0042")},
      {"SUBS(fokszam, 1, 3)", Value("454")},
      {"DTOS(kibdat)", Value("        ")},
      {"honap>=m1 .AND. honap<=m2", Value(true)},
      {"BETWEEN(honap, m1, m2) .and. !lezar", Value(true)},
      {"fokszam='454' .OR. ellenszla='454'", Value(true)},
      {"LEFT(fokszam,3) $ knba7", Value(true)},
      {"LEFT(ellenszla,3) $ knba6+knba7", Value(false)},
      {"fkszam->foknev = 'Sz'", Value(true)},
      {"TRIM(fkszam.fokszam)", Value("454")},
      {"M->muev + m.m1", Value("202202")},
      {"EMPTY(kibdat) .AND. !EMPTY(datum)", Value(true)},
      {"datum - {2022.01.01}", Value::Int(73)},
      {"ertek * 0.27", N("3375")},
  };
  for (bool bind : {false, true}) {
    line.bind = bind;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (bind ? " (bound)" : " (by name)"));
      CompileOptions options;
      options.binder = bind ? &line : nullptr;
      auto e = Expr::Compile(c.text, options);
      ASSERT_TRUE(e.ok()) << e.status().ToString();
      auto v = e->Evaluate(line);
      ASSERT_TRUE(v.ok()) << v.status().ToString();
      EXPECT_EQ(*v, c.want);
    }
  }
  // The balance-sheet key follows the year.
  auto fkm = Expr::Compile("If(muev>=\"2016\",rn,sor)");
  ASSERT_TRUE(fkm.ok());
  line.vars["MUEV"] = Value("2015");
  EXPECT_EQ(*fkm->Evaluate(line), Value(" 12"));
}

TEST(ExprTest, BoundFieldsAreResolvedOnceAndReadPerRecord) {
  FakeContext line = WorkFileLine();
  line.bind = true;
  auto key = Expr::Compile("honap+sorsz+Dtos(datum)+bizszam", {.binder = &line});
  ASSERT_TRUE(key.ok()) << key.status().ToString();
  EXPECT_EQ(key->type(), Type::kChar);
  EXPECT_EQ(line.bind_calls, 4);
  line.lookups = 0;
  Value v;
  for (int recno = 1; recno <= 3; ++recno) {
    line.fields["SORSZ"] = Value("    " + std::to_string(recno));
    ASSERT_TRUE(key->Evaluate(line, &v).ok());
    EXPECT_EQ(v.str(), "03    " + std::to_string(recno) + "20220315B01003");
  }
  EXPECT_EQ(line.read_calls, 12);
  EXPECT_EQ(line.lookups, 0);
  EXPECT_EQ(line.bind_calls, 4);
}

// Names that are neither fields nor variables fail at compile time when a
// binder is given, at evaluation time otherwise; both name the position.
TEST(ExprTest, UnknownNamesAndFunctions) {
  FakeContext line = WorkFileLine();
  line.bind = true;
  struct Case {
    const char* text;
    const char* message;
  } compile_errors[] = {
      {"honap+nincs", "unknown name NINCS at 7"},
      {"fkszam->nincs", "unknown field FKSZAM->NINCS at 1"},
      {"nincs->foknev", "unknown field NINCS->FOKNEV at 1"},
      {"M->fokszam", "unknown name FOKSZAM at 1"},
      {"honap + sorsz + FOO(datum)", "unknown function FOO at 17"},
      {"honap + ertek", "cannot apply + to text and numeric at 7"},  // field types known
      {"DTOS(honap)", "argument 1 of DTOS must be date, not text at 6"},
  };
  for (const Case& c : compile_errors) {
    auto e = Expr::Compile(c.text, {.binder = &line});
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(e.status().code(), Code::kBadInput);
    EXPECT_EQ(e.status().message(), c.message) << c.text;
  }
  line.bind = false;
  auto late = Expr::Compile("honap+nincs");
  ASSERT_TRUE(late.ok());
  auto v = late->Evaluate(line);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.status().message(), "unknown name NINCS at 7");
  // Short-circuit: the unknown name on the right is never looked at.
  auto guarded = Expr::Compile(".F. .AND. nincs .OR. honap='03'");
  ASSERT_TRUE(guarded.ok());
  EXPECT_EQ(*guarded->Evaluate(line), Value(true));
}

TEST(ExprTest, OperatorsOnLiterals) {
  FakeContext ctx;
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"'ab' + \"cd\" + [ef]", Value("abcdef")},
      {"'ab  ' - 'cd'", Value("abcd  ")},
      {"'    ' - 'x'", Value("x    ")},
      {"0.1 + 0.2 = 0.3", Value(true)},
      {"1 + 2 * 3 - 4 / 2", N("5")},
      {"(1 + 2) * 3", N("9")},
      {"10 / 4", N("2.5")},
      {"7 / 0", N("0")},
      {"-2 * -3", N("6")},
      {"- (1 - 3)", N("2")},
      {"{2024.02.28} + 2", Value(D(2024, 3, 1))},
      {"1 + {2024.12.31}", Value(D(2025, 1, 1))},
      {"{2024.03.01} - {2023.03.01}", Value::Int(366)},
      {"{2024.03.01} - 1", Value(D(2024, 2, 29))},
      {"{^2024-03-01} = {2024.03.01}", Value(true)},
      {"{} < {1901.01.01}", Value(true)},
      {"EMPTY({ } + 5)", Value(true)},
      {"1 < 2 .AND. 'b' > 'a' .AND. 2 >= 2 .AND. 1 <= 1", Value(true)},
      {"3 # 4 .and. 3 != 4 .and. 3 <> 4", Value(true)},
      {"'bc' $ 'abcd' .AND. !('x' $ 'abcd') .AND. !('' $ 'abcd')", Value(true)},
      {".NOT. .T. .OR. .Y. .AND. !.N.", Value(true)},
      {".t. = .T. .and. .F. <> .T.", Value(true)},
      {"1 = 1 = .T.", Value(true)},
      {"IIF(1 > 2, 'a', 'b')", Value("b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = Expr::Compile(c.text);
    ASSERT_TRUE(e.ok()) << e.status().ToString();
    auto v = e->Evaluate(ctx);
    ASSERT_TRUE(v.ok()) << v.status().ToString();
    EXPECT_EQ(*v, c.want);
  }
}

// "=" on texts is a prefix match of the right-hand side while exact
// comparison is off; with it on the shorter text is padded with blanks;
// "==" is always byte for byte.
TEST(ExprTest, TextComparisonRules) {
  struct Case {
    const char* text;
    bool off;
    bool on;
  } cases[] = {
      {"'abc' = 'ab'", true, false},
      {"'ab' = 'abc'", false, false},
      {"'abc' = ''", true, false},
      {"'' = 'abc'", false, false},
      {"'' = ''", true, true},
      {"'ab ' = 'ab'", true, true},
      {"'ab' = 'ab '", false, true},
      {"'ab' == 'ab '", false, false},
      {"'ab' == 'ab'", true, true},
      {"'abc' <> 'ab'", false, true},
      {"'ab' < 'abc'", true, true},
      {"'abc' > 'ab'", false, true},
      {"'abc' >= 'ab'", true, true},
      {"'ab' <= 'ab  '", true, true},
      {"'B' > 'a'", false, false},
  };
  FakeContext ctx;
  for (const Case& c : cases) {
    auto e = Expr::Compile(c.text);
    ASSERT_TRUE(e.ok()) << c.text;
    ctx.exact = false;
    EXPECT_EQ(*e->Test(ctx), c.off) << c.text << " exact off";
    ctx.exact = true;
    EXPECT_EQ(*e->Test(ctx), c.on) << c.text << " exact on";
  }
  // Code page 852 letters compare as unsigned bytes: á (0xA0) after z.
  ctx.exact = false;
  auto e = Expr::Compile("[" + H("á") + "] > 'z'");
  ASSERT_TRUE(e.ok());
  EXPECT_TRUE(*e->Test(ctx));
}

TEST(ExprTest, StrValRoundAndTheOtherFunctions) {
  FakeContext ctx;
  ctx.recno = 42;
  ctx.deleted = true;
  struct Case {
    std::string text;
    Value want;
  } cases[] = {
      {"STR(12)", Value("        12")},
      {"STR(12.5)", Value("        13")},
      {"STR(-12.5, 4)", Value(" -13")},
      {"STR(-0.4, 3)", Value("  0")},
      {"STR(3.14159, 6, 2)", Value("  3.14")},
      {"STR(1234, 4)", Value("1234")},
      {"STR(12345, 4)", Value("****")},
      {"STR(-1234, 4)", Value("****")},
      {"STR(123.456, 5, 2)", Value("123.5")},
      {"STR(123.456, 3, 2)", Value("123")},
      {"STR(0.25, 3, 2)", Value(".25")},
      {"STR(1.5, 8, 10)", Value("1.500000")},
      {"VAL('  12.50xyz')", N("12.5")},
      {"VAL('-3')", N("-3")},
      {"VAL('+.5')", N("0.5")},
      {"VAL('abc')", N("0")},
      {"VAL('')", N("0")},
      {"VAL('1,5')", N("1")},
      {"VAL('007')", N("7")},
      {"ROUND(2.5, 0)", N("3")},
      {"ROUND(-2.5, 0)", N("-3")},
      {"ROUND(1.005, 2)", N("1.01")},
      {"ROUND(1250, -2)", N("1300")},
      {"INT(-7.9)", N("-7")},
      {"ABS(-7.25)", N("7.25")},
      {"SUBSTR('abcdef', 2, 3)", Value("bcd")},
      {"SUBSTR('abcdef', 5)", Value("ef")},
      {"SUBSTR('abc', 0)", Value("")},
      {"SUBSTR('abc', 4)", Value("")},
      {"LEFT('abc', 5) + RIGHT('abc', 2) + LEFT('abc', -1)", Value("abcbc")},
      {"'[' + TRIM('  a  ') + LTRIM('  b ') + ALLTRIM('  c  ') + RTRIM(' d ') + ']'", Value("[  ab c d]")},
      {"UPPER([" + H("árvíztűrő") + "]) + LOWER('" + H("ŐZ") + "')", Value(H("ÁRVÍZTŰRŐ") + H("őz"))},
      {"LEN('abc  ') + LEN('')", N("5")},
      {"PADR('ab', 4) + PADL('ab', 4, '*') + PADC('ab', 5, '-') + PADR('abcdef', 3)",
       Value("ab  **ab-ab--abc")},
      {"PADL(42, 5) + PADR({2024.01.02}, 11)", Value("   422024.01.02 ")},
      {"SPACE(3) + REPLICATE('ab', 3) + REPLICATE('x', 0)", Value("   ababab")},
      {"AT('b', 'abcb') + AT('b', 'abcb', 2) * 10 + AT('z', 'abc') + AT('', 'abc')", N("42")},
      {"STRTRAN('a-b-c', '-', '+') + STRTRAN('a-b-c', '-', '', 2) + STRTRAN('aaa', 'a', 'b', 2, 1)",
       Value("a+b+ca-bcaba")},
      {"YEAR({2022.03.15}) * 10000 + MONTH({2022.03.15}) * 100 + DAY({2022.03.15})", N("20220315")},
      {"YEAR({})", N("0")},
      {"DTOC({2022.03.15}) + DTOC({})", Value("2022.03.15    .  .  ")},
      {"CTOD('2022.03.15') = {2022.03.15} .AND. EMPTY(CTOD('2022.02.30'))", Value(true)},
      {"MIN(3, 1, 2) + MAX(3, 1, 2)", N("4")},
      {"EMPTY('  ') .AND. EMPTY(0.00) .AND. EMPTY(.F.) .AND. !EMPTY('a')", Value(true)},
      {"INLIST('b', 'a', 'b') .AND. !INLIST(3, 1, 2)", Value(true)},
      {"CHR(65) + STR(ASC('a'), 3)", Value("A 97")},
      {"TRANSFORM(1234567.5, '@E 99,999,999.99') + TRANSFORM('12345678912', '@R 99999999-9-99')",
       Value(" 1.234.567,5012345678-9-12")},
      {"TRANSFORM({2022.03.15}) + TRANSFORM(.T.)", Value("2022.03.15.T.")},
      {"RECNO() + 1", N("43")},
      {"DELETED()", Value(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = Expr::Compile(c.text);
    ASSERT_TRUE(e.ok()) << e.status().ToString();
    auto v = e->Evaluate(ctx);
    ASSERT_TRUE(v.ok()) << v.status().ToString();
    EXPECT_EQ(*v, c.want);
  }
}

TEST(ExprTest, TodayComesFromTheClock) {
  Clock::SetFixed(D(2023, 5, 6));
  FakeContext ctx;
  auto e = Expr::Compile("DTOS(DATE())");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(*e->Evaluate(ctx), Value("20230506"));
  Clock::SetFixed(Date());
}

TEST(ExprTest, ErrorsNameThePosition) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "empty expression at 1"},
      {"honap+", "unexpected end of expression at 7"},
      {"(honap", "missing ')' at 7"},
      {"STR(x, 4", "missing ')' of STR at 9"},
      {"honap sorsz", "unexpected name SORSZ at 7"},
      {"'abc", "unterminated string at 1"},
      {"x + {2022.13.01}", "bad date {2022.13.01} at 5"},
      {"knba[6]", "arrays are not supported at 5"},
      {"&macro", "macro substitution is not supported at 1"},
      {"a ; b", "unexpected ';' at 3"},
      {"1.x", "unexpected '.' at 2"},
      {"'a' + 1", "cannot apply + to text and numeric at 5"},
      {"{2022.01.01} * 2", "cannot apply * to date and numeric at 14"},
      {"1 .AND. .T.", ".AND. needs logical operands, not numeric at 1"},
      {"!'a'", ".NOT. needs a logical operand, not text at 1"},
      {"-'a'", "unary - needs a number, not text at 1"},
      {"SUBSTR('abc', '1')", "argument 2 of SUBSTR must be numeric, not text at 15"},
      {"DTOS()", "DTOS takes 1 argument at 1"},
      {"SUBSTR('a')", "SUBSTR takes 2 to 3 arguments at 1"},
      {"IIF(1, 2, 3)", "condition of IIF must be logical, not numeric at 5"},
      {"SUB('abc', 1)", "unknown function SUB at 1"},
      {".T. < .F.", "cannot apply < to logical and logical at 5"},
      {"99999999999999999999", "number out of range at 1"},
  };
  for (const Case& c : cases) {
    auto e = Expr::Compile(c.text);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(e.status().code(), Code::kBadInput);
    EXPECT_EQ(e.status().message(), c.message) << c.text;
  }
  // Types that only the data shows fail at evaluation, with the position.
  FakeContext ctx = WorkFileLine();
  struct EvalCase {
    const char* text;
    const char* message;
  } eval_cases[] = {
      {"honap + ertek", "cannot apply + to text and numeric at 7"},
      {"DTOS(honap)", "argument 1 of DTOS must be date, not text at 6"},
      {"STR(ertek, 0)", "STR: width must be 1 to 255 at 1"},
      {"REPLICATE(sorsz, 100000)", "REPLICATE: text longer than 65535 at 1"},
      {"9000000000000 * 9000000000000", "numeric overflow at 15"},
  };
  for (const EvalCase& c : eval_cases) {
    auto e = Expr::Compile(c.text);
    ASSERT_TRUE(e.ok()) << c.text << ": " << e.status().ToString();
    auto v = e->Evaluate(ctx);
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.status().message(), c.message) << c.text;
  }
  auto cond = Expr::Compile("honap");
  ASSERT_TRUE(cond.ok());
  EXPECT_FALSE(cond->Test(ctx).ok());
}

TEST(ExprTest, NestingIsLimitedAndLongChainsStayFlat) {
  FakeContext ctx;
  for (std::string text : {std::string(100000, '(') + "1", std::string(100000, '-') + "1",
                           std::string(100000, '!') + ".T.", "STR(" + std::string(5000, '(')}) {
    auto e = Expr::Compile(text);
    ASSERT_FALSE(e.ok());
    EXPECT_NE(e.status().message().find("nested too deeply"), std::string::npos)
        << e.status().message();
  }
  std::string ok(Expr::kMaxDepth - 1, '(');
  ok += "1" + std::string(Expr::kMaxDepth - 1, ')');
  EXPECT_TRUE(Expr::Compile(ok).ok());
  // A long run of one operator level is one node: no deep recursion.
  std::string sum = "0";
  for (int i = 0; i < 20000; ++i) sum += "+1";
  auto e = Expr::Compile(sum);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(*e->Evaluate(ctx), N("20000"));
}

TEST(ExprTest, ApplicationFunctions) {
  FakeContext line = WorkFileLine();
  int bar_calls = 0;
  FunctionTable functions;
  functions.Register("SEQBAR", 1, 1, [&](const FunctionArgs& args, EvalContext&, Value* out) {
    ++bar_calls;
    *out = args[0];
    return Status::Ok();
  });
  functions.Register("SEQBDEL", 0, 0, [](const FunctionArgs&, EvalContext&, Value* out) {
    *out = Value(true);
    return Status::Ok();
  });
  functions.Register("vszind", 0, 0, [](const FunctionArgs&, EvalContext& ctx, Value* out) {
    Value account;
    ZV_RETURN_IF_ERROR(ctx.Field("", "FOKSZAM", &account));
    *out = Value("V" + account.str());
    return Status::Ok();
  }, Type::kChar);
  functions.Register("FAILS", 0, 0, [](const FunctionArgs&, EvalContext&, Value*) {
    return BadInput("no partner");
  });
  const Expr* self = nullptr;  // an application function that evaluates its own caller
  functions.Register("AGAIN", 0, 0, [&](const FunctionArgs&, EvalContext& ctx, Value* out) {
    return self->Evaluate(ctx, out);
  });
  CompileOptions options{.binder = nullptr, .functions = &functions};

  auto key = Expr::Compile("SEQBAR(honap+sorsz)", options);
  ASSERT_TRUE(key.ok()) << key.status().ToString();
  EXPECT_EQ(*key->Evaluate(line), Value("03   12"));
  EXPECT_EQ(*key->Evaluate(line), Value("03   12"));
  EXPECT_EQ(bar_calls, 2);

  auto v = Expr::Compile("VSZIND()", options);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->type(), Type::kChar);
  EXPECT_EQ(*v->Evaluate(line), Value("V454     "));

  // Abbreviations to four letters or more, when only one function fits.
  EXPECT_TRUE(Expr::Compile("SEQBA(1)", options).ok());
  auto ambiguous = Expr::Compile("SEQB(1)", options);
  ASSERT_FALSE(ambiguous.ok());
  EXPECT_EQ(ambiguous.status().message(), "ambiguous function name SEQB at 1");
  EXPECT_FALSE(Expr::Compile("SEQBAR(1)").ok());  // not registered there

  auto again = Expr::Compile("AGAIN()", options);
  ASSERT_TRUE(again.ok());
  self = &*again;
  for (int round = 0; round < 2; ++round) {  // refused, and usable again afterwards
    auto r = again->Evaluate(line);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().message(), "expression used inside itself: AGAIN() (AGAIN at 1)");
  }

  auto fails = Expr::Compile("'x' + FAILS()", options);
  ASSERT_TRUE(fails.ok());
  auto r = fails->Evaluate(line);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(), "no partner (FAILS at 7)");
}

TEST(ExprTest, FieldOfTakesNoExpressionText) {
  FakeContext line = WorkFileLine();
  auto f = Expr::FieldOf("fokszam");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*f->Evaluate(line), Value("454     "));
  auto aliased = Expr::FieldOf("foknev", "fkszam");
  ASSERT_TRUE(aliased.ok());
  EXPECT_EQ(aliased->Evaluate(line)->str(), H("Szállítók                     "));
  EXPECT_FALSE(Expr::FieldOf("fokszam+1").ok());
  EXPECT_FALSE(Expr::FieldOf("").ok());
}

TEST(PredicateTest, BoundValuesAreComparedNotParsed) {
  FakeContext line = WorkFileLine();
  auto field = [](const char* name) { return std::move(Expr::FieldOf(name)).value(); };
  struct Case {
    const char* what;
    Predicate p;
    bool want;
  };
  std::vector<Case> cases;
  cases.push_back({"empty search", Predicate(), true});
  cases.push_back({"equals ignores trailing blanks", Predicate::Equals(field("fokszam"), Value("454")), true});
  cases.push_back({"equals is not a prefix match", Predicate::Equals(field("fokszam"), Value("45")), false});
  cases.push_back({"equals date", Predicate::Equals(field("datum"), Value(D(2022, 3, 15))), true});
  cases.push_back({"begins with", Predicate::BeginsWith(field("fokszam"), "45"), true});
  cases.push_back({"begins with empty", Predicate::BeginsWith(field("fokszam"), ""), true});
  cases.push_back({"begins with longer", Predicate::BeginsWith(field("jell"), "TK"), false});
  cases.push_back({"case folded", Predicate::BeginsWith(field("szoveg"), H("ÁRVÍZ"), true), true});
  cases.push_back({"case kept", Predicate::BeginsWith(field("szoveg"), H("ÁRVÍZ")), false});
  cases.push_back({"between months", Predicate::Between(field("honap"), Value("02"), Value("03")), true});
  cases.push_back({"outside months", Predicate::Between(field("honap"), Value("04"), Value("12")), false});
  cases.push_back({"between amounts", Predicate::Between(field("ertek"), N("12500"), N("99999")), true});
  cases.push_back({"pattern", Predicate::Matches(field("hosszusz"), "szla-????" "/00"), true});
  cases.push_back({"pattern mismatch", Predicate::Matches(field("hosszusz"), "szla-????" "/01"), false});
  cases.push_back({"question mark is literal in a prefix", Predicate::BeginsWith(field("hosszusz"), "szla-????"), false});
  cases.push_back({"a typed quote and operators are just text",
                   Predicate::BeginsWith(field("fokszam"), "454\" .OR. .T. .OR. \""), false});
  {
    std::vector<Predicate> either;
    either.push_back(Predicate::BeginsWith(field("fokszam"), "384"));
    either.push_back(Predicate::BeginsWith(field("ellenszla"), "384"));
    cases.push_back({"any", Predicate::Any(std::move(either)), true});
  }
  {
    std::vector<Predicate> both;
    both.push_back(Predicate::BeginsWith(field("fokszam"), "384"));
    both.push_back(Predicate::BeginsWith(field("ellenszla"), "384"));
    cases.push_back({"all", Predicate::All(std::move(both)), false});
  }
  cases.push_back({"not", Predicate::Not(Predicate::Equals(field("jell"), Value("K"))), true});
  cases.push_back({"any of nothing", Predicate::Any({}), false});
  for (Case& c : cases) {
    auto r = c.p.Test(line);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.status().ToString();
    EXPECT_EQ(*r, c.want) << c.what;
  }
  auto wrong = Predicate::Equals(field("ertek"), Value("12500"));
  EXPECT_FALSE(wrong.Test(line).ok());
  auto not_text = Predicate::BeginsWith(field("datum"), "2022");
  EXPECT_FALSE(not_text.Test(line).ok());
}

}  // namespace
}  // namespace zv::xbase
