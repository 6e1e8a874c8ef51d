/*
 * Keeps named request parameters in a vector that is searched from the front. The constructor,
 * fromValue() and merge() add through set(), which keeps names unique. The vector's order is the
 * order in which the query and the bodies are later written.
 */
#include "openplatform/http/corvath_params.hpp"

#include <algorithm>

CorvathParams::CorvathParams(std::initializer_list<std::pair<std::string, std::string>> texts) {
  for (const auto& [name, text] : texts) set(name, text);
}

CorvathParams CorvathParams::fromValue(const platform::Value& dictionary) {
  CorvathParams params;
  for (const auto& [name, value] : dictionary.asDictionary()) {
    if (value.isString()) {
      params.set(name, value.asString());
    } else if (value.isNumber()) {
      params.set(name, value.asString());
    } else if (value.isData()) {
      params.set(name, value.asData());
    } else {
      params.set(name, value);
    }
  }
  return params;
}

// A known name keeps its place and only its value changes: setting a=1, b=2, a=3 leaves a=3, b=2.
void CorvathParams::set(std::string name, CorvathParamValue value) {
  for (auto& entry : entries_) {
    if (entry.first == name) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

bool CorvathParams::remove(std::string_view name) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// The pointer leads into the vector, so it must not be kept across a set() that adds a name or a
// remove().
const CorvathParamValue* CorvathParams::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

const std::string* CorvathParams::text(std::string_view name) const {
  const auto* value = find(name);
  return value ? std::get_if<std::string>(value) : nullptr;
}

void CorvathParams::merge(const CorvathParams& other) {
  for (const auto& [name, value] : other.entries_) set(name, value);
}

std::vector<std::string> CorvathParams::keys() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

// Looks at the kind held, so a null image pointer counts as a file too.
bool CorvathParams::hasFile() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return isFile(e.second); });
}
