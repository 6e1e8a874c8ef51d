#pragma once
// The parameters of an open-platform request: names in the order they were set, each holding a
// text, bytes, an image or another value (user data kept beside the parameters, never sent).
// A plain value type; any thread.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

namespace platform {
class Image;
}

using CorvathParamValue =
    std::variant<std::string, platform::Data, std::shared_ptr<const platform::Image>, platform::Value>;

class CorvathParams {
 public:
  using Entry = std::pair<std::string, CorvathParamValue>;

  CorvathParams() = default;
  CorvathParams(std::initializer_list<std::pair<std::string, std::string>> texts);
  // Texts stay texts, numbers become their decimal text, data stays data; any other value is
  // kept as a value (sent nowhere).
  static CorvathParams fromValue(const platform::Value& dictionary);

  void set(std::string name, CorvathParamValue value);
  bool remove(std::string_view name);
  const CorvathParamValue* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // The text of a text parameter; nullptr for any other kind.
  const std::string* text(std::string_view name) const;
  void merge(const CorvathParams& other);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> keys() const;

  static bool isFile(const CorvathParamValue& value) {
    return std::holds_alternative<platform::Data>(value) ||
           std::holds_alternative<std::shared_ptr<const platform::Image>>(value);
  }
  bool hasFile() const;

 private:
  std::vector<Entry> entries_;
};
