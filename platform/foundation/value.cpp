/*
 * Converts a dynamic value between kinds, shares its containers between copies and keeps
 * dictionaries in insertion order. The text and number helpers serve the conversions, which switch
 * on type() and so rely on the variant's alternatives standing in the order of Type. Reads of the
 * wrong kind hand out a fallback, a static empty container or one shared null. Mutators check the
 * kind first and only then call mutableArray or mutableDictionary, since those two replace a value
 * of another kind and copy storage that other values hold. ValueDictionary pairs a vector of
 * entries with a hash index of positions that must match it.
 */
#include "platform/foundation/value.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/foundation/never_destroyed.hpp"

namespace platform {
namespace {

bool isTextSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isTextSpace(text[i])) ++i;
  return text.substr(i);
}

// Leading white space, optional sign, digits up to the first other character; saturating.
int64_t integerFromText(std::string_view text) {
  text = skipSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Accumulate toward the sign so that INT64_MIN is reachable.
  int64_t result = 0;
  for (char c : text) {
    if (!isDigit(c)) break;
    int digit = c - '0';
    if (negative) {
      // Tests before multiplying, because signed overflow is undefined. After -922337203685477580
      // a digit 8 passes and gives exactly INT64_MIN; a digit 9 makes the bound
      // -922337203685477579, so the minimum is returned at once.
      if (result < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::numeric_limits<int64_t>::min();
      result = result * 10 - digit;
    } else {
      // Mirror of the negative test: after 922337203685477580 a 7 still fits and gives INT64_MAX,
      // while an 8 saturates.
      if (result > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::numeric_limits<int64_t>::max();
      result = result * 10 + digit;
    }
  }
  return result;
}

// Leading white space, then the longest prefix of the form [sign] digits [. digits] [e [sign] digits].
double doubleFromText(std::string_view text) {
  text = skipSpace(text);
  size_t end = 0;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-" read
  // as 0.0.
  size_t digits = 0;
  while (end < text.size() && isDigit(text[end])) ++end, ++digits;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && isDigit(text[end])) ++end, ++digits;
  }
  if (digits == 0) return 0.0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    // The exponent is taken only when a digit follows it; otherwise end stays before the 'e', and
    // "2e+" reads as 2.
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && isDigit(text[exponent])) {
      end = exponent;
      while (end < text.size() && isDigit(text[end])) ++end;
    }
  }
  std::string_view number = text.substr(0, end);
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);  // from_chars takes no '+'
  double result = 0.0;
  auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), result);
  if (error == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, keeping the sign.
    bool negative = number[0] == '-';
    // from_chars leaves result unchanged when out of range, so the exponent's sign tells the two
    // cases apart: "1e-400" gives 0.0 and "-1e400" gives negative infinity.
    size_t e = number.find_first_of("eE");
    bool tiny = e != std::string_view::npos && number.substr(e + 1).starts_with('-');
    return tiny ? (negative ? -0.0 : 0.0)
                : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  return error == std::errc() ? result : 0.0;
}

// Strips one sign and the leading zeros, then decides on a single character: "+007" is true
// through its 7, "-0" is false because nothing remains, and "0.5" is false because a point
// remains.
bool boolFromText(std::string_view text) {
  text = skipSpace(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  while (!text.empty() && text[0] == '0') text.remove_prefix(1);
  if (text.empty()) return false;
  char c = text[0];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Casting a double outside the int64 range is undefined, so NaN and both ends are handled before
// the cast. The upper literal rounds to 2^63 as a double, which is why >= is needed there.
int64_t saturatingTruncate(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(number);
}

// Sixteen significant digits hide binary noise, so 0.1 + 0.2 prints as "0.3", but they don't
// always read back as the same double. The exponent form starts at 1e+16.
std::string textFromReal(double number) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::general, 16);
  if (error != std::errc()) return {};
  return std::string(buffer, end);
}

const Value::Array& emptyArray() {
  static const NeverDestroyed<Value::Array> empty;
  return empty.get();
}
const ValueDictionary& emptyDictionary() {
  static const NeverDestroyed<ValueDictionary> empty;
  return empty.get();
}
const Data& emptyData() {
  static const NeverDestroyed<Data> empty;
  return empty.get();
}

}  // namespace

// Bytes are held as const and have no mutable accessor, so copies can share them for good; arrays
// and dictionaries are stored mutable and separated on write.
Value::Value(platform::Data bytes) : storage_(std::make_shared<const platform::Data>(std::move(bytes))) {}
Value::Value(Array elements) : storage_(std::make_shared<Array>(std::move(elements))) {}
Value::Value(Dictionary entries) : storage_(std::make_shared<Dictionary>(std::move(entries))) {}

Value Value::array(std::initializer_list<Value> elements) { return Value(Array(elements)); }

Value Value::dictionary(std::initializer_list<std::pair<std::string, Value>> entries) {
  return Value(Dictionary(entries));
}

const Value& Value::null() {
  static const NeverDestroyed<Value> shared;
  return shared.get();
}

// The result refers into this value's storage or to the shared null, and a missing key inserts
// nothing. Don't keep the reference across a change to the dictionary.
const Value& Value::operator[](std::string_view key) const {
  if (const auto* dictionary = std::get_if<DictionaryStorage>(&storage_)) {
    if (const Value* found = (*dictionary)->find(key)) return *found;
  }
  return null();
}

const Value& Value::operator[](size_t index) const {
  if (const auto* array = std::get_if<ArrayStorage>(&storage_)) {
    if (index < (*array)->size()) return (**array)[index];
  }
  return null();
}

bool Value::contains(std::string_view key) const { return asDictionary().contains(key); }

size_t Value::size() const {
  if (isArray()) return asArray().size();
  if (isDictionary()) return asDictionary().size();
  return 0;
}

// Text goes through the integer reader, not through asDouble, so the string "1e3" gives 1 here and
// 1000.0 there.
int64_t Value::asInt(int64_t fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(storage_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(storage_);
    case Type::Real: return saturatingTruncate(std::get<double>(storage_));
    case Type::String: return integerFromText(std::get<std::string>(storage_));
    default: return fallback;
  }
}

double Value::asDouble(double fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(storage_) ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(std::get<int64_t>(storage_));
    case Type::Real: return std::get<double>(storage_);
    case Type::String: return doubleFromText(std::get<std::string>(storage_));
    default: return fallback;
  }
}

bool Value::asBool(bool fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(storage_);
    case Type::Integer: return std::get<int64_t>(storage_) != 0;
    // NaN differs from zero and therefore counts as true; -0.0 counts as false.
    case Type::Real: return std::get<double>(storage_) != 0.0;
    case Type::String: return boolFromText(std::get<std::string>(storage_));
    default: return fallback;
  }
}

std::string Value::asString(std::string_view fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(storage_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<int64_t>(storage_));
    case Type::Real: return textFromReal(std::get<double>(storage_));
    case Type::String: return std::get<std::string>(storage_);
    default: return std::string(fallback);
  }
}

// The view points into this value's own string, so it ends with the value or with its next
// assignment.
std::string_view Value::asStringView() const {
  if (const auto* text = std::get_if<std::string>(&storage_)) return *text;
  return {};
}

const Data& Value::asData() const {
  if (const auto* bytes = std::get_if<DataStorage>(&storage_)) return **bytes;
  return emptyData();
}

std::optional<Date> Value::asDate() const {
  if (const auto* date = std::get_if<Date>(&storage_)) return *date;
  return std::nullopt;
}

const Value::Array& Value::asArray() const {
  if (const auto* array = std::get_if<ArrayStorage>(&storage_)) return **array;
  return emptyArray();
}

const ValueDictionary& Value::asDictionary() const {
  if (const auto* dictionary = std::get_if<DictionaryStorage>(&storage_)) return **dictionary;
  return emptyDictionary();
}

// Gives storage that no other value holds at the time of the call. The copy is one level deep:
// nested containers stay shared until they are themselves reached through a mutable call.
Value::Array& Value::mutableArray() {
  auto* array = std::get_if<ArrayStorage>(&storage_);
  if (!array) {
    storage_ = std::make_shared<Array>();
    // The assignment switched the variant to another alternative, so the earlier null pointer has
    // to be fetched again.
    array = std::get_if<ArrayStorage>(&storage_);
  } else if (array->use_count() > 1) {
    *array = std::make_shared<Array>(**array);  // copy on first write
  }
  return **array;
}

ValueDictionary& Value::mutableDictionary() {
  auto* dictionary = std::get_if<DictionaryStorage>(&storage_);
  if (!dictionary) {
    storage_ = std::make_shared<Dictionary>();
    dictionary = std::get_if<DictionaryStorage>(&storage_);
  } else if (dictionary->use_count() > 1) {
    *dictionary = std::make_shared<Dictionary>(**dictionary);  // copy on first write
  }
  return **dictionary;
}

bool Value::set(std::string key, Value value) {
  // Must come before mutableDictionary, which would discard a value of another kind: set on the
  // integer 5 returns false and leaves the 5.
  if (!isNull() && !isDictionary()) return false;
  mutableDictionary().set(std::move(key), std::move(value));
  return true;
}

bool Value::remove(std::string_view key) {
  // Looking on the const side first means that a missing key doesn't cause a copy of shared
  // storage.
  if (!isDictionary() || !asDictionary().contains(key)) return false;
  return mutableDictionary().remove(key);
}

bool Value::push(Value value) {
  if (!isNull() && !isArray()) return false;
  mutableArray().push_back(std::move(value));
  return true;
}

bool Value::removeAt(size_t index) {
  if (!isArray() || index >= asArray().size()) return false;
  // Taken only after the range check; erasing then moves each later element down by one index.
  Array& array = mutableArray();
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// Separates shared storage before handing out the pointer, so writes don't reach existing copies.
// Use the pointer before copying this value or adding or removing keys: a later copy would share
// the entry, and a changed vector may move it.
Value* Value::mutableValue(std::string_view key) {
  if (!isDictionary() || !asDictionary().contains(key)) return nullptr;
  return mutableDictionary().find(key);
}

Value* Value::mutableElement(size_t index) {
  if (!isArray() || index >= asArray().size()) return nullptr;
  return &mutableArray()[index];
}

// Compares contents recursively. Bools are not counted as numeric here, although isNumber()
// accepts them, so true and 1 are unequal.
bool operator==(const Value& a, const Value& b) {
  using Type = Value::Type;
  Type ta = a.type();
  Type tb = b.type();
  bool aNumeric = ta == Type::Integer || ta == Type::Real;
  bool bNumeric = tb == Type::Integer || tb == Type::Real;
  if (aNumeric && bNumeric && ta != tb) {
    // Compare exactly: an int64 that a double cannot represent is never equal to it.
    int64_t integer = ta == Type::Integer ? a.asInt() : b.asInt();
    double real = ta == Type::Real ? a.asDouble() : b.asDouble();
    // Written as a negated range so that NaN fails too. The upper bound is strict because 2^63
    // itself is no int64.
    if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return false;
    // Both tests are needed. The first rejects 1 against 1.5, which truncates to 1; the second
    // rejects 9007199254740993 against 9007199254740992.0, which look equal once the integer is
    // rounded to a double.
    return static_cast<double>(integer) == real && saturatingTruncate(real) == integer;
  }
  if (ta != tb) return false;
  switch (ta) {
    case Type::Null: return true;
    case Type::Bool: return a.asBool() == b.asBool();
    case Type::Integer: return a.asInt() == b.asInt();
    case Type::Real: return a.asDouble() == b.asDouble();
    case Type::String: return a.asStringView() == b.asStringView();
    case Type::Data: return a.asData() == b.asData();
    case Type::Date: return *a.asDate() == *b.asDate();
    case Type::Array: return a.asArray() == b.asArray();
    case Type::Dictionary: return a.asDictionary() == b.asDictionary();
  }
  return false;
}

// ValueDictionary

ValueDictionary::ValueDictionary(std::initializer_list<Entry> entries) {
  // Going through set merges repeated keys: a=1, b=2, a=3 ends as a=3, b=2, with a still first.
  for (const Entry& entry : entries) set(entry.first, entry.second);
}

// An empty index means a linear scan, so an index that holds anything must hold every entry.
std::optional<size_t> ValueDictionary::positionOf(std::string_view key) const {
  if (!index_.empty()) {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    return found->second;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == key) return i;
  }
  return std::nullopt;
}

const Value* ValueDictionary::find(std::string_view key) const {
  auto position = positionOf(key);
  return position ? &entries_[*position].second : nullptr;
}

// Callers may change the value through this pointer without touching the index, which depends only
// on keys and positions.
Value* ValueDictionary::find(std::string_view key) {
  auto position = positionOf(key);
  return position ? &entries_[*position].second : nullptr;
}

std::vector<std::string> ValueDictionary::keys() const {
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const Entry& entry : entries_) result.push_back(entry.first);
  return result;
}

void ValueDictionary::set(std::string key, Value value) {
  if (auto position = positionOf(key)) {
    entries_[*position].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (!index_.empty()) {
    // The key was moved into the entry, so the index copies it from there. Without an index yet,
    // the 17th entry triggers building one for all of them.
    index_.emplace(entries_.back().first, entries_.size() - 1);
  } else if (entries_.size() > kIndexThreshold) {
    rebuildIndex();
  }
}

bool ValueDictionary::remove(std::string_view key) {
  auto position = positionOf(key);
  if (!position) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*position));
  // Erasing shifts the positions of later entries, which makes the old index stale. It is rebuilt
  // while more than 16 entries remain and dropped at 16, when scanning takes over again.
  if (entries_.size() > kIndexThreshold) {
    rebuildIndex();
  } else {
    index_.clear();
  }
  return true;
}

void ValueDictionary::clear() {
  entries_.clear();
  index_.clear();
}

void ValueDictionary::rebuildIndex() {
  index_.clear();
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

// Keys are unique within a dictionary, so equal sizes plus a match in b for each key of a prove
// equality in any order.
bool operator==(const ValueDictionary& a, const ValueDictionary& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

}  // namespace platform
