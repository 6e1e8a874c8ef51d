#pragma once
// Field heads and wire types of the tagged binary format, shared by both compiled copies.
#include <cstdint>

namespace vsx {

enum VsxWireType : uint8_t {
  VsxTypeChar = 0,
  VsxTypeShort = 1,
  VsxTypeInt32 = 2,
  VsxTypeInt64 = 3,
  VsxTypeFloat = 4,
  VsxTypeDouble = 5,  // only ever skipped: neither copy reads or writes it
  VsxTypeString1 = 6,
  VsxTypeString4 = 7,
  VsxTypeMap = 8,
  VsxTypeList = 9,
  VsxTypeStructBegin = 10,
  VsxTypeStructEnd = 11,
  VsxTypeZero = 12,
  VsxTypeSimpleList = 13,
};

// The longest string either copy writes or reads; a string of exactly this length is valid.
inline constexpr uint32_t kVsxMaxStringSize = 104857600;

// Struct, list and map levels that one decoding may open at once. The format itself has no
// limit, but every level costs stack, so hostile input must not choose the depth.
inline constexpr int kVsxMaxNestingDepth = 100;

// Tags below 15 share the head byte with the type; 15 and above take an escape byte.
inline constexpr uint8_t kVsxTagEscape = 15;

}  // namespace vsx
