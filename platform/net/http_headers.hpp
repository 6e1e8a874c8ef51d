#pragma once
// HTTP header fields as an ordered list: names keep the case and order in which they were set (a
// request goes out with exactly these lines), while lookups ignore the case of the name, as HTTP
// does. Setting a name that is present replaces its first value and drops later duplicates.
// A plain value type; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class HTTPHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  HTTPHeaders() = default;
  HTTPHeaders(std::initializer_list<Field> fields);

  // Replaces the value of `name` (in place, keeping its position) or appends it.
  void set(std::string_view name, std::string_view value);
  // Appends another line of the same name (for names that may repeat, such as Set-Cookie).
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  // The first value of `name`, any case.
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  size_t size() const { return fields_.size(); }

  bool operator==(const HTTPHeaders&) const = default;

 private:
  std::vector<Field> fields_;
};

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Drops the blanks HTTP allows around a field value or list item (spaces and tabs), and the line
// end of a raw header line.
std::string_view trimHTTPWhitespace(std::string_view text);

}  // namespace platform
