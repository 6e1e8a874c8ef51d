#pragma once
// A set of named values for a kib request, each value encoded alone at tag 0. Version 2 keeps
// every value under its name and its type name; version 3 (application's copy only) under its
// name alone. One thread at a time.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/serialization/buffer_reader.hpp"
#include "core/serialization/buffer_writer.hpp"
#include "core/serialization/vsx_input_stream.hpp"
#include "core/serialization/vsx_output_stream.hpp"
#include "core/serialization/vsx_record.hpp"

namespace vsx {

// The type name a version-2 attribute is stored under. A record names itself through a static
// className() (such as "common.RequestPackage").
template <class T>
std::string uniTypeName() {
  if constexpr (std::is_same_v<T, int>) {
    return "int32";
  } else if constexpr (std::is_same_v<T, long long>) {
    return "int64";
  } else if constexpr (std::is_same_v<T, char>) {
    return "char";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, std::vector<char>>) {
    return std::string("list<") + "char" + ">";
  } else {
    static_assert(requires { T::className(); }, "an attribute value is a number, string, byte list or record");
    return std::string(T::className());
  }
}

template <class Copy>
class BasicUniAttribute {
 public:
  using TypedMap = std::map<std::string, std::map<std::string, std::vector<char>>>;
  using SimpleMap = std::map<std::string, std::vector<char>>;

  static constexpr short kTypedVersion = 2;
  static constexpr short kSimpleVersion = 3;

  // Stores one value, replacing an earlier one of the same name (and, in version 2, type).
  template <class T>
  void put(std::string_view name, const T& value) {
    VsxOutputStream<BufferWriter<Copy>> out;
    out.write(value, 0);
    std::vector<char> bytes = out.release();
    if (usesSimpleMap()) {
      simple_[std::string(name)] = std::move(bytes);
    } else {
      typed_[std::string(name)][uniTypeName<T>()] = std::move(bytes);
    }
  }

  // Reads one value back, or raises std::runtime_error naming the key (and type) that failed;
  // a value whose bytes do not hold the type raises the format's own error.
  template <class T>
  void get(std::string_view name, T& value) const {
    const std::vector<char>& bytes = usesSimpleMap() ? findSimple(name) : findTyped(name, uniTypeName<T>());
    VsxInputStream<BufferReader<Copy>> in(bytes.data(), bytes.size());
    in.read(value, 0, true);
  }

  short attributeVersion() const requires(Copy::kHasSimpleAttributes) { return version_; }
  void setAttributeVersion(short version) requires(Copy::kHasSimpleAttributes) { version_ = version; }

  const TypedMap& typedAttributes() const { return typed_; }
  const SimpleMap& simpleAttributes() const requires(Copy::kHasSimpleAttributes) { return simple_; }

  // The attribute set alone, as one map at tag 0, for a set nested inside another attribute.
  void encode(std::vector<char>& bytes) const requires(Copy::kHasSimpleAttributes) {
    VsxOutputStream<BufferWriter<Copy>> out;
    writeMap(out);
    bytes = out.release();
  }

  void decode(const char* bytes, size_t length) requires(Copy::kHasSimpleAttributes) {
    VsxInputStream<BufferReader<Copy>> in(bytes, length);
    readMap(in);
  }

 protected:
  bool usesSimpleMap() const {
    if constexpr (Copy::kHasSimpleAttributes) return version_ == kSimpleVersion;
    return false;
  }

  // Writes the map of the given version at tag 0.
  void writeMap(VsxOutputStream<BufferWriter<Copy>>& out, short version) const {
    if (Copy::kHasSimpleAttributes && version == kSimpleVersion) {
      out.write(simple_, 0);
    } else {
      out.write(typed_, 0);
    }
  }
  void writeMap(VsxOutputStream<BufferWriter<Copy>>& out) const { writeMap(out, version_); }

  // Empties the map of the current version and reads it from tag 0, required.
  void readMap(VsxInputStream<BufferReader<Copy>>& in) {
    if (usesSimpleMap()) {
      simple_.clear();
      in.read(simple_, 0, true);
    } else {
      typed_.clear();
      in.read(typed_, 0, true);
    }
  }

  void setVersionFromPacket(short version) {
    if constexpr (Copy::kHasSimpleAttributes) version_ = version;
  }

 private:
  const std::vector<char>& findSimple(std::string_view name) const {
    const auto entry = simple_.find(std::string(name));
    if (entry == simple_.end()) throw std::runtime_error("UniAttribute not found key:" + std::string(name));
    return entry->second;
  }

  // The requested type, else a wildcard: the first type name under the key when it holds "?".
  const std::vector<char>& findTyped(std::string_view name, const std::string& type) const {
    const auto entry = typed_.find(std::string(name));
    if (entry == typed_.end()) {
      throw std::runtime_error("UniAttribute not found key:" + std::string(name) + ",type:" + type);
    }
    const auto& values = entry->second;
    if (const auto exact = values.find(type); exact != values.end()) return exact->second;
    if (!values.empty() && values.begin()->first.find('?') != std::string::npos) {
      return values.begin()->second;
    }
    std::string text = "UniAttribute type match fail,key:" + std::string(name) + ",type:" + type + ",";
    if (!values.empty()) text += "may be:" + values.begin()->first;
    throw std::runtime_error(text);
  }

  short version_ = kTypedVersion;
  TypedMap typed_;
  SimpleMap simple_;
};

}  // namespace vsx
