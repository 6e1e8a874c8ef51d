/*
 * Turns a finished plan into the binary files of a map data folder. The encode functions build
 * whole files in memory, and writeMapData saves them through writeFileAtomically. For each city,
 * layoutCity first compresses the blocks and fixes their offsets; the data file and the optional
 * packets are then both made from that one layout, so their offsets agree. City numbers are
 * positions in plan.cities, shared by the config's city table, the traffic table and the packets,
 * so the order of that list must not change between steps.
 */
#include "tools/map_data_builder/map_data_writer.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "map/render/utf16_text.hpp"
#include "tools/map_data_builder/block_builder.hpp"
#include "tools/map_data_builder/block_encoder.hpp"

namespace mapdata {
namespace {

void writeRect(ByteWriter& out, const MapRect& rect) {
  out.u32(static_cast<uint32_t>(rect.minX));
  out.u32(static_cast<uint32_t>(rect.minY));
  out.u32(static_cast<uint32_t>(rect.maxX));
  out.u32(static_cast<uint32_t>(rect.maxY));
}

void writeShortString(ByteWriter& out, const std::string& utf8) {
  std::string gbk = utf8_to_gbk(utf8);
  // The length prefix is a single byte, so the limit counts GBK bytes, not characters.
  if (gbk.size() > 255) gbk.resize(255);
  out.u8(static_cast<uint32_t>(gbk.size()));
  out.append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(gbk.data()), gbk.size()));
}

// Overwrites four existing bytes, lowest byte first: 0x01020304 is stored as 04 03 02 01. The
// bytes at the position must already be there, since nothing is appended.
void patchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Writes four lists, each led by its record count: colours, line styles, point styles and text
// styles. Records carry no length of their own, so a change to the fields or their order changes
// the format for every reader.
std::vector<uint8_t> encodeStyleTable(const StyleTablePlan& styles) {
  ByteWriter out;
  out.u32(static_cast<uint32_t>(styles.colors.size()));
  for (const auto& s : styles.colors) {
    out.u16(s.id());
    out.u32(s.color);
  }
  out.u32(static_cast<uint32_t>(styles.lineStyles.size()));
  for (const auto& s : styles.lineStyles) {
    out.u16(s.id());
    out.u8(s.minLevel);
    out.u8(s.maxLevel);
    out.u32(s.fillColor);
    out.u32(s.casingColor);
    out.u8(s.width);
    out.u8(s.dashOn);
    out.u8(s.dashOff);
  }
  out.u32(static_cast<uint32_t>(styles.pointStyles.size()));
  for (const auto& s : styles.pointStyles) {
    out.u16(s.id());
    out.u8(s.minLevel);
    out.u8(s.maxLevel);
    out.u16(s.textStyleId);
    out.u16(static_cast<uint16_t>(s.iconIndex));
  }
  out.u32(static_cast<uint32_t>(styles.textStyles.size()));
  for (const auto& s : styles.textStyles) {
    out.u16(s.id());
    out.u8(s.fontSize);
    out.u8(s.flags);
    out.u32(s.textColor);
    out.u32(s.haloColor);
  }
  // The optional spacing has no flag. It shows only as four more bytes at the end, which the table
  // length in the config header accounts for.
  if (styles.labelSpacing) out.u32(*styles.labelSpacing);
  return out.bytes;
}

std::vector<uint8_t> encodeMapConfig(const MapDataPlan& plan) {
  ByteWriter out;
  // The header is reserved first, as zeros, because table positions are not known yet. It holds
  // pairs of offset and length: levels at 0, cities at 8, regions at 16 and style modes from 32
  // on, 8 bytes apart. The pair at 24 stays zero.
  out.bytes.resize(64, 0);
  // Appends one table and then fills in its header pair. The start is taken before the body runs
  // and the length after it, so a body may be of any size but must only append.
  const auto table = [&](size_t headerAt, auto writeBody) {
    const size_t start = out.bytes.size();
    writeBody();
    patchU32(out.bytes, headerAt, static_cast<uint32_t>(start));
    patchU32(out.bytes, headerAt + 4, static_cast<uint32_t>(out.bytes.size() - start));
  };
  table(0, [&] {
    out.u32(static_cast<uint32_t>(plan.levels.size()));
    for (const LevelEntry& level : plan.levels) {
      out.u32(static_cast<uint32_t>(level.unit));
      // The level is stored as 20 minus its shift: the standard shifts 0 to 10 become 20 down to
      // 10.
      out.u8(static_cast<uint8_t>(20 - level.shift));
      out.u8(level.level0);
      out.u8(level.level1);
      out.u8(level.level2);
    }
  });
  table(8, [&] {
    out.u32(static_cast<uint32_t>(plan.cities.size()));
    for (const CityPlan& city : plan.cities) {
      writeRect(out, city.rect);
      out.u8(city.minLevel);
      out.u8(city.maxLevel);
      writeShortString(out, city.name);
    }
  });
  table(16, [&] {
    out.u32(static_cast<uint32_t>(plan.regions.size()));
    for (const RegionPlan& region : plan.regions) {
      writeShortString(out, region.name);
      writeRect(out, region.rect);
      // The point count is one byte, so points after the 255th are dropped and count and data stay
      // in step.
      const size_t points = std::min<size_t>(region.referencePoints.size(), 255);
      out.u8(static_cast<uint32_t>(points));
      for (size_t i = 0; i < points; ++i) {
        out.u32(static_cast<uint32_t>(region.referencePoints[i].x));
        out.u32(static_cast<uint32_t>(region.referencePoints[i].y));
      }
    }
  });
  for (int mode = 0; mode < kStyleModeCount; ++mode) {
    // A mode without a table keeps the zero offset and length from the reserved header.
    if (plan.styles[static_cast<size_t>(mode)]) {
      table(32 + 8 * static_cast<size_t>(mode), [&] { out.append(encodeStyleTable(*plan.styles[static_cast<size_t>(mode)])); });
    }
  }
  return out.bytes;
}

// Plans a city file without writing it: counts the blocks of each level, computes where the index
// ends, then gives each block its compressed payload and offset in file order. encodeCityFile
// relies on exactly this order.
CityLayout layoutCity(const MapDataPlan& plan, size_t cityIndex) {
  const CityPlan& city = plan.cities.at(cityIndex);
  CityEntry entry;
  entry.rect = city.rect;
  entry.minLevel = city.minLevel;
  entry.maxLevel = city.maxLevel;
  entry.name = "city";
  CityLayout layout;
  for (const LevelEntry& level : plan.levels) {
    const CityGrid grid = cityGrid(entry, level);
    // A level the city does not have counts 0 blocks. It then gets no index entries and no slots,
    // but keeps its place in levelCounts, so positions still match plan.levels.
    layout.levelCounts.push_back(cityHasLevel(entry, level) ? static_cast<uint32_t>(grid.blockCount()) : 0);
  }
  // Eight bytes of signature and version, eight per level, then eight per block. Six levels with
  // 10 blocks in total give 8 + 48 + 80 = 136, the offset of the first payload.
  layout.indexEnd = 8 + 8 * uint64_t{plan.levels.size()};
  for (const uint32_t count : layout.levelCounts) layout.indexEnd += 8 * uint64_t{count};
  uint64_t offset = layout.indexEnd;
  for (size_t level = 0; level < plan.levels.size(); ++level) {
    if (layout.levelCounts[level] == 0) continue;
    auto blocks = buildLevelBlocks(city, plan.levels[level]);
    for (uint32_t number = 0; number < layout.levelCounts[level]; ++number) {
      BlockSlot slot;
      slot.level = static_cast<int>(level);
      slot.blockNumber = static_cast<int32_t>(number);
      slot.offset = static_cast<uint32_t>(offset);
      const auto found = blocks.find(static_cast<int32_t>(number));
      // A grid block without built content still gets a slot with an empty payload. It adds
      // nothing to the offset, so the next slot starts at the same position.
      if (found != blocks.end()) slot.payload = compressBlock(found->second);
      offset += slot.payload.size();
      layout.blocks.push_back(std::move(slot));
    }
  }
  // The running offset is 64 bits wide while slots store 32. Checking the end once is enough: had
  // any slot's offset been cut short, this total would be too large as well, and the throw
  // discards the layout.
  if (offset > 0xFFFFFFFFull) throw std::runtime_error("city file too large");
  return layout;
}

// The layout must come from layoutCity for the same plan and city, because its offsets are written
// as they are. Header, index and payloads have to follow each other without gaps for those offsets
// to hold.
std::vector<uint8_t> encodeCityFile(const MapDataPlan& plan, size_t cityIndex, const CityLayout& layout,
                                    const std::set<BlockId>& absent) {
  ByteWriter out;
  for (const char c : {'Z', 'G', 'V', 'N'}) out.u8(static_cast<uint8_t>(c));
  out.u32(plan.cities.at(cityIndex).version);
  uint64_t indexOffset = 8 + 8 * uint64_t{plan.levels.size()};
  for (const uint32_t count : layout.levelCounts) {
    // Each level records where its part of the index begins, or 0 when it has no blocks. With six
    // levels the first part begins at 56; if that level has 3 blocks, the next begins at 56 + 24 =
    // 80.
    out.u32(count ? static_cast<uint32_t>(indexOffset) : 0);
    out.u32(count);
    indexOffset += 8 * uint64_t{count};
  }
  for (const BlockSlot& slot : layout.blocks) {
    if (absent.count({slot.level, slot.blockNumber})) {
      out.u32(0xFFFFFFFFu);
      out.u32(0xFFFFFFFFu);
    } else {
      out.u32(slot.offset);
      out.u32(static_cast<uint32_t>(slot.payload.size()));
    }
  }
  for (const BlockSlot& slot : layout.blocks) {
    // Absent blocks keep their place so the offsets of the others stay as laid out.
    if (absent.count({slot.level, slot.blockNumber})) {
      out.bytes.resize(out.bytes.size() + slot.payload.size(), 0);
    } else {
      out.append(slot.payload);
    }
  }
  return out.bytes;
}

std::vector<uint8_t> encodeTrafficCityTable(const MapDataPlan& plan) {
  ByteWriter out;
  out.u32(0);
  out.u32(plan.trafficStamp);
  // Resizes to a total of 46 bytes, not by 46: with 8 bytes written, 38 zeros are added, and the
  // record count lands at offset 46.
  out.bytes.resize(46, 0);  // fields the reader skips
  out.u16(static_cast<uint32_t>(plan.trafficCities.size()));
  for (const TrafficCityPlan& traffic : plan.trafficCities) {
    // The plan links traffic records to cities by name, but the file stores the position in
    // plan.cities. The first city with an equal name is taken.
    const auto city = std::find_if(plan.cities.begin(), plan.cities.end(), [&](auto& c) { return c.name == traffic.city; });
    if (city == plan.cities.end()) throw std::runtime_error("traffic names an unknown city " + traffic.city);
    const std::vector<uint16_t> name = utf16Of(traffic.name);
    // Both lengths are stored in one byte: bytes for the second name, 16-bit units for the name.
    // Longer names stop the build here, whereas writeShortString cuts them.
    if (traffic.secondName.size() > 255 || name.size() > 255) throw std::runtime_error("traffic city name too long");
    out.u16(static_cast<uint32_t>(city - plan.cities.begin()));
    out.u8(static_cast<uint32_t>(traffic.secondName.size()));
    out.append({reinterpret_cast<const uint8_t*>(traffic.secondName.data()), traffic.secondName.size()});
    out.u8(static_cast<uint32_t>(name.size()));
    for (const uint16_t unit : name) out.u16(unit);
    writeRect(out, city->rect);
  }
  return out.bytes;
}

std::string cityFileName(const CityPlan& city) {
  // The reader refuses such names too; refusing them here keeps the builder inside its folder.
  if (city.name.empty() || city.name == "." || city.name == ".." || city.name.find('/') != std::string::npos) {
    throw std::runtime_error("city name cannot be a file name: " + city.name);
  }
  return utf8_to_gbk(city.name) + ".dat";
}

// The bytes go to a sibling ".tmp" file that is renamed over the target only once complete, so a
// failed write leaves an existing target as it was. The folder must already exist.
void writeFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open or write stays in its failed state, so this one check covers
    // opening, writing and flushing. The closing brace then closes the file before the rename.
    if (!file.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, path);
}

void writeMapData(const MapDataPlan& plan, const std::filesystem::path& folder, const std::filesystem::path& packetFolder) {
  std::filesystem::create_directories(folder);
  writeFileAtomically(folder / "mapconfig.dat", encodeMapConfig(plan));
  if (!plan.trafficCities.empty()) writeFileAtomically(folder / "rttcfg.dat", encodeTrafficCityTable(plan));
  if (!packetFolder.empty()) std::filesystem::create_directories(packetFolder);
  for (size_t i = 0; i < plan.cities.size(); ++i) {
    // Cities are laid out one at a time, so only one city's compressed blocks are held in memory.
    const CityLayout layout = layoutCity(plan, i);
    // With no absent set passed, the data file is complete.
    writeFileAtomically(folder / cityFileName(plan.cities[i]), encodeCityFile(plan, i, layout));
    if (packetFolder.empty()) continue;
    for (const BlockSlot& slot : layout.blocks) {
      // Empty blocks get packets too (payload length 0), so downloads can fill every entry.
      const std::string name = std::to_string(i) + "-" + std::to_string(slot.level) + "-" + std::to_string(slot.blockNumber) + ".pkt";
      writeFileAtomically(packetFolder / name,
                          encodeBlockPacket(static_cast<uint32_t>(i), static_cast<uint32_t>(slot.level),
                                            static_cast<uint32_t>(slot.blockNumber), plan.cities[i].version, slot.offset,
                                            slot.payload));
    }
  }
}

}  // namespace mapdata
