#include <gtest/gtest.h>

#include "term/headless.h"
#include "tests/support/testing.h"
#include "ui/clipboard.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/text.h"

namespace zv {
namespace {

using testing::H;

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = InstallHeadlessConsole();
    SetInsertMode(false);
    clipboard_ = BindClipboardKeys();
    clipboard_->set_terminal_sink([this](std::string_view seq) { sent_.emplace_back(seq); });
  }
  void Keys(const std::string& script) {
    auto keys = ParseKeys(script);
    ASSERT_TRUE(keys.ok()) << script;
    backend_->Feed(*keys);
  }
  Screen& screen() { return Console::Get().screen(); }

  HeadlessBackend* backend_;
  std::shared_ptr<Clipboard> clipboard_;
  std::vector<std::string> sent_;
};

TEST_F(ClipboardTest, AltCCopiesTextDateAndNumberAsShown) {
  std::string nev = H("  Kovács Bt.   ");
  Date datum = *Date::FromYmd(2024, 2, 29);
  Decimal ertek = *Decimal::Parse("-1234567.5");
  bool jelzo = true;
  Form form("w/n,n/w,n,n,w/n", "masol");
  form.Text(3, 5, "XNEV", &nev);
  form.DateField(4, 5, "XDATUM", &datum);
  form.Number(5, 5, "XERTEK", &ertek, "@E 99,999,999.99");
  form.Logical(6, 5, "XJELZO", &jelzo);

  // Alt+C in each field in turn; the form is left waiting.
  const std::string after[] = {H("Kovács Bt."), "2024.02.29", "-1.234.567,50",
                               "-1.234.567,50"};  // a logical field copies nothing
  for (int field = 0; field < 4; ++field) {
    Keys("Alt+C");
    EXPECT_THROW(form.Read({.start = field}), KeysExhausted);
    EXPECT_EQ(clipboard_->text(), after[field]) << field;
  }
  // Three copies went to the terminal as OSC 52 with the text in UTF-8.
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[0], "\x1b]52;c;S292w6FjcyBCdC4=\x07");  // "Kovács Bt."
  // The message row said what was copied, and is back as it was.
  EXPECT_EQ(screen().RowText(24), std::string(80, ' '));
}

// Keeps the message row as it was shown during each timed wait.
class RowWatcher : public HeadlessBackend {
 public:
  std::optional<Key> ReadKey(int timeout_ms, std::string_view screen_name) override {
    if (timeout_ms >= 0 && last_presented() != nullptr) {
      const Screen& s = *last_presented();
      rows.push_back(s.RowText(24));
      attrs.push_back({s.at(24, 0).attr, s.at(24, 11).attr});
    }
    return HeadlessBackend::ReadKey(timeout_ms, screen_name);
  }
  std::vector<std::string> rows;
  std::vector<std::pair<Attr, Attr>> attrs;
};

TEST_F(ClipboardTest, TheMessageRowShowsTheCopyForASecond) {
  auto watcher = std::make_unique<RowWatcher>();
  RowWatcher* w = watcher.get();
  ASSERT_TRUE(Console::Get().Install(std::move(watcher), 25, 80).ok());
  backend_ = w;
  clipboard_ = BindClipboardKeys();
  clipboard_->set_terminal_sink([](std::string_view) {});
  std::string nev = "abc  ";
  Form form("w/n,n/w,n,n,w/n", "masol");
  form.Text(3, 5, "XNEV", &nev);
  screen().Put(24, 0, "alul", StdAttr("w/n"));
  // A key typed while the copy is shown is kept for the field.
  Keys("Alt+C");
  backend_->FeedTimed(*ParseKeys("End"));
  Keys("\"d\" Enter");
  form.Read();
  EXPECT_EQ(nev, "abcd ");
  EXPECT_EQ(screen().RowText(24).substr(0, 4), "alul");
  EXPECT_EQ(clipboard_->text(), "abc");
  ASSERT_EQ(w->rows.size(), 1u);
  EXPECT_EQ(w->rows[0], PadRight(H("A vágólap: abc"), 80));
  EXPECT_EQ(w->attrs[0].first, StdAttr("r"));
  EXPECT_EQ(w->attrs[0].second, StdAttr("w"));
  EXPECT_EQ(w->waited_ms(), 0);  // the key ended the second early
}

TEST_F(ClipboardTest, AltVTypesTheClipboardIntoTheField) {
  struct Case {
    const char* clip;
    const char* field;  // "C", "D", "N"
    const char* keys;   // a field filled up is left without Enter
    std::string expect;
  } cases[] = {
      {"Kft.", "C", "Alt+V Enter", "Kft.  "},
      {"Nagyon hosszu szoveg", "C", "Alt+V", "Nagyon"},  // as much as the field holds
      {"2024.02.29", "D", "Alt+V", "2024.02.29"},
      {"-1.234,5", "N", "Alt+V Enter", "-1234.50"},
      {"1234.5", "N", "Alt+V Enter", "1234.50"},
  };
  for (const Case& c : cases) {
    clipboard_->set_text(c.clip);
    std::string text(6, ' ');
    Date date;
    Decimal number;
    Form form("w/n,n/w,n,n,w/n", "beilleszt");
    if (*c.field == 'C') form.Text(3, 5, "XSZ", &text);
    if (*c.field == 'D') form.DateField(3, 5, "XD", &date);
    if (*c.field == 'N') form.Number(3, 5, "XN", &number, "@E 99,999,999.99");
    Keys(c.keys);
    form.Read();
    std::string got = *c.field == 'C' ? text : *c.field == 'D' ? date.ToDisplay() : number.ToString();
    EXPECT_EQ(got, c.expect) << c.clip;
    EXPECT_EQ(backend_->KeysLeft(), 0u) << c.clip;
    Console::Get().ClearKeys();
  }
}

TEST_F(ClipboardTest, Osc52EncodesUtf8InBase64) {
  EXPECT_EQ(Osc52Sequence(""), "\x1b]52;c;\x07");
  EXPECT_EQ(Osc52Sequence("a"), "\x1b]52;c;YQ==\x07");
  EXPECT_EQ(Osc52Sequence("ab"), "\x1b]52;c;YWI=\x07");
  EXPECT_EQ(Osc52Sequence(H("ő")), "\x1b]52;c;xZE=\x07");  // U+0151 is C5 91
}

}  // namespace
}  // namespace zv
