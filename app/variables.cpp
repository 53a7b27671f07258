#include "app/variables.h"

namespace zv::app {

std::string Variables::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void Variables::Set(std::string_view name, xbase::Value value) { values_[Key(name)] = std::move(value); }

const xbase::Value* Variables::Find(std::string_view name) const {
  auto it = values_.find(Key(name));
  return it == values_.end() ? nullptr : &it->second;
}

std::string Variables::Text(std::string_view name) const {
  const xbase::Value* v = Find(name);
  return v != nullptr && v->is_char() ? v->str() : std::string();
}

xbase::Value* Variables::FindMutable(std::string_view name) {
  auto it = values_.find(Key(name));
  return it == values_.end() ? nullptr : &it->second;
}

void Variables::Erase(std::string_view name) { values_.erase(Key(name)); }

void Variables::SetList(std::string_view name, std::vector<std::string> items) {
  lists_[Key(name)] = std::move(items);
}

const std::vector<std::string>* Variables::FindList(std::string_view name) const {
  auto it = lists_.find(Key(name));
  return it == lists_.end() ? nullptr : &it->second;
}

}  // namespace zv::app
