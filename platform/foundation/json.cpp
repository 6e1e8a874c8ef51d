/*
 * Converts between JSON text and Value, using nlohmann's parser and serializer. Reading feeds
 * parser events to ValueBuilder, which keeps a stack of open containers and hands each finished
 * one to its parent; a callback that returns false stops the parse and leaves its reason in the
 * builder. Writing first turns the Value into an ordered library document, recursively, and then
 * dumps it. Library exceptions are caught in both directions and become Error values.
 */
#include "platform/foundation/json.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

namespace platform {
namespace {

using Json = nlohmann::ordered_json;

enum JSONErrorCode : int64_t { kEmpty = 1, kSyntax = 2, kTooDeep = 3, kNumberOverflow = 4, kNotRepresentable = 5 };

// The position is a byte offset kept in userInfo; callers pass 0 when they have none.
Error jsonError(int64_t code, std::string description, size_t position) {
  Value info = Value::dictionary({{"position", static_cast<int64_t>(position)}});
  return Error{std::string(kJSONErrorDomain), code, std::move(description), std::move(info)};
}

// "[json.exception.parse_error.101] parse error at ..." -> "parse error at ...".
std::string withoutLibraryPrefix(std::string_view message) {
  if (message.starts_with('[')) {
    size_t end = message.find("] ");
    // A message that opens with a bracket but has no closing "] " is kept whole.
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
}

// The offset of the bracket that first goes deeper than the limit (the parser's callbacks are
// not told where they are).
size_t offsetOfExcessNesting(std::string_view text) {
  // Counts brackets outside strings. It can rely on the text before the excess bracket being well
  // formed, since the parser accepted it that far.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Must agree with the check in ValueBuilder: with a limit of N, bracket N + 1 is the first
      // one refused in both places.
      if (++depth > kMaximumJSONDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return 0;
}

// Builds a Value straight from the parser's events, so nesting depth is checked before any
// container is made and no intermediate document is kept.
class ValueBuilder : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(Value()); }
  bool boolean(bool flag) override { return add(Value(flag)); }
  bool number_integer(number_integer_t number) override { return add(Value(static_cast<int64_t>(number))); }
  bool number_unsigned(number_unsigned_t number) override { return add(Value(static_cast<uint64_t>(number))); }
  bool number_float(number_float_t number, const string_t&) override {
    if (!std::isfinite(number)) return fail(kNumberOverflow, "number out of range");
    return add(Value(static_cast<double>(number)));
  }
  bool string(string_t& text) override { return add(Value(std::move(text))); }
  bool binary(binary_t&) override { return fail(kSyntax, "binary values are not JSON"); }

  bool start_object(std::size_t) override {
    // The stack size is the number of containers already open, so this refuses the one that would
    // exceed the limit.
    if (frames_.size() >= static_cast<size_t>(kMaximumJSONDepth)) return fail(kTooDeep, "nesting too deep");
    frames_.push_back(Frame{true, {}, {}, {}});
    return true;
  }
  bool key(string_t& name) override {
    // Held until the value arrives, which may be a whole nested container; add then stores the two
    // together.
    frames_.back().pendingKey = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (frames_.size() >= static_cast<size_t>(kMaximumJSONDepth)) return fail(kTooDeep, "nesting too deep");
    frames_.push_back(Frame{false, {}, {}, {}});
    return true;
  }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    // The parser counts bytes read, including the offending one, so position 5 becomes offset 4; 0
    // stays 0 rather than wrapping around. An earlier failure is kept.
    if (!failure_) failure_ = jsonError(kSyntax, withoutLibraryPrefix(error.what()), position > 0 ? position - 1 : 0);
    return false;
  }

  const std::optional<Error>& failure() const { return failure_; }
  // Moves the result out, so call it once, and only after a parse without failure.
  Value takeResult() { return std::move(result_); }

 private:
  // A container still being filled. Only the member matching isObject is used, and pendingKey only
  // for objects.
  struct Frame {
    bool isObject;
    Value::Dictionary object;
    Value::Array array;
    std::string pendingKey;
  };

  // Puts a finished value where it belongs: under the pending key of the innermost object, at the
  // end of the innermost array, or as the whole result when nothing is open.
  bool add(Value value) {
    if (frames_.empty()) {
      result_ = std::move(value);
    } else if (Frame& frame = frames_.back(); frame.isObject) {
      frame.object.set(std::move(frame.pendingKey), std::move(value));
      frame.pendingKey.clear();
    } else {
      frame.array.push_back(std::move(value));
    }
    return true;
  }
  bool close() {
    // The frame must leave the stack before add runs, so that the container goes to its parent and
    // not into itself. For {"a":[1]}, closing the array stores [1] under "a", and closing the
    // object then sets result_.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return add(frame.isObject ? Value(std::move(frame.object)) : Value(std::move(frame.array)));
  }
  bool fail(int64_t code, const char* description) {
    // The parser reports no position to these callbacks; the caller fills it in.
    if (!failure_) failure_ = jsonError(code, description, 0);
    return false;
  }

  // Outermost container first; the back is the one being filled.
  std::vector<Frame> frames_;
  Value result_;
  std::optional<Error> failure_;
};

// Depth is 0 for the root and grows by one per container, which also bounds the recursion. The
// first element that cannot be converted ends the whole conversion with its error, so no partial
// document is returned.
Result<Json> toJson(const Value& value, int depth) {
  if (depth > kMaximumJSONDepth) return jsonError(kTooDeep, "nesting too deep to write", 0);
  switch (value.type()) {
    case Value::Type::Null: return Json(nullptr);
    case Value::Type::Bool: return Json(value.asBool());
    case Value::Type::Integer: return Json(value.asInt());
    case Value::Type::Real: {
      double number = value.asDouble();
      // JSON has no NaN or infinity, and the library would write them as null without complaint.
      if (!std::isfinite(number)) return jsonError(kNotRepresentable, "non-finite number has no JSON form", 0);
      return Json(number);
    }
    case Value::Type::String: return Json(std::string(value.asStringView()));
    case Value::Type::Data: return jsonError(kNotRepresentable, "data has no JSON form", 0);
    case Value::Type::Date: return jsonError(kNotRepresentable, "a date has no JSON form", 0);
    case Value::Type::Array: {
      Json array = Json::array();
      for (const Value& element : value.asArray()) {
        Result<Json> converted = toJson(element, depth + 1);
        if (!converted) return converted.error();
        array.push_back(std::move(*converted));
      }
      return array;
    }
    case Value::Type::Dictionary: {
      Json object = Json::object();
      for (const auto& [key, element] : value.asDictionary()) {
        Result<Json> converted = toJson(element, depth + 1);
        if (!converted) return converted.error();
        // The ordered document keeps keys in the order the dictionary yields them.
        object[key] = std::move(*converted);
      }
      return object;
    }
  }
  return jsonError(kNotRepresentable, "unknown value kind", 0);
}

}  // namespace

Result<Value> parseJSON(std::string_view text) {
  if (text.empty()) return jsonError(kEmpty, "empty text", 0);
  ValueBuilder builder;
  try {
    bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    // Checked before parsed, because a callback that stopped the parse also makes it false, and
    // the builder's error says why.
    if (builder.failure()) {
      Error error = *builder.failure();
      if (error.code == kTooDeep) {
        // The nesting error was recorded with position 0; a second scan of the text finds the real
        // offset, and only on this failure path.
        size_t position = offsetOfExcessNesting(text);
        error.userInfo.set("position", static_cast<int64_t>(position));
        error.description += " at byte " + std::to_string(position);
      }
      return error;
    }
    if (!parsed) return jsonError(kSyntax, "JSON could not be read", 0);
  } catch (const std::exception& error) {
    return jsonError(kSyntax, error.what(), 0);
  }
  return builder.takeResult();
}

Result<std::string> writeJSON(const Value& value, JSONStyle style) {
  Result<Json> document = toJson(value, 0);
  if (!document) return document.error();
  try {
    // An indent of 2 spreads the text over lines; -1 keeps it on one line without extra spaces.
    return document->dump(style == JSONStyle::Pretty ? 2 : -1);
  } catch (const std::exception& error) {
    // The dump throws on strings that are not valid UTF-8, which toJson does not check.
    return jsonError(kNotRepresentable, error.what(), 0);
  }
}

}  // namespace platform
