/*
 * Keeps typed copies of the run's variables in four maps, one for each value type, all keyed by
 * the normalised variable key. The pointer accessors create a copy from the variable when it is
 * first asked for and hand out its address; the value getters read the copy if there is one and
 * otherwise read the variable. Set writes through to the variable and to an existing copy of the
 * same type. Load and Store move every copy in one direction, from the variables or back to them.
 */
#include "entry/image.h"

namespace zv::entry {

namespace {
// Every lookup goes through the run's own key function, so the maps and vars_ always agree on how
// a name is spelled.
std::string KeyOf(std::string_view name) { return app::Variables::Key(name); }
}  // namespace

std::string* Image::Text(std::string_view name) {
  const std::string key = KeyOf(name);
  if (auto it = texts_.find(key); it != texts_.end()) return &it->second;
  const xbase::Value* v = vars_.Find(key);
  if (v == nullptr || !v->is_char()) return nullptr;
  // The key is known to be absent here, so emplace always inserts. std::map nodes never move, so
  // the returned address stays valid while later entries are added.
  return &texts_.emplace(key, v->str()).first->second;
}

Decimal* Image::Number(std::string_view name) {
  const std::string key = KeyOf(name);
  if (auto it = numbers_.find(key); it != numbers_.end()) return &it->second;
  const xbase::Value* v = vars_.Find(key);
  if (v == nullptr || !v->is_numeric()) return nullptr;
  return &numbers_.emplace(key, v->num()).first->second;
}

Date* Image::DateOf(std::string_view name) {
  const std::string key = KeyOf(name);
  if (auto it = dates_.find(key); it != dates_.end()) return &it->second;
  const xbase::Value* v = vars_.Find(key);
  if (v == nullptr || !v->is_date()) return nullptr;
  return &dates_.emplace(key, v->date()).first->second;
}

bool* Image::Logical(std::string_view name) {
  const std::string key = KeyOf(name);
  if (auto it = logicals_.find(key); it != logicals_.end()) return &it->second;
  const xbase::Value* v = vars_.Find(key);
  if (v == nullptr || !v->is_logical()) return nullptr;
  return &logicals_.emplace(key, v->logical()).first->second;
}

std::string Image::TextOf(std::string_view name) const {
  const std::string key = KeyOf(name);
  if (auto it = texts_.find(key); it != texts_.end()) return it->second;
  // Unlike the other getters, the fallback does no type check and takes whatever vars_.Text gives
  // for the key.
  return vars_.Text(key);
}

Decimal Image::NumberOf(std::string_view name) const {
  const std::string key = KeyOf(name);
  if (auto it = numbers_.find(key); it != numbers_.end()) return it->second;
  const xbase::Value* v = vars_.Find(key);
  return v != nullptr && v->is_numeric() ? v->num() : Decimal();
}

Date Image::DateValue(std::string_view name) const {
  const std::string key = KeyOf(name);
  if (auto it = dates_.find(key); it != dates_.end()) return it->second;
  const xbase::Value* v = vars_.Find(key);
  return v != nullptr && v->is_date() ? v->date() : Date();
}

void Image::Set(std::string_view name, const xbase::Value& value) {
  const std::string key = KeyOf(name);
  // Only a copy in the map of the value's own type is updated, and none is created. A copy of
  // another type under the same key keeps its old value until the next Load.
  vars_.Set(key, value);
  if (value.is_char()) {
    if (auto it = texts_.find(key); it != texts_.end()) it->second = value.str();
  } else if (value.is_numeric()) {
    if (auto it = numbers_.find(key); it != numbers_.end()) it->second = value.num();
  } else if (value.is_date()) {
    if (auto it = dates_.find(key); it != dates_.end()) it->second = value.date();
  } else if (value.is_logical()) {
    if (auto it = logicals_.find(key); it != logicals_.end()) it->second = value.logical();
  }
}

void Image::Load() {
  for (auto& [name, copy] : texts_) {
    // Text copies are refreshed through vars_.Text. The other types are checked, and a missing or
    // retyped variable resets the copy to its default value (Decimal(), Date() or false).
    copy = vars_.Text(name);
  }
  for (auto& [name, copy] : numbers_) {
    const xbase::Value* v = vars_.Find(name);
    copy = v != nullptr && v->is_numeric() ? v->num() : Decimal();
  }
  for (auto& [name, copy] : dates_) {
    const xbase::Value* v = vars_.Find(name);
    copy = v != nullptr && v->is_date() ? v->date() : Date();
  }
  for (auto& [name, copy] : logicals_) {
    const xbase::Value* v = vars_.Find(name);
    copy = v != nullptr && v->is_logical() && v->logical();
  }
}

void Image::Store() const {
  // Every copy is written back, changed or not, so a value put into vars_ directly since the last
  // Load is overwritten.
  for (const auto& [name, copy] : texts_) vars_.Set(name, copy);
  for (const auto& [name, copy] : numbers_) vars_.Set(name, copy);
  for (const auto& [name, copy] : dates_) vars_.Set(name, copy);
  for (const auto& [name, copy] : logicals_) vars_.Set(name, copy);
}

}  // namespace zv::entry
