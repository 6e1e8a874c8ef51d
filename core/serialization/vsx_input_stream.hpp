#pragma once
// Typed reads and skipping of the tagged binary format over a BufferReader. Fields are found by
// tag in ascending order; unknown fields are skipped; absent optional fields keep their value.
// One thread at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/serialization/vsx_message.hpp"
#include "core/serialization/vsx_record.hpp"
#include "core/serialization/vsx_wire.hpp"

namespace vsx {

template <class Reader>
class VsxInputStream : public Reader {
 public:
  using Copy = typename Reader::CopyTraits;
  using Reader::Reader;

  void read(char& value, uint8_t tag, bool required) {
    readInteger(value, tag, required, VsxTypeChar, "read 'Char' type mismatch, tag: %d, get type: %d.",
                "require field not exist, tag: %d.");
  }
  void read(short& value, uint8_t tag, bool required) {
    readInteger(value, tag, required, VsxTypeShort, "read 'Short' type mismatch, tag: %d, get type: %d.",
                kMissingText);
  }
  void read(int& value, uint8_t tag, bool required) {
    readInteger(value, tag, required, VsxTypeInt32, "read 'Int32' type mismatch, tag: %d, get type: %d.",
                kMissingText);
  }
  void read(long long& value, uint8_t tag, bool required) {
    readInteger(value, tag, required, VsxTypeInt64, "read 'Int64' type mismatch, tag: %d, get type: %d.",
                kMissingText);
  }
  void read(long& value, uint8_t tag, bool required) {
    long long wide = value;
    read(wide, tag, required);
    value = static_cast<long>(wide);
  }

  // Unsigned 32-bit fields: read as Int64 through a temporary holding the current value, keeping
  // the low 32 bits.
  void readUInt32(uint32_t& value, uint8_t tag, bool required) {
    long long wide = value;
    read(wide, tag, required);
    value = static_cast<uint32_t>(wide);
  }

  void read(float& value, uint8_t tag, bool required) {
    Head head;
    if (!takeField(tag, required, kMissingText, head)) return;
    if (head.type == VsxTypeZero) {
      value = 0.0f;
    } else if (head.type == VsxTypeFloat) {
      const uint32_t bits = this->template takeBigEndian<uint32_t>();
      std::memcpy(&value, &bits, sizeof value);
    } else {
      vsxRaise<typename Copy::MismatchError>("read 'Float' type mismatch, tag: %d, get type: %d.",
                                             int{tag}, int{head.type});
    }
  }

  void read(std::string& value, uint8_t tag, bool required) {
    Head head;
    if (!takeField(tag, required, kMissingText, head)) return;
    uint32_t size = 0;
    if (head.type == VsxTypeString1) {
      size = this->template takeBigEndian<uint8_t>();
    } else if (head.type == VsxTypeString4) {
      size = this->template takeBigEndian<uint32_t>();
      if (size > kVsxMaxStringSize) {
        vsxRaise<typename Copy::InvalidValueError>("invalid string size, tag: %d, size: %d", int{tag},
                                                   static_cast<int>(size));
      }
    } else {
      vsxRaise<typename Copy::MismatchError>("read 'string' type mismatch, tag: %d, get type: %d.",
                                             int{tag}, int{head.type});
    }
    this->requireAvailable(size);  // before touching the string, so a short input leaves it as it was
    value.assign(this->current(), size);
    this->advance(size);
  }

  // Byte vectors: a simple list, or a list of Char fields.
  void read(std::vector<char>& bytes, uint8_t tag, bool required) {
    Head head;
    if (!takeField(tag, required, kMissingText, head)) return;
    if (head.type == VsxTypeSimpleList) {
      const Head inner = takeHead();
      if (inner.type != VsxTypeChar) {
        vsxRaise<typename Copy::MismatchError>("type mismatch, tag: %d, type: %d, %d", int{tag},
                                               int{VsxTypeSimpleList}, int{inner.type});
      }
      int count = 0;
      read(count, 0, true);
      if (count < 0) {
        vsxRaise<typename Copy::InvalidValueError>("invalid size, tag: %d, type: %d, %d, size: %d",
                                                   int{tag}, int{VsxTypeSimpleList}, int{VsxTypeChar}, count);
      }
      this->requireAvailable(static_cast<uint32_t>(count));
      bytes.assign(this->current(), this->current() + count);
      this->advance(static_cast<uint32_t>(count));
    } else if (head.type == VsxTypeList) {
      int count = 0;
      read(count, 0, true);
      if (count < 0) {
        vsxRaise<typename Copy::InvalidValueError>("invalid size, tag: %d, type: %d, size: %d", int{tag},
                                                   int{VsxTypeList}, count);
      }
      requireElements(count, 1);
      bytes.resize(static_cast<size_t>(count));
      for (char& byte : bytes) read(byte, 0, true);
    } else {
      vsxRaise<typename Copy::MismatchError>("type mismatch, tag: %d, type: %d", int{tag}, int{head.type});
    }
  }

  // A nested record: its own readFrom, then whatever this side does not know up to the struct end.
  template <VsxRecordOf<Copy> Record>
  void read(Record& record, uint8_t tag, bool required) {
    Head head;
    if (!takeField(tag, required, kMissingText, head)) return;
    if (head.type != VsxTypeStructBegin) {
      vsxRaise<typename Copy::MismatchError>("read 'struct' type mismatch, tag: %d, get type: %d.",
                                             int{tag}, int{head.type});
    }
    NestingGuard level(*this);
    record.readFrom(*this);
    skipRestOfStruct();
  }

  template <class Element>
  void read(std::vector<Element>& list, uint8_t tag, bool required) {
    Head head;
    if (!takeField(tag, required, kMissingText, head)) return;
    if (head.type != VsxTypeList) {
      vsxRaise<typename Copy::MismatchError>("read 'vector' type mismatch, tag: %d, get type: %d.",
                                             int{tag}, int{head.type});
    }
    int count = 0;
    read(count, 0, true);
    if (count < 0) {
      vsxRaise<typename Copy::InvalidValueError>("invalid size, tag: %d, type: %d, size: %d", int{tag},
                                                 int{VsxTypeList}, count);
    }
    requireElements(count, 1);
    NestingGuard level(*this);
    // Elements already in the list are read over in place, as a resize would keep them; new
    // places are added as their bytes arrive, so a hostile count cannot size the list.
    const size_t size = static_cast<size_t>(count);
    if (list.size() > size) list.resize(size);
    list.reserve(std::min(size, kListReserveLimit));
    for (size_t i = 0; i < size; ++i) {
      if (i == list.size()) list.emplace_back();
      read(list[i], 0, true);
    }
  }

  // Of two entries with one key, the first read stays.
  template <class Key, class Value, class Compare, class Allocator>
  void read(std::map<Key, Value, Compare, Allocator>& map, uint8_t tag, bool required) {
    Head head;
    if (!takeField(tag, required, kMissingText, head)) return;
    if (head.type != VsxTypeMap) {
      vsxRaise<typename Copy::MismatchError>("read 'map' type mismatch, tag: %d, get type: %d.", int{tag},
                                             int{head.type});
    }
    int count = 0;
    read(count, 0, true);
    if (count < 0) {
      vsxRaise<typename Copy::InvalidValueError>("invalid map, tag: %d, size: %d", int{tag}, count);
    }
    requireElements(count, 2);
    NestingGuard level(*this);
    map.clear();
    for (int i = 0; i < count; ++i) {
      Key key{};
      Value value{};
      read(key, 0, true);
      read(value, 1, true);
      map.emplace(std::move(key), std::move(value));
    }
  }

  // Moves the cursor onto the head of the field with this tag and answers true, or answers false:
  // at the end of the input, at a higher tag or at the end of the enclosing record. Fields with a
  // lower tag are skipped. Never raises.
  bool skipToTag(uint8_t tag) {
    Head head;
    return seekHead(tag, head);
  }

  // Moves past one value of the given type; its head is already consumed.
  void skipField(uint8_t type) {
    switch (type) {
      case VsxTypeChar: this->advance(1); break;
      case VsxTypeShort: this->advance(2); break;
      case VsxTypeInt32:
      case VsxTypeFloat: this->advance(4); break;
      case VsxTypeInt64:
      case VsxTypeDouble: this->advance(8); break;
      case VsxTypeString1: this->advance(this->template takeBigEndian<uint8_t>()); break;
      case VsxTypeString4: this->advance(this->template takeBigEndian<uint32_t>()); break;
      case VsxTypeMap: skipFields(2); break;
      case VsxTypeList: skipFields(1); break;
      case VsxTypeStructBegin: skipToStructEnd(); break;
      case VsxTypeStructEnd:
      case VsxTypeZero: break;
      case VsxTypeSimpleList: {
        const Head inner = takeHead();
        if (inner.type != VsxTypeChar) {
          vsxRaise<typename Copy::MismatchError>("skipField with invalid type, type value: %d, %d.",
                                                 int{VsxTypeSimpleList}, int{inner.type});
        }
        int count = 0;
        read(count, 0, true);
        // A negative count would move the cursor backwards; like lists, it skips nothing.
        if (count > 0) this->advance(static_cast<uint32_t>(count));
        break;
      }
      default:
        vsxRaise<typename Copy::MismatchError>("skipField with invalid type, type value:%d.", int{type});
    }
  }

  // Moves past every remaining field of the current record and past its struct end.
  void skipToStructEnd() {
    NestingGuard level(*this);
    skipRestOfStruct();
  }

 private:
  static constexpr const char* kMissingText = "require field not exist, tag: %d";
  // Elements reserved ahead of their bytes; longer lists grow as they are read.
  static constexpr size_t kListReserveLimit = 4096;

  struct Head {
    uint8_t type = 0;
    uint8_t tag = 0;
    uint8_t size = 0;  // 1, or 2 with the escape byte
  };

  // Bounds the levels of records, lists and maps open at once.
  class NestingGuard {
   public:
    explicit NestingGuard(VsxInputStream& stream) : stream_(stream) {
      if (++stream_.nestingDepth_ > kVsxMaxNestingDepth) {
        --stream_.nestingDepth_;
        vsxRaise<typename Copy::DecodeError>("nesting too deep, depth: %d.", kVsxMaxNestingDepth);
      }
    }
    ~NestingGuard() { --stream_.nestingDepth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    VsxInputStream& stream_;
  };

  void skipRestOfStruct() {
    for (;;) {
      const Head head = takeHead();
      skipField(head.type);
      if (head.type == VsxTypeStructEnd) return;
    }
  }

  Head peekHead() const {
    const uint8_t first = this->peekByte(0);
    const uint8_t type = first & 0x0F;
    const uint8_t tag = first >> 4;
    if (tag < kVsxTagEscape) return {type, tag, 1};
    return {type, this->peekByte(1), 2};
  }

  Head takeHead() {
    const Head head = peekHead();
    this->advance(head.size);
    return head;
  }

  // skipToTag, also handing out the head it stopped on.
  bool seekHead(uint8_t tag, Head& head) {
    try {
      for (;;) {
        if constexpr (Copy::kSkipToTagTestsEnd) {
          if (this->cursor() >= this->length()) return false;
        }
        head = peekHead();
        if (head.tag >= tag) return head.tag == tag && head.type != VsxTypeStructEnd;
        if (head.type == VsxTypeStructEnd) return false;
        this->advance(head.size);
        skipField(head.type);
      }
    } catch (const typename Copy::DecodeError&) {
      return false;
    }
  }

  // Finds the field and moves past its head, or answers false for an absent optional field.
  bool takeField(uint8_t tag, bool required, const char* missingText, Head& head) {
    if (seekHead(tag, head)) {
      this->advance(head.size);
      return true;
    }
    if (required) vsxRaise<typename Copy::MissingError>(missingText, int{tag});
    return false;
  }

  // Every element takes at least minimumBytes, so a count the input cannot hold is refused with
  // the overflow error before anything is sized by it.
  void requireElements(int count, uint32_t minimumBytes) const {
    this->requireAvailable(static_cast<uint64_t>(count) * minimumBytes);
  }

  void skipFields(uint32_t fieldsPerEntry) {
    int count = 0;
    read(count, 0, true);
    if (count <= 0) return;
    requireElements(count, fieldsPerEntry);
    NestingGuard level(*this);
    const uint64_t fields = static_cast<uint64_t>(count) * fieldsPerEntry;
    for (uint64_t i = 0; i < fields; ++i) skipField(takeHead().type);
  }

  // Accepts the zero type and every integer type up to widestType, widening with the sign.
  template <class Integer>
  void readInteger(Integer& value, uint8_t tag, bool required, uint8_t widestType, const char* mismatchText,
                   const char* missingText) {
    Head head;
    if (!takeField(tag, required, missingText, head)) return;
    if (head.type == VsxTypeZero) {
      value = 0;
      return;
    }
    if (head.type <= widestType) {
      switch (head.type) {
        case VsxTypeChar: value = static_cast<int8_t>(this->template takeBigEndian<uint8_t>()); return;
        case VsxTypeShort: value = static_cast<int16_t>(this->template takeBigEndian<uint16_t>()); return;
        case VsxTypeInt32: value = static_cast<Integer>(static_cast<int32_t>(this->template takeBigEndian<uint32_t>())); return;
        case VsxTypeInt64: value = static_cast<Integer>(static_cast<int64_t>(this->template takeBigEndian<uint64_t>())); return;
      }
    }
    vsxRaise<typename Copy::MismatchError>(mismatchText, int{tag}, int{head.type});
  }

  int nestingDepth_ = 0;
};

}  // namespace vsx
