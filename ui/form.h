// Forms: field-by-field editing of variables through picture templates.
//
// A form is a list of fields, each at a screen position, editing one
// variable (text, number, date or logical) through a picture.  Read() runs
// the fields in order: a field whose entry condition is false is skipped; a
// field is left only when its exit check is true.  Enter, Down and Tab go to
// the next field, Up and Shift+Tab to the previous one; Enter on the last
// field ends the form.  PgUp, PgDn and Ctrl+W end it too when no hot key
// takes them (the program binds them to push Enters, so every remaining
// field and its checks run).  Esc ends it without keeping the field being
// edited.  Ins switches between insert and overwrite for the whole run.
//
// Checks run with the value already in the variable (a check may change it;
// the field shows the new value afterwards), and may read the key that is
// leaving the field from Console::Get().last_key() (most checks let Up
// through).  Hot keys see the field being edited as an EditTarget.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "term/console.h"
#include "util/date.h"
#include "util/decimal.h"
#include "util/picture.h"

namespace zv {

class Form;
class FormField;

using FieldCheck = std::function<bool(Form&, FormField&)>;

// A reader of its own for a field (the date fields' calendar): it sees each
// key before the field does.
class FieldReader {
 public:
  virtual ~FieldReader() = default;
  // Keys taken away from the hot keys while the field is edited.
  virtual std::vector<KeyCode> OwnKeys() const { return {}; }
  // The key the field then handles as usual, or none when the reader took
  // it.  `edit` is the field's edit buffer.
  virtual std::optional<Key> ApplyKey(FormField& field, EditTarget& edit, const Key& k) = 0;
};

class FormField {
 public:
  enum class Kind { kText, kNumber, kDate, kLogical };

  // Chained settings.
  FormField& When(FieldCheck check) {
    when_ = std::move(check);
    return *this;
  }
  FormField& Valid(FieldCheck check) {
    valid_ = std::move(check);
    return *this;
  }
  FormField& OnPage(int page) {
    page_ = page;
    return *this;
  }
  // Colour setting of this field (its unselected and enhanced parts).
  FormField& Colour(std::string colour) {
    colour_ = std::move(colour);
    return *this;
  }
  // The field's own reader; date fields get the calendar reader, nullptr
  // makes a plain field.
  FormField& Reader(std::shared_ptr<FieldReader> reader) {
    reader_ = std::move(reader);
    return *this;
  }
  FieldReader* reader() const { return reader_.get(); }

  Kind kind() const { return kind_; }
  int row() const { return row_; }
  int col() const { return col_; }
  const std::string& name() const { return name_; }
  int page() const { return page_; }
  const Picture& picture() const { return pic_; }
  // Width on the screen (the edit window of "@S" fields).
  int ShownWidth() const;
  // The value as the field shows it.
  std::string Shown() const;

  std::string* text() const { return text_; }
  Decimal* number() const { return number_; }
  Date* date() const { return date_; }
  bool* logical() const { return logical_; }

 private:
  friend class Form;
  friend class FieldEditor;
  Kind kind_ = Kind::kText;
  int row_ = 0;
  int col_ = 0;
  std::string name_;
  Picture pic_;
  std::string* text_ = nullptr;
  Decimal* number_ = nullptr;
  Date* date_ = nullptr;
  bool* logical_ = nullptr;
  FieldCheck when_;
  FieldCheck valid_;
  std::string colour_;
  int page_ = 0;
  std::shared_ptr<FieldReader> reader_;
};

enum class FormExit {
  kCompleted,  // left the last field forward (Enter, or the pushed Enters of a page key)
  kEsc,        // Esc (and, with an Esc box, its "yes")
  kPageKey,    // PgUp, PgDn or Ctrl+W while no hot key took them
  kEnded,      // a check or a hot key ended it with EndRead()
};

struct FormResult {
  FormExit how = FormExit::kCompleted;
  Key last_key;        // the key that ended the form
  bool updated = false;  // some variable got a new value
  int field = 0;       // the field (0-based) the form ended on
};

struct ReadOptions {
  // Run only the fields of this page (-1: all).
  int page = -1;
  // The field to start on (0-based index among all fields).
  int start = 0;
  // Esc ends the form; when false Esc is ignored.
  bool esc_ends = true;
  // Asked when Esc is pressed (the "Vissza a menühöz:" box); true ends the
  // form, false goes on editing.
  std::function<bool()> on_esc = {};
  // A field that fills up is left only with Enter (otherwise typing past
  // its end moves to the next field).
  bool confirm = false;
};

class Form {
 public:
  // `colour`: the colour setting of the fields; the unselected part shows
  // fields at rest, the enhanced part the field being edited.
  explicit Form(std::string colour = "w/n,n/w,n,n,w/n", std::string name = "form");

  FormField& Text(int row, int col, std::string name, std::string* var, std::string picture = "");
  // A number; without a template in the picture, `width` and `decimals`
  // make one ("999.99").
  FormField& Number(int row, int col, std::string name, Decimal* var, std::string picture = "", int width = 10,
                    int decimals = 0);
  FormField& DateField(int row, int col, std::string name, Date* var, std::string picture = "");
  FormField& Logical(int row, int col, std::string name, bool* var);

  size_t size() const { return fields_.size(); }
  FormField& field(size_t i) { return *fields_[i]; }
  // The field being edited during Read(), -1 outside.
  int current() const { return current_; }

  // Shows the fields (of one page, or all) in their resting colour.
  void Display(int page = -1);
  void DisplayField(const FormField& f);

  FormResult Read(const ReadOptions& options = {});
  // Ends the running Read() once the check or hot-key operation that calls
  // it returns; the field being edited keeps what was typed when it was
  // called from a check (the value is already in the variable), and is not
  // kept when called from a hot key.
  void EndRead() { end_requested_ = true; }

 private:
  std::string colour_;
  std::string name_;
  std::vector<std::unique_ptr<FormField>> fields_;
  int current_ = -1;
  bool end_requested_ = false;
};

// Insert mode of the edits (shared by all forms, as the Ins key is).
bool InsertMode();
void SetInsertMode(bool on);

}  // namespace zv
