/*
 * Converts between Value trees and property lists in binary or XML form, using libplist for the
 * formats themselves. Reading parses the bytes into a libplist tree, which valueFromNode copies
 * recursively into a Value; writing builds such a tree with nodeFromValue and has libplist
 * serialise it. Both recursions count depth from 0 at the root, stop at the same limit and pass
 * the first error straight up, so a caller gets a complete result or none. Trees and buffers from
 * libplist are held by owning pointers, so early returns release them.
 */
#include "platform/foundation/property_list.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/foundation/binary_plist_check.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/text.hpp"

namespace platform {
namespace {

// Deeper nesting than this is refused rather than risk the stack.
constexpr int kMaximumDepth = 512;
constexpr std::string_view kUIDKey = "CF$UID";

// Freeing a node frees its children too, so only a root, or a node not yet given to a parent, may
// be held by this pointer.
struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
  void operator()(char* text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocDeleter>;

Error plistError(int64_t code, std::string description) {
  return Error{std::string(kPropertyListErrorDomain), code, std::move(description), Value()};
}

enum ErrorCode : int64_t { kMalformed = 1, kTooDeep = 2, kNotRepresentable = 3, kTooLarge = 4 };

// Copies a node and everything below it; the node stays owned by the caller, and the Value keeps
// no pointer into the tree.
Result<Value> valueFromNode(plist_t node, int depth) {
  if (depth > kMaximumDepth) return plistError(kTooDeep, "property list nested too deeply");
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      return Value(flag != 0);
    }
    case PLIST_UINT: {
      uint64_t number = 0;
      plist_get_uint_val(node, &number);
      // Integers are stored as 64-bit two's complement, so negative numbers come back intact.
      return Value(static_cast<int64_t>(number));
    }
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return Value(number);
    }
    case PLIST_STRING: {
      // A borrowed pointer into the node, so it is copied and not freed, unlike the data buffer
      // below.
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      // Text from UTF-16 with unpaired surrogates comes out ill-formed; keep it valid UTF-8.
      return Value(text ? repairUTF8(std::string_view(text, length)) : std::string());
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      // The buffer is a copy made for the caller; taking ownership before the bytes are copied
      // frees it even if that copy throws.
      MallocText bytes(raw);
      const auto* begin = reinterpret_cast<const uint8_t*>(raw);
      return Value(raw ? Data(begin, begin + length) : Data());
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // The reader splits its seconds toward zero and hands the fraction over without its sign.
      double sinceReference = seconds < 0 ? seconds - microseconds / 1e6 : seconds + microseconds / 1e6;
      // Property-list dates count from 2001 and Date from 1970, hence the offset. A stored -1.25
      // arrives as -1 and 250000, giving -1 - 0.25 = -1.25 before it is added.
      return Value(Date(kTimeIntervalBetween1970And2001 + sinceReference));
    }
    case PLIST_UID: {
      uint64_t reference = 0;
      plist_get_uid_val(node, &reference);
      // Value has no type for archive references, so one becomes a dictionary with this single
      // key; nodeFromValue recognises that shape and turns it back.
      return Value::dictionary({{std::string(kUIDKey), Value(static_cast<int64_t>(reference))}});
    }
    case PLIST_ARRAY: {
      Value::Array elements;
      uint32_t count = plist_array_get_size(node);
      elements.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        // The array keeps ownership of the item, so it must not go into a PlistPointer.
        Result<Value> element = valueFromNode(plist_array_get_item(node, i), depth + 1);
        if (!element) return element.error();
        elements.push_back(std::move(*element));
      }
      return Value(std::move(elements));
    }
    case PLIST_DICT: {
      Value::Dictionary entries;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      // The iterator is allocated for the caller, and this frees it on the early error return as
      // well.
      std::unique_ptr<void, void (*)(void*)> iteratorOwner(iterator, std::free);
      for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &rawKey, &item);
        // Each key is a fresh allocation, released at the end of every pass.
        MallocText key(rawKey);
        // A null item marks the end of the dictionary.
        if (!item) break;
        Result<Value> element = valueFromNode(item, depth + 1);
        if (!element) return element.error();
        entries.set(repairUTF8(rawKey ? rawKey : ""), std::move(*element));
      }
      return Value(std::move(entries));
    }
    default:
      return plistError(kMalformed, "unsupported property-list element");
  }
}

// Builds a new tree owned by the returned pointer. When a child fails, the partly built parent is
// freed on the way out.
Result<PlistPointer> nodeFromValue(const Value& value, int depth) {
  if (depth > kMaximumDepth) return plistError(kTooDeep, "value nested too deeply for a property list");
  switch (value.type()) {
    case Value::Type::Null:
      // The error passes up through every level, so a single null inside an array or dictionary
      // makes the whole value fail.
      return plistError(kNotRepresentable, "null has no property-list form");
    case Value::Type::Bool:
      return PlistPointer(plist_new_bool(value.asBool() ? 1 : 0));
    case Value::Type::Integer:
      // Keeps the two's-complement bits: -1 goes in as 2^64 - 1, and the cast in valueFromNode
      // makes it -1 again.
      return PlistPointer(plist_new_uint(static_cast<uint64_t>(value.asInt())));
    case Value::Type::Real:
      return PlistPointer(plist_new_real(value.asDouble()));
    case Value::Type::String:
      // libplist takes a C string here, which would end at the first NUL and silently lose the
      // rest.
      if (value.asStringView().find('\0') != std::string_view::npos) {
        return plistError(kNotRepresentable, "text with a NUL character has no property-list form");
      }
      return PlistPointer(plist_new_string(std::string(value.asStringView()).c_str()));
    case Value::Type::Data: {
      const Data& bytes = value.asData();
      return PlistPointer(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case Value::Type::Date: {
      double sinceReference = value.asDate()->secondsSince1970 - kTimeIntervalBetween1970And2001;
      // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
      // The casts below need a value that fits 32 bits.
      if (!(sinceReference >= std::numeric_limits<int32_t>::min() && sinceReference <= std::numeric_limits<int32_t>::max())) {
        return plistError(kNotRepresentable, "date outside the property-list range");
      }
      // The list keeps whole seconds and a fraction of the same sign; within the second before the
      // reference date the sign would be lost, so such a date keeps whole seconds only.
      if (sinceReference > -1.0 && sinceReference < 0.0) sinceReference = std::round(sinceReference);
      // Truncation gives both parts the same sign: -1.25 splits into -1 and -250000 microseconds.
      // By now -0.7 has been rounded to -1 and -0.4 to zero.
      double whole = std::trunc(sinceReference);
      auto microseconds = static_cast<int32_t>(std::lround((sinceReference - whole) * 1e6));
      auto seconds = static_cast<int32_t>(whole);
      return PlistPointer(plist_new_date(seconds, microseconds));
    }
    case Value::Type::Array: {
      PlistPointer array(plist_new_array());
      for (const Value& element : value.asArray()) {
        Result<PlistPointer> node = nodeFromValue(element, depth + 1);
        if (!node) return node.error();
        // The array takes ownership of the child, so the pointer must let go of it or the node
        // would be freed twice.
        plist_array_append_item(array.get(), node->release());
      }
      return array;
    }
    case Value::Type::Dictionary: {
      const Value::Dictionary& entries = value.asDictionary();
      // Archive references are 32-bit; a larger number stays an ordinary dictionary, which reads
      // back as the same value.
      if (entries.size() == 1 && entries.entryAt(0).first == kUIDKey && entries.entryAt(0).second.isInteger() &&
          entries.entryAt(0).second.asInt() >= 0 && entries.entryAt(0).second.asInt() <= UINT32_MAX) {
        // {"CF$UID": 5} becomes a reference to 5, while a negative number or a second key leaves
        // an ordinary dictionary.
        return PlistPointer(plist_new_uid(static_cast<uint64_t>(entries.entryAt(0).second.asInt())));
      }
      PlistPointer dictionary(plist_new_dict());
      for (const auto& [key, element] : entries) {
        if (key.find('\0') != std::string::npos) {
          return plistError(kNotRepresentable, "key with a NUL character has no property-list form");
        }
        Result<PlistPointer> node = nodeFromValue(element, depth + 1);
        if (!node) return node.error();
        // As with arrays, the dictionary now owns the child.
        plist_dict_set_item(dictionary.get(), key.c_str(), node->release());
      }
      return dictionary;
    }
  }
  // Reached only if type() gives a value that no case above handles.
  return plistError(kNotRepresentable, "unknown value kind");
}

}  // namespace

Result<Value> propertyListFromData(ByteView bytes, PropertyListFormat* formatFound) {
  // libplist takes a 32-bit length. Without this test the cast below would wrap: 4294967296 bytes
  // would become 0.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return plistError(kTooLarge, "property list too large");
  const char* raw = reinterpret_cast<const char*>(bytes.data());
  auto length = static_cast<uint32_t>(bytes.size());
  if (length == 0) return plistError(kMalformed, "empty property list");
  // The bytes themselves decide the format; whatever is not binary goes to the XML reader.
  bool binary = plist_is_binary(raw, length) != 0;
  if (binary) {
    // Runs before libplist parses the bytes, with the same depth limit as valueFromNode.
    if (auto problem = detail::checkBinaryPropertyListStructure(bytes, kMaximumDepth)) {
      // The depth error is told apart by its exact message, so this text must stay the same as the
      // one the check returns; otherwise the code falls back to kMalformed.
      return plistError(*problem == "binary property list nested too deeply" ? kTooDeep : kMalformed, *problem);
    }
  }
  plist_t root = nullptr;
  if (binary) {
    plist_from_bin(raw, length, &root);
  } else {
    plist_from_xml(raw, length, &root);
  }
  // Owns the tree through the conversion below; a null root is harmless here and reported next.
  PlistPointer owner(root);
  if (!root) return plistError(kMalformed, binary ? "malformed binary property list" : "malformed XML property list");
  Result<Value> value = valueFromNode(root, 0);
  // Written only on success, so after an error the caller's variable is unchanged. Null means the
  // caller does not want the format.
  if (value && formatFound) *formatFound = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
  return value;
}

Result<Data> dataFromPropertyList(const Value& value, PropertyListFormat format) {
  Result<PlistPointer> root = nodeFromValue(value, 0);
  if (!root) return root.error();
  char* raw = nullptr;
  uint32_t length = 0;
  if (format == PropertyListFormat::Binary) {
    plist_to_bin(root->get(), &raw, &length);
  } else {
    plist_to_xml(root->get(), &raw, &length);
  }
  MallocText owner(raw);
  // A null buffer is how a failed write shows, for either format.
  if (!raw) return plistError(kNotRepresentable, "property list could not be written");
  const auto* begin = reinterpret_cast<const uint8_t*>(raw);
  return Data(begin, begin + length);
}

Result<Value> readPropertyListFile(const std::filesystem::path& path, PropertyListFormat* formatFound) {
  Result<Data> bytes = readFile(path);
  if (!bytes) return bytes.error();
  return propertyListFromData(*bytes, formatFound);
}

Status writePropertyListFile(const std::filesystem::path& path, const Value& value, PropertyListFormat format) {
  // The value is converted completely before the file is touched, so one that cannot be
  // represented leaves an existing file as it was.
  Result<Data> bytes = dataFromPropertyList(value, format);
  if (!bytes) return bytes.error();
  return writeFileAtomically(path, *bytes);
}

}  // namespace platform
