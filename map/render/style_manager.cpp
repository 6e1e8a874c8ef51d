/*
 * Loads one mode's style table and answers lookups from it. Point and line styles may have several
 * records per id for different level ranges, so they go through a hash table that also compares
 * levels; colours and text styles have one range and are bisected. The hash and the two memos
 * point into table_, so they must be rebuilt whenever it is replaced.
 */
#include "map/render/style_manager.hpp"

#include <algorithm>

#include "core/base/endian.hpp"
#include "map/render/map_config.hpp"
#include "map/render/map_file.hpp"
#include "map/render/map_result.hpp"
#include "map/render/whole_file.hpp"

namespace {

// Fills the fields of all kinds alike, so the same record serves as the default of any kind once
// its key is set.
StyleRecord makeDefault(uint32_t kind) {
  StyleRecord record;
  record.key = styleKey(kind, 0);
  record.minLevel = 0;
  record.maxLevel = 20;
  record.textStyleId = 1;
  record.iconIndex = -1;
  record.fillColor = 0xFFFCEF96;
  record.casingColor = 0;
  record.width = 1;
  record.color = 0xFFFCEF96;
  record.fontSize = 12;
  record.flags = kTextFlagHalo;
  record.textColor = 0xFF000000;
  record.haloColor = 0xFFFFFFFF;
  return record;
}

}  // namespace

StyleManager::StyleManager(float density)
    : density_(density),
      defaults_{makeDefault(StyleKindPoint), makeDefault(StyleKindLine), makeDefault(StyleKindColor),
                makeDefault(StyleKindText)},
      hash_([](const HashKey& key) { return key.key; },
            [](const HashKey& stored, const HashKey& probe) {
              // Hashing uses the key alone, so records of one id for different levels hash alike
              // and this test tells them apart. A record for levels 5 to 9 matches a probe at 9
              // but not at 10. Zero means equal.
              const bool match = stored.key == probe.key && probe.probeLevel >= stored.minLevel &&
                                 probe.probeLevel <= stored.maxLevel;
              return match ? 0 : 1;
            }) {
  hash_.allocate(kHashSlotCount);
  StyleRecord& text = defaults_[StyleKindText - 1];
  text.fontSize = scaledFontSize(text.fontSize, density);
}

const StyleRecord& StyleManager::defaultRecord(uint32_t kind) const {
  // Kinds outside 1 to 4 get the nearest one's default: 0 gives the point record, 9 the text
  // record.
  return defaults_[std::clamp<uint32_t>(kind, 1, 4) - 1];
}

int StyleManager::Load(const std::string& path, int mapMode) {
  if (!path.empty()) path_ = path;
  std::vector<uint8_t> file;
  if (!readWholeFile(path_, file)) return MapRenderNoConfig;
  // 64 bytes cover a 32-byte head and four directory entries of 8 bytes.
  if (file.size() < 64) return MapRenderNoConfig;
  auto location = [&](int mode) {
    // Mode 1, for example, has its offset at byte 40 and its length at byte 44.
    const size_t at = 32 + 8 * static_cast<size_t>(mode);
    StyleTableLocation table;
    table.offset = loadLittleEndian<uint32_t>(&file[at]);
    table.length = loadLittleEndian<uint32_t>(&file[at + 4]);
    return table;
  };
  StyleTableLocation table = (mapMode >= 0 && mapMode < kStyleModeCount) ? location(mapMode) : location(0);
  // A mode without a table of its own uses that of mode 0.
  if (table.length == 0) table = location(0);
  // Summed in 64 bits, as offset and length together can exceed 32.
  if (uint64_t{table.offset} + table.length > file.size()) return MapRenderNoConfig;
  StyleTable parsed;
  if (!parseStyleTable(std::span<const uint8_t>(file).subspan(table.offset, table.length), density_, parsed)) {
    return MapRenderNoConfig;
  }
  // Nothing is replaced until parsing has succeeded, so the failures above leave the old styles
  // working. The hash must be rebuilt at once, as its records have just been replaced.
  table_ = std::move(parsed);
  rebuildHash();
  return MapRenderOK;
}

void StyleManager::rebuildHash() {
  hash_.clear();
  pointMemo_ = textMemo_ = nullptr;
  hashed_.clear();
  hashed_.reserve(table_.lineStyles.size() + table_.pointStyles.size());
  for (const auto* records : {&table_.lineStyles, &table_.pointStyles}) {
    for (const auto& record : *records) {
      hashed_.push_back({{record.key, record.minLevel, record.maxLevel, 0}, &record});
    }
  }
  // Addresses of the keys are taken only after hashed_ has stopped growing, since a reallocation
  // would move them.
  for (auto& entry : hashed_) hash_.insert(&entry.hashKey, entry.record);
}

const StyleRecord* StyleManager::findLevelled(uint32_t key, int displayLevel) {
  return hash_.find(HashKey{key, 0, 0, displayLevel});
}

// Needs records in ascending key order, which parseStyleTable provides for colours and text
// styles.
const StyleRecord* StyleManager::bisect(const std::vector<StyleRecord>& records, uint32_t key) {
  const auto found = std::lower_bound(records.begin(), records.end(), key,
                                      [](const StyleRecord& record, uint32_t k) { return record.key < k; });
  return found != records.end() && found->key == key ? &*found : nullptr;
}

const StyleRecord* StyleManager::Get(uint32_t key, int displayLevel) {
  const uint32_t kind = key >> 16;
  const StyleRecord* found = nullptr;
  switch (kind) {
    case StyleKindPoint:
      // The level is checked as well as the key, because the same id may have another record at
      // this level. The text memo needs no such check: text styles have no level range.
      if (pointMemo_ && pointMemo_->key == key && pointMemo_->servesLevel(displayLevel)) return pointMemo_;
      found = findLevelled(key, displayLevel);
      if (found) pointMemo_ = found;
      break;
    case StyleKindLine:
      found = findLevelled(key, displayLevel);
      break;
    case StyleKindColor:
      found = bisect(table_.colors, key);
      break;
    case StyleKindText:
      if (textMemo_ && textMemo_->key == key) return textMemo_;
      found = bisect(table_.textStyles, key);
      if (found) textMemo_ = found;
      break;
    default:
      return nullptr;
  }
  return found ? found : &defaultRecord(kind);
}
