#include "ui/form.h"

#include <algorithm>
#include <optional>

#include "term/color.h"
#include "ui/datefield.h"
#include "util/cp852.h"
#include "util/text.h"

namespace zv {
namespace {

bool g_insert = false;

Attr RestAttr(const std::string& colour) { return ColorSetting::Of(colour).unselected; }
Attr EditAttr(const std::string& colour) { return ColorSetting::Of(colour).enhanced; }

}  // namespace

bool InsertMode() { return g_insert; }
void SetInsertMode(bool on) { g_insert = on; }

int FormField::ShownWidth() const {
  int full = static_cast<int>(Shown().size());
  return kind_ == Kind::kText ? pic_.WindowWidth(full) : full;
}

std::string FormField::Shown() const {
  switch (kind_) {
    case Kind::kText: return pic_.has_mask() ? pic_.Format(*text_) : pic_.Format(std::string_view(*text_));
    case Kind::kNumber: return pic_.Format(*number_);
    case Kind::kDate: return pic_.has_mask() ? pic_.Format(*date_) : date_->ToDisplay();
    case Kind::kLogical: return *logical_ ? "T" : "F";
  }
  return "";
}

// Edits one field: its buffer, cursor and window.
class FieldEditor : public EditTarget {
 public:
  FieldEditor(Form& form, FormField& f, std::string colour)
      : form_(form), f_(f), colour_(std::move(colour)), buffer_(f.Shown()) {
    numeric_ = f.kind_ == FormField::Kind::kNumber;
    // "@K", and every number: the first key, when it types, replaces the value.
    clear_first_ = f.pic_.clear_on_type() || numeric_;
    window_ = f.ShownWidth();
    pos_ = FirstEditable();
  }

  // EditTarget
  std::string VariableName() const override { return Upper(f_.name_); }
  char Type() const override {
    switch (f_.kind_) {
      case FormField::Kind::kText: return 'C';
      case FormField::Kind::kNumber: return 'N';
      case FormField::Kind::kDate: return 'D';
      case FormField::Kind::kLogical: return 'L';
    }
    return 'C';
  }
  int Width() const override { return f_.kind_ == FormField::Kind::kText ? static_cast<int>(f_.text_->size()) : Len(); }
  std::string Text() const override { return buffer_; }
  void Assign(std::string_view text) override {
    std::string t(text);
    for (int i = 0, j = 0; i < Len(); ++i) {
      if (!Editable(i)) continue;
      unsigned char ch = j < static_cast<int>(t.size()) ? static_cast<unsigned char>(t[static_cast<size_t>(j)]) : ' ';
      buffer_[static_cast<size_t>(i)] = static_cast<char>(f_.pic_.Shape(i, ch));
      ++j;
    }
    changed_ = true;
    first_key_seen_ = true;
    int end = static_cast<int>(RTrim(buffer_).size());
    pos_ = std::min(end, std::max(Len() - 1, 0));
    while (pos_ < Len() && !Editable(pos_)) ++pos_;
    if (pos_ >= Len()) pos_ = LastEditable();
    Show(true);
  }
  int Row() const override { return f_.row_; }
  int Col() const override { return f_.col_; }
  std::optional<std::string> FieldText(std::string_view variable) const override {
    const FormField* other = Other(variable);
    if (other == nullptr) return std::nullopt;
    if (other->kind_ == FormField::Kind::kText) return *other->text_;
    if (other->kind_ == FormField::Kind::kDate) return other->date_->empty() ? std::string(8, ' ') : other->date_->Dtos();
    return std::nullopt;
  }
  bool SetFieldText(std::string_view variable, std::string_view text) override {
    FormField* other = Other(variable);
    if (other == nullptr || other->kind_ != FormField::Kind::kText || other == &f_) return false;
    const size_t width = other->text_->size();
    *other->text_ = PadRight(Left(text, static_cast<int>(width)), static_cast<int>(width));
    form_.DisplayField(*other);
    return true;
  }

  bool changed() const { return changed_; }

  // Shows the buffer, in the editing colour or at rest.
  void Show(bool editing) {
    Screen& s = Console::Get().screen();
    if (pos_ < scroll_) scroll_ = pos_;
    if (pos_ >= scroll_ + window_) scroll_ = pos_ - window_ + 1;
    std::string part = buffer_.substr(static_cast<size_t>(std::min(scroll_, Len())));
    part = PadRight(part, window_);
    s.Put(f_.row_, f_.col_, part, editing ? EditAttr(colour_) : RestAttr(colour_));
    if (editing) s.SetCursor(f_.row_, f_.col_ + pos_ - scroll_);
  }

  // Result of one key for the form.
  enum class Outcome { kStay, kNext, kPrev, kEnd, kEsc, kPageKey };

  Outcome HandleKey(const Key& k, bool confirm) {
    Screen& s = Console::Get().screen();
    const bool first = !first_key_seen_;
    first_key_seen_ = true;
    if (calc_) {
      std::optional<Outcome> out = Calculator(k, confirm);
      if (out) return *out;
      calc_ = false;  // any other key edits the shown number in place
    }
    if (Len() == 0) {  // a field of no width: any key leaves it
      if (k.code == key::kUp || k.code == (key::kShift | key::kTab)) return Outcome::kPrev;
      if (k.code == key::kEsc) return Outcome::kEsc;
      return Outcome::kNext;
    }
    switch (k.code) {
      case key::kEnter:
      case key::kDown:
      case key::kTab: return Outcome::kNext;
      case key::kUp:
      case key::kShift | key::kTab: return Outcome::kPrev;
      case key::kEsc: return Outcome::kEsc;
      case key::kPgUp:
      case key::kPgDn:
      case key::Ctrl('W'): return Outcome::kPageKey;
      case key::kLeft: Move(-1); break;
      case key::kRight: Move(+1); break;
      case key::kHome: pos_ = FirstEditable(); break;
      case key::kEnd: {
        int end = static_cast<int>(RTrim(buffer_).size());
        pos_ = std::clamp(end, 0, Len() - 1);
        if (!Editable(pos_)) Move(-1);
        break;
      }
      case key::kIns:
        SetInsertMode(!InsertMode());
        s.SetCursorShape(InsertMode() ? CursorShape::kInsert : CursorShape::kNormal);
        break;
      case key::kDel: DeleteAt(pos_); break;
      case key::kBackspace: {
        int before = pos_;
        Move(-1);
        if (pos_ != before) DeleteAt(pos_);
        break;
      }
      case key::Ctrl('Y'):
        for (int i = pos_; i < Len(); ++i) {
          if (Editable(i)) buffer_[static_cast<size_t>(i)] = ' ';
        }
        changed_ = true;
        break;
      default:
        if (k.IsChar()) return Type(k.Char(), confirm, first && clear_first_);
        break;
    }
    return Outcome::kStay;
  }

  // Puts the buffer into the variable; false (and a beep) when it does not
  // make a value.
  bool Commit() {
    if (!changed_) return true;
    switch (f_.kind_) {
      case FormField::Kind::kText: {
        std::string v = f_.pic_.ParseText(buffer_);
        const std::string& old = *f_.text_;
        if (v.size() < old.size()) v += old.substr(v.size());
        if (v.size() > old.size()) v.resize(old.size());
        *f_.text_ = v;
        break;
      }
      case FormField::Kind::kNumber: {
        std::string plain = buffer_;
        bool negative = false;
        for (char& c : plain) {
          if (c == '-') negative = true;
          if (c == '-' || c == '+') c = ' ';
        }
        Result<Decimal> v = f_.pic_.ParseNumber(plain);
        if (!v.ok()) return Refuse();
        *f_.number_ = negative ? -*v : *v;
        break;
      }
      case FormField::Kind::kDate: {
        Result<Date> d = Date::ParseDisplay(buffer_);
        if (!d.ok()) return Refuse();
        *f_.date_ = *d;
        break;
      }
      case FormField::Kind::kLogical: {
        unsigned char c = Cp852Upper(static_cast<unsigned char>(buffer_[0]));
        *f_.logical_ = c == 'T' || c == 'Y' || c == 'I';
        break;
      }
    }
    return true;
  }

  // After a check: the buffer from the variable again.
  void Reload() {
    buffer_ = f_.Shown();
    changed_ = false;
  }

 private:
  int Len() const { return static_cast<int>(buffer_.size()); }
  FormField* Other(std::string_view variable) const {
    for (size_t i = 0; i < form_.size(); ++i) {
      FormField& f = form_.field(i);
      if (Upper(f.name_) == variable) return &f;
    }
    return nullptr;
  }
  bool Editable(int i) const {
    if (i < 0 || i >= Len()) return false;
    if (f_.kind_ == FormField::Kind::kLogical) return i == 0;
    return f_.pic_.SlotAt(i, numeric_) != PictureSlot::kLiteral;
  }
  int FirstEditable() const {
    for (int i = 0; i < Len(); ++i) {
      if (Editable(i)) return i;
    }
    return 0;
  }
  int LastEditable() const {
    for (int i = Len() - 1; i >= 0; --i) {
      if (Editable(i)) return i;
    }
    return 0;
  }
  void Move(int dir) {
    for (int i = pos_ + dir; i >= 0 && i < Len(); i += dir) {
      if (Editable(i)) {
        pos_ = i;
        return;
      }
    }
  }
  void DeleteAt(int at) {
    if (!Editable(at)) return;
    int prev = at;
    for (int i = at + 1; i < Len(); ++i) {
      if (!Editable(i)) continue;
      buffer_[static_cast<size_t>(prev)] = buffer_[static_cast<size_t>(i)];
      prev = i;
    }
    buffer_[static_cast<size_t>(prev)] = ' ';
    changed_ = true;
  }
  bool Refuse() {
    Console::Get().Beep(150, 110);
    return false;
  }
  bool Accepts(unsigned char ch) const {
    switch (f_.kind_) {
      case FormField::Kind::kLogical: {
        unsigned char u = Cp852Upper(ch);
        return u == 'T' || u == 'F' || u == 'Y' || u == 'N' || u == 'I';
      }
      case FormField::Kind::kDate: return ch >= '0' && ch <= '9';
      default: return f_.pic_.Accepts(pos_, ch, numeric_);
    }
  }

  // A new number is typed from the right, as on a calculator: the digits
  // of the whole part come in at its right end, the decimal key moves to the
  // decimals, Backspace takes back the last digit, "-" changes the sign.
  // Nothing (a key it does not know) ends this way of typing.
  std::optional<Outcome> Calculator(const Key& k, bool confirm) {
    const int decimals = f_.pic_.point_pos() >= 0 ? f_.pic_.decimals() : 0;
    std::string int_before = int_, frac_before = frac_;
    bool neg_before = neg_, in_frac_before = in_frac_;
    bool full = false;
    if (k.code == key::kBackspace) {
      if (in_frac_ && !frac_.empty()) {
        frac_.pop_back();
      } else if (in_frac_) {
        in_frac_ = false;
      } else if (!int_.empty()) {
        int_.pop_back();
      } else {
        neg_ = false;
      }
    } else if (!k.IsChar()) {
      return std::nullopt;
    } else if (k.Char() >= '0' && k.Char() <= '9') {
      if (in_frac_) {
        if (static_cast<int>(frac_.size()) >= decimals) return Refused();
        frac_.push_back(static_cast<char>(k.Char()));
        full = static_cast<int>(frac_.size()) == decimals;
      } else {
        if (int_ == "0") int_.clear();
        int_.push_back(static_cast<char>(k.Char()));
        full = decimals == 0 && static_cast<int>(int_.size()) >= IntSlots();
      }
    } else if (k.Char() == '-') {
      neg_ = !neg_;
    } else if (k.Char() == '+') {
      neg_ = false;
    } else if (k.Char() == '.' || k.Char() == ',') {
      if (decimals > 0) in_frac_ = true;
    } else {
      return Refused();
    }
    if (!RenderCalculator()) {
      int_ = int_before;
      frac_ = frac_before;
      neg_ = neg_before;
      in_frac_ = in_frac_before;
      RenderCalculator();
      return Refused();
    }
    if (full) {
      if (!confirm) return Outcome::kNext;
    }
    return Outcome::kStay;
  }

  Outcome Refused() {
    Console::Get().Beep(150, 110);
    return Outcome::kStay;
  }

  int IntSlots() const {
    int end = f_.pic_.point_pos() >= 0 ? f_.pic_.point_pos() : Len();
    int n = 0;
    for (int i = 0; i < end; ++i) n += Editable(i) ? 1 : 0;
    return n;
  }

  // Shows the number typed so far; false when it does not fit.
  bool RenderCalculator() {
    const int point = f_.pic_.point_pos();
    if (int_.empty() && frac_.empty() && !neg_ && !in_frac_) {
      ClearAll();
    } else {
      std::string text = (neg_ ? "-" : "") + (int_.empty() ? std::string("0") : int_);
      if (!frac_.empty()) text += "." + frac_;
      Result<Decimal> v = Decimal::Parse(text);
      if (!v.ok()) return false;
      std::string shown = f_.pic_.Format(*v);
      if (shown.find('*') != std::string::npos || static_cast<int>(shown.size()) != Len()) return false;
      if (f_.pic_.zero_blank() && v->IsZero()) {
        // "@Z" would hide what is being typed: show the zero while typing.
        shown = Picture::Parse(std::string("@") + (f_.pic_.european() ? "E" : "") + " " + f_.pic_.mask()).Format(*v);
      }
      buffer_ = shown;
    }
    changed_ = true;
    if (in_frac_ && point >= 0) {
      pos_ = point;
      for (size_t i = 0; i <= frac_.size(); ++i) Move(+1);
    } else {
      pos_ = point >= 0 ? point : Len();
      Move(-1);
    }
    return true;
  }

  Outcome Type(unsigned char ch, bool confirm, bool clear) {
    if (clear && numeric_) {
      calc_ = true;
      int_.clear();
      frac_.clear();
      neg_ = false;
      in_frac_ = false;
      std::optional<Outcome> out = Calculator(Key(ch), confirm);
      return out ? *out : Outcome::kStay;
    }
    // A number's decimal key: the whole part typed so far goes to the right
    // of its places and the cursor to the first decimal.
    const int point = numeric_ ? f_.pic_.point_pos() : -1;
    if (numeric_ && (ch == '.' || ch == ',') && (point >= 0 || !f_.pic_.Accepts(pos_, ch, true))) {
      if (point < 0) return Outcome::kStay;
      if (clear) ClearAll();
      std::string digits;
      bool negative = false;
      for (int i = 0; i < point; ++i) {
        char c = buffer_[static_cast<size_t>(i)];
        if (c == '-') negative = true;
        if (Editable(i) && c >= '0' && c <= '9') digits.push_back(c);
      }
      for (int i = 0; i < point; ++i) {
        if (Editable(i)) buffer_[static_cast<size_t>(i)] = ' ';
      }
      if (negative) digits.insert(digits.begin(), '-');
      int i = point - 1;
      for (int d = static_cast<int>(digits.size()) - 1; d >= 0 && i >= 0; --i) {
        if (!Editable(i)) continue;
        buffer_[static_cast<size_t>(i)] = digits[static_cast<size_t>(d--)];
      }
      changed_ = true;
      pos_ = point;
      Move(+1);
      return Outcome::kStay;
    }
    if (!Accepts(ch)) {
      Console::Get().Beep(150, 110);
      return Outcome::kStay;
    }
    if (clear) {
      ClearAll();
      pos_ = FirstEditable();
    }
    unsigned char shaped = f_.pic_.Shape(pos_, ch);
    if (f_.kind_ == FormField::Kind::kLogical) shaped = Cp852Upper(ch);
    if (InsertMode()) {
      // Shift the editable characters right of the cursor one place on.
      int last = LastEditable();
      for (int i = last; i > pos_; --i) {
        if (!Editable(i)) continue;
        int j = i - 1;
        while (j >= pos_ && !Editable(j)) --j;
        if (j >= pos_) buffer_[static_cast<size_t>(i)] = buffer_[static_cast<size_t>(j)];
      }
    }
    buffer_[static_cast<size_t>(pos_)] = static_cast<char>(shaped);
    changed_ = true;
    int before = pos_;
    Move(+1);
    if (pos_ == before) {  // the field is full
      if (!confirm) return Outcome::kNext;
      Console::Get().Beep(150, 110);
    }
    return Outcome::kStay;
  }

  void ClearAll() {
    for (int i = 0; i < Len(); ++i) {
      if (Editable(i)) buffer_[static_cast<size_t>(i)] = ' ';
    }
    changed_ = true;
  }

  Form& form_;
  FormField& f_;
  std::string colour_;
  std::string buffer_;
  bool numeric_ = false;
  int pos_ = 0;
  int scroll_ = 0;
  int window_ = 0;
  bool changed_ = false;
  bool clear_first_ = false;
  bool first_key_seen_ = false;
  // Typing a new number (see Calculator).
  bool calc_ = false;
  std::string int_;
  std::string frac_;
  bool neg_ = false;
  bool in_frac_ = false;
};

Form::Form(std::string colour, std::string name) : colour_(std::move(colour)), name_(std::move(name)) {}

FormField& Form::Text(int row, int col, std::string name, std::string* var, std::string picture) {
  auto f = std::make_unique<FormField>();
  f->kind_ = FormField::Kind::kText;
  f->row_ = row;
  f->col_ = col;
  f->name_ = std::move(name);
  f->text_ = var;
  f->pic_ = Picture::Parse(picture);
  fields_.push_back(std::move(f));
  return *fields_.back();
}

FormField& Form::Number(int row, int col, std::string name, Decimal* var, std::string picture, int width,
                        int decimals) {
  auto f = std::make_unique<FormField>();
  f->kind_ = FormField::Kind::kNumber;
  f->row_ = row;
  f->col_ = col;
  f->name_ = std::move(name);
  f->number_ = var;
  f->pic_ = Picture::ForNumberField(picture, width, decimals);
  fields_.push_back(std::move(f));
  return *fields_.back();
}

FormField& Form::DateField(int row, int col, std::string name, Date* var, std::string picture) {
  auto f = std::make_unique<FormField>();
  f->kind_ = FormField::Kind::kDate;
  f->row_ = row;
  f->col_ = col;
  f->name_ = std::move(name);
  f->date_ = var;
  f->pic_ = picture.empty() ? Picture::ForDate() : Picture::Parse(picture);
  f->reader_ = GETCALENDARREADER();
  fields_.push_back(std::move(f));
  return *fields_.back();
}

FormField& Form::Logical(int row, int col, std::string name, bool* var) {
  auto f = std::make_unique<FormField>();
  f->kind_ = FormField::Kind::kLogical;
  f->row_ = row;
  f->col_ = col;
  f->name_ = std::move(name);
  f->logical_ = var;
  f->pic_ = Picture::Parse("!");
  fields_.push_back(std::move(f));
  return *fields_.back();
}

void Form::DisplayField(const FormField& f) {
  std::string shown = f.Shown();
  int w = f.ShownWidth();
  Console::Get().screen().Put(f.row(), f.col(), PadRight(shown, w),
                              RestAttr(f.colour_.empty() ? colour_ : f.colour_));
}

void Form::Display(int page) {
  for (const auto& f : fields_) {
    if (page < 0 || f->page() == page) DisplayField(*f);
  }
}

FormResult Form::Read(const ReadOptions& options) {
  Console& con = Console::Get();
  Screen& scr = con.screen();
  FormResult result;
  const int n = static_cast<int>(fields_.size());
  auto on_page = [&](int i) { return options.page < 0 || fields_[static_cast<size_t>(i)]->page() == options.page; };
  auto enterable = [&](int i) {
    FormField& f = *fields_[static_cast<size_t>(i)];
    return on_page(i) && (!f.when_ || f.when_(*this, f));
  };
  Display(options.page);
  end_requested_ = false;
  CursorShape shape_before = scr.cursor_shape();
  int saved_current = current_;

  // The first field that may be entered, going forward.
  int i = std::max(options.start, 0);
  while (i < n && !enterable(i)) ++i;
  while (i < n) {
    current_ = i;
    FormField& f = *fields_[static_cast<size_t>(i)];
    const std::string& colour = f.colour_.empty() ? colour_ : f.colour_;
    FieldEditor ed(*this, f, colour);
    ScreenName name(name_ + " " + f.name());
    std::optional<HotKeys::Suspend> own_keys;
    if (f.reader_) own_keys.emplace(con.hot_keys(), f.reader_->OwnKeys());
    scr.SetCursorShape(InsertMode() ? CursorShape::kInsert : CursorShape::kNormal);
    FieldEditor::Outcome out = FieldEditor::Outcome::kStay;
    for (;;) {
      ed.Show(true);
      Key k = con.WaitKey({.target = &ed, .stop = [this] { return end_requested_; }});
      if (end_requested_) break;  // a hot key ended the form
      if (f.reader_) {
        std::optional<Key> left = f.reader_->ApplyKey(f, ed, k);
        if (!left) continue;
        k = *left;
      }
      out = ed.HandleKey(k, options.confirm);
      if (out == FieldEditor::Outcome::kStay) continue;
      if (out == FieldEditor::Outcome::kEsc) {
        if (!options.esc_ends) continue;
        if (options.on_esc && !options.on_esc()) continue;
        break;
      }
      // Leaving the field: the value goes into the variable, then the check.
      if (!ed.Commit()) continue;
      if (ed.changed()) result.updated = true;
      if (f.valid_ && !f.valid_(*this, f) && !end_requested_) {
        ed.Reload();
        continue;
      }
      ed.Reload();
      break;
    }
    ed.Show(false);
    DisplayField(f);
    result.last_key = con.last_key();
    result.field = i;
    if (end_requested_) {
      result.how = FormExit::kEnded;
      break;
    }
    if (out == FieldEditor::Outcome::kEsc) {
      result.how = FormExit::kEsc;
      break;
    }
    if (out == FieldEditor::Outcome::kPageKey) {
      result.how = FormExit::kPageKey;
      break;
    }
    if (out == FieldEditor::Outcome::kPrev) {
      int j = i - 1;
      while (j >= 0 && !enterable(j)) --j;
      if (j >= 0) i = j;  // on the first field Up stays
      continue;
    }
    // Next.
    int j = i + 1;
    while (j < n && !enterable(j)) ++j;
    if (j >= n) {
      result.how = FormExit::kCompleted;
      break;
    }
    i = j;
  }
  current_ = saved_current;
  scr.SetCursorShape(shape_before);
  return result;
}

}  // namespace zv
