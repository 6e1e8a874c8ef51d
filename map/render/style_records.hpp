#pragma once
// The style records of the map modes: style kinds, fixed colour ids, text flags and one record
// for a style of any kind. Plain values; any thread.
#include <cstdint>

// Style kinds: the high 16 bits of a style key, the 12-bit style id in the low bits.
enum StyleKind : uint32_t {
  StyleKindPoint = 1,
  StyleKindLine = 2,
  StyleKindColor = 3,
  StyleKindText = 4,
};

inline constexpr uint32_t styleKey(uint32_t kind, uint32_t id) { return kind << 16 | id; }

// Colour ids with fixed roles.
inline constexpr uint16_t kStyleColorBackground = 255;
inline constexpr uint16_t kStyleColorRoadArrow = 254;
inline constexpr uint16_t kStyleColorBuildingRoof = 253;
inline constexpr uint16_t kStyleColorBuildingWall = 252;
inline constexpr uint16_t kStyleColorNamedAreaBase = 0x400;
inline constexpr uint16_t kStyleTextRoadSignBase = 252;

// Text style flags.
inline constexpr uint8_t kTextFlagHalo = 4;
inline constexpr uint8_t kTextFlagBox = 8;
inline constexpr uint8_t kTextFlagPlate = 16;

// Colours are 0xAABBGGRR; alpha 0 is never drawn.
inline constexpr bool colorIsDrawn(uint32_t color) { return (color >> 24) != 0; }

// One style of any kind; only the fields of its kind are meaningful.
struct StyleRecord {
  uint32_t key = 0;           // kind << 16 | id
  uint8_t minLevel = 0;       // kinds 1 and 2: display levels served, inclusive
  uint8_t maxLevel = 20;
  // kind 1
  uint16_t textStyleId = 1;
  int16_t iconIndex = -1;     // -1: no icon
  // kind 2
  uint32_t fillColor = 0;
  uint32_t casingColor = 0;
  uint8_t width = 1;
  uint8_t dashOn = 0;
  uint8_t dashOff = 0;
  // kind 3
  uint32_t color = 0;
  // kind 4
  uint8_t fontSize = 12;
  uint8_t flags = kTextFlagHalo;
  uint32_t textColor = 0;
  uint32_t haloColor = 0;

  uint32_t kind() const { return key >> 16; }
  uint16_t id() const { return static_cast<uint16_t>(key & 0xFFFF); }
  bool servesLevel(int level) const { return level >= minLevel && level <= maxLevel; }
};
