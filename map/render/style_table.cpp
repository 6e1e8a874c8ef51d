/*
 * Reads the four sections of a style table in their fixed order, each a count followed by records
 * of constant size, then the optional label spacing. Work goes into a local table that replaces
 * the caller's only on success. Colours and text styles are sorted for bisection, while line and
 * point styles keep their stored order.
 */
#include "map/render/style_table.hpp"

#include <algorithm>

#include "core/base/byte_reader.hpp"

namespace {

// The record size must equal the bytes readRecord consumes, as the count is checked with it: 10
// records of 6 bytes need 60 bytes left. The check comes before the resize, so a false count
// cannot cause a huge allocation.
bool readSection(ByteReader& reader, size_t recordSize, std::vector<StyleRecord>& out,
                 void (*readRecord)(ByteReader&, StyleRecord&)) {
  const uint32_t count = reader.u32();
  if (!reader.ok() || uint64_t{count} * recordSize > reader.remaining()) return false;
  out.resize(count);
  for (auto& record : out) readRecord(reader, record);
  return reader.ok();
}

// Bisection needs ascending ids; a table written out of order still finds every id.
void sortById(std::vector<StyleRecord>& records) {
  // Stable, so among records with the same id the first one stored stays first, and that is the
  // one a lower-bound search finds.
  std::stable_sort(records.begin(), records.end(), [](const StyleRecord& a, const StyleRecord& b) {
    return a.key < b.key;
  });
}

}  // namespace

bool parseStyleTable(std::span<const uint8_t> table, float density, StyleTable& out) {
  ByteReader reader(table);
  StyleTable parsed;
  // The && chain fixes the reading order and stops at the first section that fails.
  const bool sectionsRead =
      readSection(reader, 6, parsed.colors,
                  [](ByteReader& r, StyleRecord& s) {
                    s.key = styleKey(StyleKindColor, r.u16());
                    s.color = r.u32();
                  }) &&
      readSection(reader, 15, parsed.lineStyles,
                  [](ByteReader& r, StyleRecord& s) {
                    // 2 + 1 + 1 + 4 + 4 + 1 + 1 + 1 bytes make the 15 given above; a new field
                    // must change both.
                    s.key = styleKey(StyleKindLine, r.u16());
                    s.minLevel = r.u8();
                    s.maxLevel = r.u8();
                    s.fillColor = r.u32();
                    s.casingColor = r.u32();
                    s.width = r.u8();
                    s.dashOn = r.u8();
                    s.dashOff = r.u8();
                  }) &&
      readSection(reader, 8, parsed.pointStyles,
                  [](ByteReader& r, StyleRecord& s) {
                    s.key = styleKey(StyleKindPoint, r.u16());
                    s.minLevel = r.u8();
                    s.maxLevel = r.u8();
                    s.textStyleId = r.u16();
                    s.iconIndex = r.i16();
                  }) &&
      readSection(reader, 12, parsed.textStyles, [](ByteReader& r, StyleRecord& s) {
        s.key = styleKey(StyleKindText, r.u16());
        s.fontSize = r.u8();
        s.flags = r.u8();
        s.textColor = r.u32();
        s.haloColor = r.u32();
      });
  if (!sectionsRead) return false;
  for (auto& text : parsed.textStyles) {
    // At density 1.5 a size of 12 becomes 18.
    text.fontSize = scaledFontSize(text.fontSize, density);
  }
  // A table may end after the text styles; the spacing then keeps its default, and a stored 0 is
  // replaced by the default too.
  if (reader.remaining() >= 4) parsed.labelSpacing = reader.u32();
  if (parsed.labelSpacing == 0) parsed.labelSpacing = kDefaultLabelSpacing;
  sortById(parsed.colors);
  sortById(parsed.textStyles);
  out = std::move(parsed);
  return true;
}
