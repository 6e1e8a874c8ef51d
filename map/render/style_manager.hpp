#pragma once
// Turns (style kind, id, display level) into the colours, widths, fonts and icons the layers draw
// with, from the style table of the current map mode in "mapconfig.dat". Every lookup answers:
// a missing id gives the kind's default. Used under the engine data lock only; the records it
// hands out stay valid until the next load.
#include <cstdint>
#include <string>

#include "core/base/open_hash_table.hpp"
#include "map/render/style_table.hpp"

class StyleManager {
 public:
  static constexpr uint32_t kHashSlotCount = 6151;

  explicit StyleManager(float density = 1.0f);
  StyleManager(const StyleManager&) = delete;
  StyleManager& operator=(const StyleManager&) = delete;

  // Reads the file at path (remembered) or, with an empty path, the remembered one, and loads
  // the style table of the mode. 0, or -9 when the file cannot be read or its table is
  // malformed; the previous styles then stay in force.
  int Load(const std::string& path, int mapMode);

  // The record for key = kind << 16 | id at a display level; none only for an unknown kind.
  const StyleRecord* Get(uint32_t key, int displayLevel);
  uint32_t Color(uint16_t id) { return Get(styleKey(StyleKindColor, id), 0)->color; }
  uint32_t LabelSpacing() const { return table_.labelSpacing; }
  const std::string& path() const { return path_; }

  // The record a missing id of the kind gets; the text default's size is at the density, like
  // the table's.
  const StyleRecord& defaultRecord(uint32_t kind) const;

 private:
  struct HashKey {
    uint32_t key;
    uint8_t minLevel, maxLevel;
    int probeLevel;
  };
  struct HashedStyle {
    HashKey hashKey;
    const StyleRecord* record;
  };

  const StyleRecord* findLevelled(uint32_t key, int displayLevel);
  static const StyleRecord* bisect(const std::vector<StyleRecord>& records, uint32_t key);
  void rebuildHash();

  float density_;
  StyleRecord defaults_[4];
  std::string path_;
  StyleTable table_;
  std::vector<HashedStyle> hashed_;
  OpenHashTable<HashKey, const StyleRecord> hash_;
  const StyleRecord* pointMemo_ = nullptr;
  const StyleRecord* textMemo_ = nullptr;
};
