#include "util/text.h"

#include "util/cp852.h"

namespace zv {

std::string RTrim(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string LTrim(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  return std::string(begin == std::string_view::npos ? std::string_view() : text.substr(begin));
}

std::string AllTrim(std::string_view text) { return LTrim(RTrim(text)); }

std::string PadRight(std::string_view text, int width, char fill) {
  if (width <= 0) return "";
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), fill);
  return out;
}

std::string PadLeft(std::string_view text, int width, char fill) {
  if (width <= 0) return "";
  const auto w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string out(w - text.size(), fill);
  out.append(text);
  return out;
}

std::string Left(std::string_view text, int count) {
  if (count <= 0) return "";
  return std::string(text.substr(0, static_cast<size_t>(count)));
}

std::string Right(std::string_view text, int count) {
  if (count <= 0) return "";
  const auto n = static_cast<size_t>(count);
  return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

std::string Substr(std::string_view text, int start) {
  if (start < 1 || static_cast<size_t>(start) > text.size()) return "";
  return std::string(text.substr(static_cast<size_t>(start) - 1));
}

std::string Substr(std::string_view text, int start, int length) {
  if (length <= 0) return "";
  return Left(Substr(text, start), length);
}

std::string Replicate(std::string_view text, int times) {
  std::string out;
  if (times <= 0) return out;
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out.append(text);
  return out;
}

bool StartsWith(std::string_view text, std::string_view value) {
  return text.substr(0, value.size()) == value;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Cp852Upper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Cp852Lower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zv
