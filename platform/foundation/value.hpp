#pragma once
// platform::Value, the dynamic value of JSON answers, notification user info, property lists and
// user defaults: null, bool, integer (int64), real (double), string (UTF-8), data, date, array
// and dictionary. Dictionaries keep insertion order (the order in which a server sent its keys).
//
// Copies are cheap: data, arrays and dictionaries share their storage between copies and a copy is
// made on the first mutation. One Value object must not be mutated by one thread while another
// thread reads it; distinct copies may be used on different threads freely.
//
// Reading never throws:
//  - v["key"] on a non-dictionary or for a missing key, and v[i] out of range or on a
//    non-array, give a shared null, so chains like v["info"]["error"].asInt(-1) are safe.
//  - asInt(fallback): an integer as it is; a real truncated toward zero (saturating at the int64
//    range); a bool as 1 or 0; a string read as the phone reads a number from text: leading
//    white space, an optional sign, then decimal digits up to the first other character
//    ("42abc" -> 42, "3.9" -> 3, "abc" -> 0, "" -> 0), saturating. Null, data, date, array and
//    dictionary give the fallback.
//  - asDouble(fallback): a number as it is; a bool as 1.0 or 0.0; a string read from its start:
//    white space, sign, digits, fraction and exponent ("2.5e3" -> 2500, "abc" -> 0.0; no
//    hexadecimal, infinity or NaN). Other kinds give the fallback.
//  - asBool(fallback): a bool as it is; a number is true when non-zero; a string is true when,
//    after white space, an optional sign and leading zeros, it starts with Y, y, T, t or a digit
//    1 to 9 ("YES", "true", "1", "007" are true; "NO", "false", "0", "" are false). Other kinds
//    give the fallback.
//  - asString(fallback): a string as it is; an integer in decimal; a real with up to 16
//    significant digits and no trailing zeros ("0.1", "2.5", "3", "1e+20"); a bool as "1" or
//    "0". Other kinds give the fallback.
//  - isNumber() is true for integers, reals and bools (all three are numbers on the phone).
//
// Equality: same kind and same contents, except that integers and reals compare by numeric value
// (1 == 1.0). Dictionaries are equal when they hold the same keys with equal values in any order.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/date.hpp"

namespace platform {

class ValueDictionary;

class Value {
 public:
  enum class Type : uint8_t { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
  using Array = std::vector<Value>;
  using Dictionary = ValueDictionary;

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}  // NOLINT: implicit by design, as are the constructors below
  Value(bool b) : storage_(b) {}     // NOLINT
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Value(T number) {  // NOLINT
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      // Above the int64 range a number can only be kept as a real.
      if (number > static_cast<T>(INT64_MAX)) {
        storage_ = static_cast<double>(number);
        return;
      }
    }
    storage_ = static_cast<int64_t>(number);
  }
  Value(double number) : storage_(number) {}           // NOLINT
  Value(float number) : storage_(static_cast<double>(number)) {}  // NOLINT
  Value(const char* text) : storage_(std::string(text ? text : "")) {}  // NOLINT
  Value(std::string text) : storage_(std::move(text)) {}                // NOLINT
  Value(std::string_view text) : storage_(std::string(text)) {}         // NOLINT
  Value(platform::Data bytes);                                          // NOLINT
  Value(platform::Date date) : storage_(date) {}                        // NOLINT
  Value(Array elements);                                                // NOLINT
  Value(Dictionary entries);                                            // NOLINT
  Value(const void*) = delete;  // a pointer would otherwise silently become a bool

  static Value array(std::initializer_list<Value> elements = {});
  static Value dictionary(std::initializer_list<std::pair<std::string, Value>> entries = {});
  static const Value& null();

  Type type() const { return static_cast<Type>(storage_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isNumber() const { return isInteger() || isReal() || isBool(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }

  // Forgiving reads (see the rules at the top of this file).
  const Value& operator[](std::string_view key) const;
  const Value& operator[](size_t index) const;
  bool contains(std::string_view key) const;
  size_t size() const;  // elements of an array, entries of a dictionary, else 0

  int64_t asInt(int64_t fallback = 0) const;
  double asDouble(double fallback = 0.0) const;
  bool asBool(bool fallback = false) const;
  std::string asString(std::string_view fallback = {}) const;
  std::string_view asStringView() const;   // the text of a string, else empty; no conversion
  const platform::Data& asData() const;    // the bytes of data, else a shared empty buffer
  std::optional<platform::Date> asDate() const;
  const Array& asArray() const;            // the elements of an array, else a shared empty array
  const Dictionary& asDictionary() const;  // the entries of a dictionary, else a shared empty one

  // Mutation. set/remove act on dictionaries and push/removeAt on arrays; a null first becomes an
  // empty container of the right kind, and any other kind is left alone (the call returns false).
  bool set(std::string key, Value value);
  bool remove(std::string_view key);
  bool push(Value value);
  bool removeAt(size_t index);
  Value* mutableValue(std::string_view key);  // nullptr when missing or not a dictionary
  Value* mutableElement(size_t index);        // nullptr when out of range or not an array
  // Whole-container access for bulk edits: a value of another kind is replaced by an empty one.
  Array& mutableArray();
  Dictionary& mutableDictionary();

  friend bool operator==(const Value& a, const Value& b);

 private:
  using DataStorage = std::shared_ptr<const platform::Data>;
  using ArrayStorage = std::shared_ptr<Array>;
  using DictionaryStorage = std::shared_ptr<Dictionary>;

  // The order of the alternatives follows Type.
  std::variant<std::monostate, bool, int64_t, double, std::string, DataStorage, platform::Date,
               ArrayStorage, DictionaryStorage>
      storage_;
};

// An insertion-ordered dictionary of string keys. Setting an existing key replaces its value in
// place; lookups go through a hash index once the dictionary grows past a handful of entries.
class ValueDictionary {
 public:
  using Entry = std::pair<std::string, Value>;
  using const_iterator = std::vector<Entry>::const_iterator;

  ValueDictionary() = default;
  ValueDictionary(std::initializer_list<Entry> entries);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const Entry& entryAt(size_t position) const { return entries_[position]; }

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::vector<std::string> keys() const;

  void set(std::string key, Value value);
  bool remove(std::string_view key);
  void clear();

  friend bool operator==(const ValueDictionary& a, const ValueDictionary& b);

 private:
  static constexpr size_t kIndexThreshold = 16;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  std::optional<size_t> positionOf(std::string_view key) const;
  void rebuildIndex();

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;  // empty while small
};

}  // namespace platform
