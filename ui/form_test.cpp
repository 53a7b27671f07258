#include <gtest/gtest.h>

#include "term/headless.h"
#include "tests/screens/golden.h"
#include "tests/support/testing.h"
#include "ui/form.h"
#include "ui/toolkit.h"

namespace zv {
namespace {

using testing::H;
using testing::MatchesGolden;
using testing::ScreenWhenWaiting;

Decimal Dec(const char* text) { return *Decimal::Parse(text); }

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    SetInsertMode(false);
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  Screen& screen() { return Console::Get().screen(); }
  ScreenSettings s_;
  HeadlessBackend* backend_;
};

// One field edited keystroke by keystroke: what the variable holds and how
// the field shows afterwards.
TEST_F(FormTest, NumberPicturesKeystrokeByKeystroke) {
  struct Case {
    const char* picture;
    const char* before;
    const char* keys;
    const char* after;
    const char* shown;
  } cases[] = {
      // "@K": the first typed key clears the old amount; a new number comes
      // in from the right.
      {"@KE 999,999,999,999", "500", "\"1234567\" Enter", "1234567", "      1.234.567"},
      {"@KE 999,999,999,999", "500", "\"123\" Backspace \"9\" Enter", "129", "            129"},
      {"@KE 999,999,999,999", "500", "\"999999999999\"", "999999999999", "999.999.999.999"},
      {"@KE 999,999,999,999", "500", "\"1x\" Enter", "1", "              1"},
      // ...but not after a cursor key: the digit overwrites in place.
      {"@KE 999,999,999,999", "500", "End \"7\"", "507", "            507"},
      {"@KE 999,999,999,999", "0", "\"-\" \"25\" Enter", "-25", "            -25"},
      // The decimal key puts the whole part in place and moves to the decimals.
      {"@E 999,999.99", "0", "\"1234,5\" Enter", "1234.5", "  1.234,50"},
      // A full field is left without Enter.
      {"@E 999,999.99", "0", "\"12.75\"", "12.75", "     12,75"},
      {"@ZE 9999999.99", "0", "Enter", "0", "          "},
      // Typing into a number replaces it; a cursor key first keeps it.
      {"999", "42", "\"7\" Enter", "7", "  7"},
      {"999", "42", "\"0\" Enter", "0", "  0"},
      {"@ZE 99,999", "42", "\"0\" Enter", "0", "      "},
      {"999", "42", "Right \"7\" Enter", "72", " 72"},
      {"@E 999.9999", "1", "\"3,1416\"", "3.1416", "  3,1416"},
  };
  for (const auto& c : cases) {
    backend_ = InstallHeadlessConsole();
    Decimal v = Dec(c.before);
    Form form;
    form.Number(5, 10, "XERTEK", &v, c.picture);
    Keys(c.keys);
    FormResult r = form.Read();
    EXPECT_EQ(r.how, FormExit::kCompleted) << c.picture << " " << c.keys;
    EXPECT_EQ(v, Dec(c.after)) << c.picture << " " << c.keys << " -> " << v.ToString();
    EXPECT_EQ(screen().Text(5, 10, static_cast<int>(std::string(c.shown).size())), c.shown) << c.picture;
    EXPECT_EQ(backend_->KeysLeft(), 0u) << c.keys;
  }
}

// While an amount is typed the field shows it formatted, growing from the
// right.
TEST_F(FormTest, AmountGrowsFromTheRightWhileTyped) {
  struct Step {
    const char* keys;
    const char* shown;
  } steps[] = {{"\"1\"", "              1,00"},   {"\"5000\"", "         15.000,00"},
               {"\"-\"", "        -15.000,00"},   {"\",5\"", "        -15.000,50"},
               {"Backspace*3 \"7\"", "        -15.007,00"}};
  std::string typed;
  for (const auto& step : steps) {
    typed += std::string(step.keys) + " ";
    backend_ = InstallHeadlessConsole();
    Decimal v;
    Form form;
    form.Number(5, 10, "XERTEK", &v, "@KE 999,999,999,999.99");
    Keys(typed);
    const Screen* shown = ScreenWhenWaiting(backend_, [&] { form.Read(); });
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Text(5, 10, 18), step.shown) << typed;
  }
}

TEST_F(FormTest, TextPicturesKeystrokeByKeystroke) {
  struct Case {
    const char* picture;
    std::string before;
    const char* keys;
    std::string after;
    std::string shown;
  } cases[] = {
      // "@R": the literals are shown and skipped, never stored.
      {"@R 99999999-9-99", std::string(11, ' '), "\"12345678901\"", "12345678901", "12345678-9-01"},
      {"@R 99-99-999999", std::string(10, ' '), "\"0109123456\"", "0109123456", "01-09-123456"},
      // "9" refuses letters.
      {"@R 99-99", "    ", "\"1x2\" End Enter", "12  ", "12-  "},
      // "!" and "@!" upper-case Hungarian letters.
      {"@!", std::string(10, ' '), "\"árvíztűrő\" Enter", H("ÁRVÍZTŰRŐ "), H("ÁRVÍZTŰRŐ ")},
      {"!XXX", "    ", "\"őfúr\"", H("Őfúr"), H("Őfúr")},
      {"!", " ", "\"t\"", "T", "T"},
      // Without a picture: overwrite, Backspace and Del, Ctrl+Y.
      {"", "abcdef", "Right \"X\" Enter", "aXcdef", "aXcdef"},
      {"", "abcde ", "End Backspace Enter", "abcd  ", "abcd  "},
      {"", "abcdef", "Right Del Enter", "acdef ", "acdef "},
      {"", "abcdef", "Right Right Ctrl+Y Enter", "ab    ", "ab    "},
      // Insert mode shifts the rest right; what falls off the end is lost.
      {"", "abcdef", "Right Right Ins \"X\" Ins Enter", "abXcde", "abXcde"},
  };
  for (const auto& c : cases) {
    backend_ = InstallHeadlessConsole();
    std::string v = c.before;
    Form form;
    form.Text(5, 10, "XADOSZAM", &v, c.picture);
    Keys(c.keys);
    FormResult r = form.Read();
    EXPECT_EQ(r.how, FormExit::kCompleted) << c.picture << " " << c.keys;
    EXPECT_EQ(v, c.after) << c.picture << " " << c.keys;
    EXPECT_EQ(screen().Text(5, 10, static_cast<int>(c.shown.size())), c.shown) << c.picture << " " << c.keys;
    EXPECT_EQ(backend_->KeysLeft(), 0u) << c.keys;
  }
  EXPECT_FALSE(InsertMode());
}

TEST_F(FormTest, ScrollingFieldShowsAWindowOfTheValue) {
  std::string v(12, ' ');
  Form form;
  form.Text(3, 20, "XHELYSEG", &v, "@S5");
  Keys("\"abcdefgh\"");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { form.Read(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text(3, 20, 6), "efgh  ");  // the window follows the cursor
  EXPECT_EQ(shown->cursor_col(), 24);
  v = std::string(12, ' ');
  Form again;
  again.Text(3, 20, "XHELYSEG", &v, "@S5");
  Keys("\"abcdefgh\" Home Enter");
  again.Read();
  EXPECT_EQ(v, "abcdefgh    ");
  EXPECT_EQ(screen().Text(3, 20, 6), "abcde ");  // at rest the window shows the start
}

TEST_F(FormTest, DatesAreCheckedBeforeTheFieldIsLeft) {
  Date d;
  Form form;
  form.DateField(2, 2, "XDATUM", &d);
  // 2023.02.29 does not exist: filling the field tries to leave it, which
  // beeps and keeps the cursor on the last digit; the fix is accepted.
  Keys("\"20230229\" \"8\"");
  form.Read();
  EXPECT_EQ(d.ToDisplay(), "2023.02.28");
  EXPECT_EQ(backend_->beeps().size(), 1u);
}

TEST_F(FormTest, EntryConditionsExitChecksAndUp) {
  std::string a = "  ", b = "  ", c = "  ";
  std::vector<std::string> order;
  Form form;
  form.Text(1, 1, "XA", &a).Valid([&](Form&, FormField&) {
    order.push_back("A");
    return a != "  ";
  });
  form.Text(2, 1, "XB", &b).When([&](Form&, FormField&) { return a != "xx"; });
  form.Text(3, 1, "XC", &c).Valid([&](Form&, FormField&) {
    order.push_back("C");
    // The usual rule: refuse a wrong value, but let Up through.
    return Console::Get().last_key().code == key::kUp || c == "ok";
  });
  // Enter on an empty A is refused; "xx" fills A and makes B skipped; "no"
  // fills C and is refused, so is Enter; Up leaves C anyway, back over the
  // skipped B to A.
  Keys("Enter \"xx\" \"no\" Enter Up Enter \"ok\"");
  FormResult r = form.Read();
  EXPECT_EQ(order, (std::vector<std::string>{"A", "A", "C", "C", "C", "A", "C"}));
  EXPECT_EQ(r.how, FormExit::kCompleted);
  EXPECT_EQ(r.field, 2);
  EXPECT_EQ(c, "ok");
  EXPECT_EQ(b, "  ");
  EXPECT_TRUE(r.updated);
}

TEST_F(FormTest, PageKeysRunEveryRemainingCheckAndShowItsSideEffects) {
  BindPageKeys(s_);
  std::string naplo = "1", fok = "384     ", ell = "454     ";
  int checks = 0;
  Form form(s_.SZING);
  auto show_name = [&](int row, const std::string* v) {
    return [&, row, v](Form&, FormField&) {
      ++checks;
      Console::Get().screen().Put(row, 30, "name of " + *v, 0x03);
      return true;
    };
  };
  form.Text(2, 9, "XNAPLO", &naplo);
  form.Text(8, 15, "XFOKSZAM", &fok).Valid(show_name(8, &fok));
  form.Text(10, 15, "XELLENSZLA", &ell).Valid(show_name(10, &ell));
  Keys("PgDn");
  FormResult r = form.Read();
  EXPECT_EQ(r.how, FormExit::kCompleted);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(screen().Text(10, 30, 16), "name of 454     ");
  EXPECT_EQ(Console::Get().PendingKeys(), 53u);  // 56 pushed, 3 fields used
  Console::Get().ClearKeys();
  // Without the hot key a page key ends the form at once.
  Console::Get().hot_keys().Unbind(key::kPgDn);
  Keys("PgDn");
  EXPECT_EQ(form.Read().how, FormExit::kPageKey);
}

TEST_F(FormTest, EscWithAConfirmationBox) {
  std::string a = "ab";
  int asked = 0;
  Form form;
  form.Text(1, 1, "XA", &a);
  ReadOptions o;
  o.on_esc = [&] { return ++asked == 2; };  // "Nem" the first time, "Igen" the second
  Keys("\"x\" Esc Esc");
  FormResult r = form.Read(o);
  EXPECT_EQ(r.how, FormExit::kEsc);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(a, "ab");  // the field being edited is not kept
  o.esc_ends = false;
  Keys("Esc Enter");
  EXPECT_EQ(form.Read(o).how, FormExit::kCompleted);
}

TEST_F(FormTest, ZeroWidthFieldIsLeftByAnyKeyAndRunsItsCheck) {
  std::string a = "a", none;
  bool drawn = false;
  Form form;
  form.Text(1, 1, "XA", &a);
  form.Text(24, 79, "XSEMMI", &none).Valid([&](Form&, FormField&) {
    drawn = true;
    return true;
  });
  Keys("Enter x");
  FormResult r = form.Read();
  EXPECT_TRUE(drawn);
  EXPECT_EQ(r.how, FormExit::kCompleted);
  EXPECT_EQ(r.last_key.code, 'x');
}

// A check (or a hot key) may end the form: an account check that leaves
// the form to create the missing account, to come back to the same field.
TEST_F(FormTest, ACheckOrAHotKeyEndsTheForm) {
  std::string a = "  ", b = "  ", c = "  ";
  Form form;
  form.Text(1, 1, "XA", &a);
  form.Text(2, 1, "XFOKSZAM", &b).Valid([](Form& f, FormField&) {
    f.EndRead();
    return false;
  });
  form.Text(3, 1, "XC", &c);
  Keys("\"aa\" \"38\"");
  FormResult r = form.Read();
  EXPECT_EQ(r.how, FormExit::kEnded);
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(b, "38");
  // Resuming at that field: Enters pushed for the fields before it.
  Console::Get().PushKeys({key::kEnter});
  Form again;
  std::string seen;
  again.Text(1, 1, "XA", &a);
  again.Text(2, 1, "XFOKSZAM", &b).Valid([&](Form&, FormField&) {
    seen = b;
    return true;
  });
  Keys("Home \"45\"");
  EXPECT_EQ(again.Read().how, FormExit::kCompleted);
  EXPECT_EQ(seen, "45");
  // From a hot key the field being edited is dropped.
  Console::Get().hot_keys().Bind(key::F(8), "end", [&](HotKeyContext&) { again.EndRead(); });
  Keys("\"x\" F8");
  FormResult h = again.Read();
  EXPECT_EQ(h.how, FormExit::kEnded);
  EXPECT_EQ(a, "aa");
}

TEST_F(FormTest, PagesAndStartField) {
  std::string a = "1", b = "2", c = "3";
  Form form;
  form.Text(1, 1, "XA", &a).OnPage(1);
  form.Text(2, 1, "XB", &b).OnPage(1);
  form.Text(1, 1, "XC", &c).OnPage(2);
  Keys("\"x\"");  // a full field is left without Enter
  form.Read({.page = 2});
  EXPECT_EQ(c, "x");
  EXPECT_EQ(a, "1");
  Keys("\"y\"");
  form.Read({.page = 1, .start = 1});
  EXPECT_EQ(b, "y");
}

// Hot keys see the field being edited: F2 puts a text into it (cut to the
// width), F3 types a stored text, F5 starts a nested form.
TEST_F(FormTest, HotKeysTypeIntoTheFieldAndStartNestedForms) {
  std::string szoveg(8, ' '), inner = "   ";
  std::string seen_var;
  HotKeys& hk = Console::Get().hot_keys();
  hk.Bind(key::F(2), "SZOVKONST", [&](HotKeyContext& ctx) {
    ASSERT_NE(ctx.target, nullptr);
    seen_var = ctx.target->VariableName();
    if (ctx.target->Type() == 'C') ctx.target->Assign(H("Bérszámfejtés"));
  });
  hk.Bind(key::F(3), "F3", [](HotKeyContext& ctx) { ctx.console.PushText("ab"); });
  hk.Bind(key::F(5), "nested", [&](HotKeyContext&) {
    Form nested;
    nested.Text(20, 1, "QKOD", &inner);
    nested.Read();
  });
  Form form;
  form.Text(6, 15, "Xszoveg", &szoveg);
  Keys("F2 Enter");
  form.Read();
  EXPECT_EQ(seen_var, "XSZOVEG");
  EXPECT_EQ(szoveg, H("Bérszámf"));
  Keys("Home F3 \"c\" F5 \"zz\" Enter Enter");
  form.Read();
  EXPECT_EQ(szoveg, H("abcszámf"));
  EXPECT_EQ(inner, "zz ");
}

TEST_F(FormTest, RightAlignedVoucherNumberAsACheck) {
  std::string biz(6, ' ');
  Form form;
  form.Text(4, 15, "XBIZSZAM", &biz).Valid([](Form&, FormField& f) { return JOBB(*f.text()); });
  Keys("\"12\" Enter");
  form.Read();
  EXPECT_EQ(biz, "    12");
  EXPECT_EQ(screen().Text(4, 15, 6), "    12");  // shown as the check left it
}

TEST_F(FormTest, OneLineFormOnTheBottomRow) {
  KEPALAP(s_, s_.SZINALAP);
  std::string nev(14, ' ');
  Date datum;
  Decimal ertek;
  Console::Get().screen().Put(24, 0, H("Tárolási név:"), StdAttr(s_.SZINK));
  Console::Get().screen().Put(24, 30, H("dátum:"), StdAttr(s_.SZINK));
  Console::Get().screen().Put(24, 48, H("összeg:"), StdAttr(s_.SZINK));
  Form form(s_.SZING, "bottom line");
  form.Text(24, 14, "XSABLONN", &nev, "@!");
  form.DateField(24, 37, "XDATUM", &datum);
  form.Number(24, 56, "XERTEK", &ertek, "@KE 999,999,999,999");
  Keys("\"bérlet\" Enter \"20240131\" \"15000\"");
  const Screen* shown = ScreenWhenWaiting(backend_, [&] { form.Read(); });
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(MatchesGolden("form_bottom_line", *shown));
  EXPECT_EQ(nev, H("BÉRLET        "));
  EXPECT_EQ(datum.ToDisplay(), "2024.01.31");
}

}  // namespace
}  // namespace zv
