/*
 * Turns bridge texts into values and back by numeric type code, and escapes texts for use inside a
 * script. A native call passes through argumentFromText once per argument and through
 * textFromResult once for its result. Bad or missing input raises no error: on the way in it
 * becomes null, false or zero, and on the way out a result that does not fit a text, dictionary or
 * array code becomes "(null)".
 */
#include "openplatform/jsbridge/corvath_js_values.hpp"

#include <cstdio>
#include <cstdlib>

#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "platform/foundation/json.hpp"

namespace corvath_js {
namespace {

constexpr const char* kNoValue = "(null)";

std::string formatNumber(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

platform::Value argumentFromText(int typeCode, const std::optional<std::string>& text) {
  switch (typeCode) {
    case CorvathJSTypeString:
      return text ? platform::Value(*text) : platform::Value();
    case CorvathJSTypeDictionary: {
      if (!text || text->empty()) return {};
      auto parsed = platform::parseJSON(*text);
      if (!parsed.ok() || !parsed.value().isDictionary()) return {};
      return std::move(parsed.value());
    }
    case CorvathJSTypeArray: {
      if (!text || text->size() < 2) return {};
      platform::Value array = platform::Value::array();
      // The first and last characters are taken to be the brackets and dropped unread, then the
      // rest is cut at commas: "[a,b]" gives "a" and "b". This is not JSON parsing: elements stay
      // texts with their quotes and spaces, and a comma inside quotes separates too.
      const std::string inner = text->substr(1, text->size() - 2);
      size_t start = 0;
      while (true) {
        const size_t comma = inner.find(',', start);
        array.push(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      return array;
    }
    case CorvathJSTypeBool:
      // Exactly "true" counts; "TRUE" and "1" are false.
      return text && *text == "true";
    case CorvathJSTypeInt:
      // strtol reads the leading digits and stops at the first other character: "12px" gives 12
      // and "abc" gives 0, the same as a missing value.
      return static_cast<int64_t>(text ? std::strtol(text->c_str(), nullptr, 10) : 0);
    case CorvathJSTypeFloat:
    case CorvathJSTypeDouble:
      return text ? std::strtod(text->c_str(), nullptr) : 0.0;
    case CorvathJSTypeObject:
      return text ? platform::Value(*text) : platform::Value();
    default:
      return {};
  }
}

std::string textFromResult(int typeCode, const platform::Value& result) {
  switch (typeCode) {
    case CorvathJSTypeString:
      return result.isNull() ? kNoValue : result.asString();
    case CorvathJSTypeDictionary:
      if (!result.isDictionary()) return kNoValue;
      return platform::writeJSON(result).valueOr(std::string(kNoValue));
    case CorvathJSTypeArray: {
      if (!result.isArray()) return kNoValue;
      std::string text;
      for (size_t i = 0; i < result.size(); ++i) {
        if (i) text += ",";
        text += result[i].asString();
      }
      return text;
    }
    case CorvathJSTypeBool:
      return result.asBool() ? "true" : "false";
    case CorvathJSTypeInt:
      // Narrowed to int first, so the script gets only numbers of that range.
      return std::to_string(static_cast<int>(result.asInt()));
    case CorvathJSTypeFloat:
    case CorvathJSTypeDouble:
      // Six decimals are written whatever the value: 2.5 becomes "2.500000".
      return formatNumber("%f", result.asDouble());
    default:
      return kNoValue;
  }
}

std::string escapeScriptString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a signed char would make the bytes of non-ASCII UTF-8 text negative, and
    // the test against 0x20 would then take them for control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          // The escape is four characters and a final zero, which fits: a byte of 1 becomes
          // "\x01".
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // The line and paragraph separators end a script line too.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Together with the loop's own step this passes all three bytes of the separator.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace corvath_js
