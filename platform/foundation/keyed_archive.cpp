/*
 * Turns a platform::Value tree into a keyed archive and back. Writing walks the tree recursively:
 * Encoder places values in one flat object table and hands each parent a reference to the slot,
 * then finish() wraps the table and the root's reference in a property list. Reading checks the
 * outer dictionary, then Decoder starts at the root's reference and follows references through the
 * table to rebuild the tree. Both directions rely on the same reference form, {"CF$UID": n}, and
 * on slot 0 standing for null.
 */
#include "platform/foundation/keyed_archive.hpp"

#include <map>
#include <vector>

#include "platform/foundation/property_list.hpp"

namespace platform {
namespace {

constexpr std::string_view kArchiverName = "NSKeyedArchiver";
constexpr int64_t kArchiveVersion = 100000;

Value uid(size_t index) { return Value::dictionary({{"CF$UID", static_cast<int64_t>(index)}}); }

// Only a dictionary whose single entry is a non-negative integer counts as a reference: {"CF$UID":
// 7} gives 7, while -1, a text or a second key gives nothing. The sign is tested before the cast,
// which would turn -1 into a huge index.
std::optional<size_t> uidOf(const Value& v) {
  if (!v.isDictionary() || v.size() != 1) return std::nullopt;
  const Value* n = v.asDictionary().find("CF$UID");
  if (!n || !n->isInteger() || n->asInt() < 0) return std::nullopt;
  return static_cast<size_t>(n->asInt());
}

Error archiveError(std::string description) {
  return Error{std::string(kKeyedArchiveErrorDomain), 1, std::move(description), Value()};
}

// A dictionary whose "$class" is not a text fails this test and is encoded as a plain
// NSDictionary.
bool isObject(const Value& v) { return v.isDictionary() && v["$class"].isString(); }

// Builds the table for one archive. Slots are only ever added at the end, so an index stays right
// while the table grows. Equal values are not merged, but class descriptions are shared by name.
// finish() moves the table out, so an encoder serves once.
class Encoder {
 public:
  // Takes slot 0, which reference() hands out for null and decode() reads back as null.
  Encoder() { objects_.push_back("$null"); }

  // Stores v and returns the reference to its slot. The root comes in at depth 0 and each level of
  // nesting adds one, so a value at depth 64 is still encoded and one at 65 is an error.
  Result<Value> reference(const Value& v, size_t depth) {
    if (depth > 64) return archiveError("nested too deeply to archive");
    switch (v.type()) {
      case Value::Type::Null:
        return uid(0);
      case Value::Type::Bool:
      case Value::Type::Integer:
      case Value::Type::Real:
      case Value::Type::String:
      case Value::Type::Data:
        return append(v);
      case Value::Type::Date: {
        // NS.time counts from 978307200 seconds after the start of 1970, so a date at 978307260 is
        // stored as 60. decodeAt() adds the same offset back.
        Value date = Value::dictionary({{"NS.time", v.asDate()->secondsSince1970 - 978307200.0}});
        date.set("$class", classReference("NSDate", Value::array({"NSDate", "NSObject"})));
        return append(std::move(date));
      }
      case Value::Type::Array: {
        // Elements are stored before the array that holds them. In a fresh encoder the array ["a"]
        // puts "a" in slot 1, the class description in slot 2 and the array itself in slot 3.
        Value refs = Value::array();
        for (const Value& element : v.asArray()) {
          auto r = reference(element, depth + 1);
          if (!r.ok()) return r;
          refs.push(std::move(r).value());
        }
        Value array = Value::dictionary({{"NS.objects", std::move(refs)}});
        array.set("$class", classReference("NSArray", Value::array({"NSArray", "NSObject"})));
        return append(std::move(array));
      }
      case Value::Type::Dictionary:
        break;
    }
    // Tested before the plain form, which would otherwise store "$class" as an ordinary key.
    if (isObject(v)) return object(v, depth);
    Value keys = Value::array(), values = Value::array();
    // Keys and values go into two parallel arrays, so entry i of one belongs to entry i of the
    // other. Keys are texts, so they go straight to append(), which has no failing path.
    for (const auto& [key, value] : v.asDictionary()) {
      keys.push(std::move(append(Value(key))).value());
      auto r = reference(value, depth + 1);
      if (!r.ok()) return r;
      values.push(std::move(r).value());
    }
    Value dictionary = Value::dictionary({{"NS.keys", std::move(keys)}, {"NS.objects", std::move(values)}});
    dictionary.set("$class", classReference("NSDictionary", Value::array({"NSDictionary", "NSObject"})));
    return append(std::move(dictionary));
  }

  Result<Data> finish(const Value& root, std::string_view rootKey) {
    // Must run before the table is moved into "$objects", because encoding the root is what fills
    // it.
    auto top = reference(root, 0);
    if (!top.ok()) return top.error();
    Value archive = Value::dictionary({{"$archiver", kArchiverName},
                                       {"$version", kArchiveVersion},
                                       {"$top", Value::dictionary({{std::string(rootKey), std::move(top).value()}})}});
    archive.set("$objects", Value(std::move(objects_)));
    return dataFromPropertyList(archive, PropertyListFormat::Binary);
  }

 private:
  Result<Value> object(const Value& v, size_t depth) {
    // Reserve the object's place first, as the archiver numbers an object before its fields.
    const size_t index = objects_.size();
    // The slot is remembered by index, not by address, because encoding the fields pushes to the
    // same vector and may reallocate it.
    objects_.push_back(Value());
    Value encoded = Value::dictionary();
    for (const auto& [key, value] : v.asDictionary()) {
      // These two keys describe the class and reach the table through classReference() instead.
      if (key == "$class" || key == "$classes") continue;
      // Scalars stay inline only as direct fields of an object: {n: 5, t: "x"} keeps 5 in place
      // but stores "x" in the table. Inside an array the same 5 gets a slot.
      if (value.isBool() || value.isInteger() || value.isReal()) {
        encoded.set(key, value);
        continue;
      }
      auto r = reference(value, depth + 1);
      if (!r.ok()) return r;
      encoded.set(key, std::move(r).value());
    }
    Value chain = v["$classes"].isArray() ? v["$classes"] : Value::array({v["$class"], "NSObject"});
    encoded.set("$class", classReference(v["$class"].asString(), chain));
    objects_[index] = std::move(encoded);
    return uid(index);
  }

  // Each class name gets one description per archive. The chain passed with its first use is the
  // one stored; later calls with that name return the same slot.
  Value classReference(const std::string& name, const Value& chain) {
    if (auto it = classes_.find(name); it != classes_.end()) return uid(it->second);
    Value description = Value::dictionary({{"$classname", name}, {"$classes", chain}});
    const size_t index = objects_.size();
    objects_.push_back(std::move(description));
    classes_[name] = index;
    return uid(index);
  }

  Result<Value> append(Value v) {
    objects_.push_back(std::move(v));
    return uid(objects_.size() - 1);
  }

  Value::Array objects_;
  std::map<std::string, size_t> classes_;
};

// Rebuilds values from the table. It keeps references to the table and the allowed set, so both
// must outlive it. active_ has one flag per slot, set while that slot is being decoded.
class Decoder {
 public:
  Decoder(const Value::Array& objects, const std::set<std::string, std::less<>>& allowed, KeyedUnarchiveLimits limits)
      : objects_(objects), allowed_(allowed), limits_(limits), active_(objects.size(), false) {}

  Result<Value> decode(const Value& reference, size_t depth) {
    // The index is checked against the table before it is used on active_ or objects_, and null
    // returns before the depth test.
    auto index = uidOf(reference);
    if (!index) return archiveError("a reference that is no object reference");
    if (*index >= objects_.size()) return archiveError("a reference past the object table");
    if (*index == 0) return Value();
    if (depth > limits_.maxDepth) return archiveError("objects nested too deeply");
    if (active_[*index]) return archiveError("an object that contains itself");
    active_[*index] = true;
    auto result = decodeAt(objects_[*index], depth);
    // Cleared on success and on error alike, so an object referenced from two places decodes both
    // times. Only a reference back to an object still being decoded counts as a cycle.
    active_[*index] = false;
    return result;
  }

 private:
  Result<Value> decodeAt(const Value& stored, size_t depth) {
    // Plain texts, numbers and data sit in the table without a class and are returned as stored.
    if (!stored.isDictionary()) {
      if (stored.isArray()) return archiveError("a bare array in the object table");
      return stored;
    }
    const Value* classRef = stored.asDictionary().find("$class");
    if (!classRef) return archiveError("an object without a class");
    // Slot 0 is refused here too, since null cannot describe a class.
    auto classIndex = uidOf(*classRef);
    if (!classIndex || *classIndex == 0 || *classIndex >= objects_.size()) return archiveError("a class reference past the object table");
    const Value& description = objects_[*classIndex];
    const std::string className = description["$classname"].asString();
    if (className.empty()) return archiveError("a class without a name");

    if (className == "NSArray" || className == "NSMutableArray") {
      Value array = Value::array();
      for (const Value& element : stored["NS.objects"].asArray()) {
        auto r = decode(element, depth + 1);
        if (!r.ok()) return r;
        array.push(std::move(r).value());
      }
      return array;
    }
    if (className == "NSDictionary" || className == "NSMutableDictionary") {
      const Value::Array& keys = stored["NS.keys"].asArray();
      const Value::Array& values = stored["NS.objects"].asArray();
      // Compared first because the loop uses the index of keys for values as well.
      if (keys.size() != values.size()) return archiveError("a dictionary whose keys and values differ in number");
      Value dictionary = Value::dictionary();
      for (size_t i = 0; i < keys.size(); ++i) {
        auto key = decode(keys[i], depth + 1);
        if (!key.ok()) return key;
        if (!key->isString()) return archiveError("a dictionary key that is no text");
        auto value = decode(values[i], depth + 1);
        if (!value.ok()) return value;
        dictionary.set(key->asString(), std::move(value).value());
      }
      return dictionary;
    }
    if (className == "NSString" || className == "NSMutableString") {
      if (!stored["NS.string"].isString()) return archiveError("a text object without its text");
      return stored["NS.string"];
    }
    if (className == "NSData" || className == "NSMutableData") {
      if (!stored["NS.bytes"].isData()) return archiveError("a data object without its bytes");
      return stored["NS.bytes"];
    }
    if (className == "NSDate") {
      if (!stored["NS.time"].isNumber()) return archiveError("a date without its time");
      return Value(Date{stored["NS.time"].asDouble() + 978307200.0});
    }

    // An object of the caller's classes, or of the first allowed class of its chain.
    std::string decodedAs;
    Value chain = Value::array();
    for (const Value& name : description["$classes"].asArray()) {
      if (!name.isString()) continue;
      chain.push(name);
      // The first allowed name wins, so with the chain B, A, NSObject and only A allowed, the
      // object decodes as A. The whole chain is still collected.
      if (decodedAs.empty() && allowed_.count(name.asStringView())) decodedAs = name.asString();
    }
    // Covers a description whose chain is absent or does not yield an allowed name.
    if (decodedAs.empty() && allowed_.count(className)) decodedAs = className;
    if (decodedAs.empty()) return archiveError("an object of a class that is not decoded here: " + className.substr(0, 80));
    Value object = Value::dictionary({{"$class", decodedAs}});
    for (const auto& [key, value] : stored.asDictionary()) {
      if (key == "$class") continue;
      // A field in reference form is followed into the table; other values were stored inline and
      // are copied as they are.
      if (uidOf(value)) {
        auto r = decode(value, depth + 1);
        if (!r.ok()) return r;
        object.set(key, std::move(r).value());
      } else {
        object.set(key, value);
      }
    }
    // Set after the fields, so the chain comes from the class description.
    object.set("$classes", std::move(chain));
    return object;
  }

  const Value::Array& objects_;
  const std::set<std::string, std::less<>>& allowed_;
  KeyedUnarchiveLimits limits_;
  std::vector<bool> active_;
};

}  // namespace

// Adds no "$classes"; unless the fields bring one, Encoder::object() supplies the class and
// "NSObject".
Value archivedObject(std::string_view className, std::initializer_list<std::pair<std::string, Value>> fields) {
  Value object = Value::dictionary(fields);
  object.set("$class", Value(className));
  return object;
}

Result<Data> archivedDataWithRootObject(const Value& root, std::string_view rootKey) {
  Encoder encoder;
  return encoder.finish(root, rootKey);
}

Result<Value> unarchiveObjectWithData(ByteView data, const std::set<std::string, std::less<>>& allowedClasses,
                                      std::string_view rootKey, KeyedUnarchiveLimits limits) {
  auto plist = propertyListFromData(data);
  if (!plist.ok()) return archiveError("not a keyed archive: " + plist.error().description);
  const Value& archive = *plist;
  if (archive["$archiver"].asStringView() != kArchiverName) return archiveError("not a keyed archive");
  const Value& objects = archive["$objects"];
  if (!objects.isArray() || objects.size() == 0) return archiveError("an archive without objects");
  // Checked before the Decoder is built, which allocates a flag for every slot. A table of exactly
  // maxObjects still passes.
  if (objects.size() > limits.maxObjects) return archiveError("an archive with too many objects");
  const Value* top = archive["$top"].asDictionary().find(rootKey);
  if (!top) return archiveError("an archive without its root object");
  Decoder decoder(objects.asArray(), allowedClasses, limits);
  return decoder.decode(*top, 0);
}

}  // namespace platform
