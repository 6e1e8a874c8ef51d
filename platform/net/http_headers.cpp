/*
 * Keeps header fields in a plain vector and finds them by a linear search that ignores ASCII case.
 * Names are not unique by construction: add may repeat one, value reads the first, set reduces
 * them to one and remove drops them all. The two free functions also serve the code that parses
 * header text.
 */
#include "platform/net/http_headers.hpp"

#include <algorithm>

namespace platform {

namespace {
// Changes only A to Z, so the comparison does not depend on the locale and other bytes must match
// exactly.
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  }
  return true;
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
  // Goes through set, so a name repeated in the list ends up once, with its last value.
  for (const Field& field : fields) set(field.first, field.second);
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  auto first = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& f) { return equalsIgnoringASCIICase(f.first, name); });
  if (first == fields_.end()) {
    fields_.emplace_back(std::string(name), std::string(value));
    return;
  }
  // The name keeps its stored spelling. From A:1, B:2, a:3, setting "a" to 9 leaves A:9, B:2.
  first->second = std::string(value);
  fields_.erase(std::remove_if(first + 1, fields_.end(),
                               [&](const Field& f) { return equalsIgnoringASCIICase(f.first, name); }),
                fields_.end());
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [&](const Field& f) { return equalsIgnoringASCIICase(f.first, name); }),
                fields_.end());
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
  for (const Field& field : fields_) {
    if (equalsIgnoringASCIICase(field.first, name)) return field.second;
  }
  return std::nullopt;
}

// The result is a view into the caller's text and is valid only as long as that text; an all-blank
// text gives an empty view.
std::string_view trimHTTPWhitespace(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform
