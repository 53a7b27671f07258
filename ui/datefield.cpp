#include "ui/datefield.h"

#include <algorithm>

#include "ui/calendar.h"

namespace zv {
namespace {

class CalendarReader : public FieldReader {
 public:
  std::vector<KeyCode> OwnKeys() const override { return {key::kF1}; }
  std::optional<Key> ApplyKey(FormField& field, EditTarget& edit, const Key& k) override {
    return GETCALAPPLYKEY(field, edit, k);
  }
};

}  // namespace

CalendarPlace CalendarPlaceFor(int field_row, int field_col) {
  CalendarPlace p;
  p.top = field_row <= 13 ? field_row + 1 : field_row - 9;
  p.left = std::clamp(field_col - 12, 1, 47);
  return p;
}

std::optional<Key> GETCALAPPLYKEY(FormField& field, EditTarget& edit, const Key& k) {
  if (field.kind() != FormField::Kind::kDate) return k;
  const bool opens = k.code == key::kF1 || (k.code == key::kEnter && !Date::ParseDisplay(edit.Text()).ok());
  if (!opens) return k;
  const Date before = *field.date();
  const CalendarPlace at = CalendarPlaceFor(field.row(), field.col());
  bool escaped = false;
  const Date chosen = POPUPCAL(at.top, at.left, before.empty() ? Clock::Today() : before, escaped);
  if (escaped) return std::nullopt;
  // The buffer takes the digits; the picture puts the dots between them.
  edit.Assign(chosen.Dtos());
  Console::Get().set_last_key(Key(key::kEnter));
  return Key(key::kEnter);
}

std::shared_ptr<FieldReader> GETCALENDARREADER() { return std::make_shared<CalendarReader>(); }

}  // namespace zv
