#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map/render/block_packet.hpp"
#include "tools/map_data_builder/map_data_plan.hpp"

namespace mapdata {

std::vector<uint8_t> encodeStyleTable(const StyleTablePlan& styles);
// "mapconfig.dat": header, level table, city table, region-name table, style tables.
std::vector<uint8_t> encodeMapConfig(const MapDataPlan& plan);

// Where each block of a city lives in its complete data file.
struct BlockSlot {
  int level = 0;
  int32_t blockNumber = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> payload;  // compressed; empty for a present but empty block
};
struct CityLayout {
  std::vector<uint32_t> levelCounts;
  std::vector<BlockSlot> blocks;  // every block of every level, level by level
  uint64_t indexEnd = 0;
};
CityLayout layoutCity(const MapDataPlan& plan, size_t cityIndex);

// The city's data file; blocks listed in absent keep all-ones index entries (to be downloaded).
using BlockId = std::pair<int, int32_t>;  // data level, block number
std::vector<uint8_t> encodeCityFile(const MapDataPlan& plan, size_t cityIndex, const CityLayout& layout,
                                    const std::set<BlockId>& absent = {});

// A downloadable packet of one block, with both check values set (map/render's framing).
using ::encodeBlockPacket;

// "rttcfg.dat": the traffic city table (stamp, then per record the city index, second name,
// UTF-16 name and the city's rectangle).
std::vector<uint8_t> encodeTrafficCityTable(const MapDataPlan& plan);

// The file name of a city's data (GBK bytes of its name + ".dat").
std::string cityFileName(const CityPlan& city);

// Writes "mapconfig.dat", "rttcfg.dat" when the plan lists traffic cities, and every city file into folder, each atomically (temporary + rename).
// With packetFolder set, also one packet file per block ("<city>-<level>-<block>.pkt").
void writeMapData(const MapDataPlan& plan, const std::filesystem::path& folder,
                  const std::filesystem::path& packetFolder = {});

void writeFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace mapdata
