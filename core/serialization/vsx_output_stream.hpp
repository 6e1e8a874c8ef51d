#pragma once
// Typed writes of the tagged binary format over a BufferWriter: numbers in their narrowest
// type, strings, byte vectors, records, lists and maps. One thread at a time.
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/vsx_message.hpp"
#include "core/serialization/vsx_record.hpp"
#include "core/serialization/vsx_wire.hpp"

namespace vsx {

template <class Writer>
class VsxOutputStream : public Writer {
 public:
  using Copy = typename Writer::CopyTraits;
  using Writer::Writer;

  // Zero costs only its head; other values take the narrowest integer type that holds them.
  void write(char value, uint8_t tag) {
    if (value == 0) {
      writeHead(VsxTypeZero, tag);
    } else {
      writeHead(VsxTypeChar, tag);
      this->appendByte(static_cast<uint8_t>(value));
    }
  }

  void write(short value, uint8_t tag) {
    if (value >= SCHAR_MIN && value <= SCHAR_MAX) {
      write(static_cast<char>(value), tag);
    } else {
      writeHead(VsxTypeShort, tag);
      this->appendBigEndian(static_cast<uint16_t>(value));
    }
  }

  void write(int value, uint8_t tag) {
    if (value >= SHRT_MIN && value <= SHRT_MAX) {
      write(static_cast<short>(value), tag);
    } else {
      writeHead(VsxTypeInt32, tag);
      this->appendBigEndian(static_cast<uint32_t>(value));
    }
  }

  void write(long long value, uint8_t tag) {
    if (value >= INT_MIN && value <= INT_MAX) {
      write(static_cast<int>(value), tag);
    } else {
      writeHead(VsxTypeInt64, tag);
      this->appendBigEndian(static_cast<uint64_t>(value));
    }
  }

  // std::int64_t is long on LP64 systems; it is the same field kind as long long.
  void write(long value, uint8_t tag) { write(static_cast<long long>(value), tag); }

  // Unsigned 32-bit fields travel as Int64 so values of 2^31 and more keep their sign.
  void writeUInt32(uint32_t value, uint8_t tag) { write(static_cast<long long>(value), tag); }

  // Floats are never packed: 0.0 still takes its four bytes.
  void write(float value, uint8_t tag) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeHead(VsxTypeFloat, tag);
    this->appendBigEndian(bits);
  }

  void write(std::string_view value, uint8_t tag) {
    if (value.size() > kVsxMaxStringSize) {
      vsxRaise<typename Copy::InvalidValueError>("invalid string size, tag: %d, size: %u", int{tag},
                                                 static_cast<unsigned>(value.size()));
    }
    if (value.size() < 256) {
      writeHead(VsxTypeString1, tag);
      this->appendByte(static_cast<uint8_t>(value.size()));
    } else {
      writeHead(VsxTypeString4, tag);
      this->appendBigEndian(static_cast<uint32_t>(value.size()));
    }
    this->append(value.data(), value.size());
  }

  // A byte vector as a simple list: inner Char head, the count at tag 0, the raw bytes.
  void write(const std::vector<char>& bytes, uint8_t tag) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
      // The count is an Int32 field; a longer vector would be written with a wrong count.
      vsxRaise<typename Copy::InvalidValueError>("invalid size, tag: %d, type: %d, size: %zu",
                                                 int{tag}, int{VsxTypeSimpleList}, bytes.size());
    }
    writeHead(VsxTypeSimpleList, tag);
    writeHead(VsxTypeChar, 0);
    write(static_cast<int>(bytes.size()), 0);
    this->append(bytes.data(), bytes.size());
  }

  // A nested record: struct begin, its own fields, struct end.
  template <VsxRecordOf<Copy> Record>
  void write(const Record& record, uint8_t tag) {
    writeHead(VsxTypeStructBegin, tag);
    record.writeTo(*this);
    writeHead(VsxTypeStructEnd, 0);
  }

  template <class Element>
  void write(const std::vector<Element>& list, uint8_t tag) {
    writeHead(VsxTypeList, tag);
    write(countOf(list.size(), tag), 0);
    for (const Element& element : list) write(element, 0);
  }

  // Entries in ascending key order, each key at tag 0 and value at tag 1.
  template <class Key, class Value, class Compare, class Allocator>
  void write(const std::map<Key, Value, Compare, Allocator>& map, uint8_t tag) {
    writeHead(VsxTypeMap, tag);
    write(countOf(map.size(), tag), 0);
    for (const auto& [key, value] : map) {
      write(key, 0);
      write(value, 1);
    }
  }

  void writeHead(uint8_t type, uint8_t tag) {
    if (tag < kVsxTagEscape) {
      this->appendByte(static_cast<uint8_t>(tag << 4 | type));
    } else {
      this->appendByte(static_cast<uint8_t>(kVsxTagEscape << 4 | type));
      this->appendByte(tag);
    }
  }

 private:
  int countOf(size_t count, uint8_t tag) {
    if (count > static_cast<size_t>(INT_MAX)) {
      vsxRaise<typename Copy::InvalidValueError>("invalid size, tag: %d, size: %zu", int{tag}, count);
    }
    return static_cast<int>(count);
  }
};

}  // namespace vsx
