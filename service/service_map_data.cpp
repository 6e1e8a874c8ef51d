/*
 * Loads the map configuration, maps the city files it names, and looks up single blocks in them. A
 * city file holds a head, one index per data level and the payloads; block() goes from city to
 * level to index entry to payload, checking each step before it uses the next. A bad configuration
 * fails the load, while a bad city file only leaves that city without one. After load nothing
 * changes, so lookups share the tables freely.
 */
#include "service/service_map_data.hpp"

#include <cstring>

#include "core/base/byte_reader.hpp"
#include "map/render/city_file.hpp"
#include "map/render/whole_file.hpp"

std::unique_ptr<ServiceMapData> ServiceMapData::load(const std::string& dataRoot, std::string& error) {
  auto data = std::unique_ptr<ServiceMapData>(new ServiceMapData());
  data->dataRoot_ = dataRoot;
  // An empty root stays empty, which makes the data path relative to the working directory.
  if (!data->dataRoot_.empty() && data->dataRoot_.back() != '/') data->dataRoot_ += '/';
  data->dataDirectory_ = data->dataRoot_ + "data/v2/";
  std::vector<uint8_t> bytes;
  if (!readWholeFile(data->dataDirectory_ + "mapconfig.dat", bytes)) {
    error = "cannot read " + data->dataDirectory_ + "mapconfig.dat";
    return nullptr;
  }
  if (!parseMapConfig(bytes, data->config_)) {
    error = data->dataDirectory_ + "mapconfig.dat does not hold its tables";
    return nullptr;
  }
  for (const CityEntry& city : data->config_.cities) {
    // An unusable city still gets an empty entry, because block() uses one index for both
    // config_.cities and cities_.
    data->cities_.push_back(city.usable() ? mapCityFile(data->dataDirectory_ + city.name + ".dat",
                                                        data->config_.levels.size())
                                          : City{});
  }
  return data;
}

ServiceMapData::City ServiceMapData::mapCityFile(const std::string& path, size_t levelCount) {
  City city;
  auto file = platform::MappedFile::open(path);
  if (!file || levelCount > static_cast<size_t>(kMaxDataLevels)) return city;
  const std::span<const uint8_t> bytes = file->bytes();
  // The head is 3 magic bytes, one byte that is not checked, the version at byte 4, then 8 bytes
  // per level from byte 8. Three levels therefore need at least 32 bytes.
  if (bytes.size() < 8 + 8 * levelCount || std::memcmp(bytes.data(), CityFile::kMagic, 3) != 0) return city;
  ByteReader reader(bytes, 4);
  city.version = reader.u32();
  for (size_t i = 0; i < levelCount; ++i) {
    const uint32_t offset = reader.u32();
    const uint32_t count = reader.u32();
    // An index that runs past the file serves nothing of its level.
    const bool fits = uint64_t{offset} + 8 * uint64_t{count} <= bytes.size();
    city.levels.emplace_back(offset, fits ? count : 0);
  }
  city.file = std::move(file);
  return city;
}

ServiceMapData::BlockStatus ServiceMapData::block(int64_t cityIndex, int64_t dataLevel, int64_t blockNumber,
                                                  StoredBlock& out) const {
  if (cityIndex < 0 || static_cast<size_t>(cityIndex) >= config_.cities.size()) return BlockStatus::NoSuchCity;
  if (dataLevel < 0 || static_cast<size_t>(dataLevel) >= config_.levels.size()) return BlockStatus::NoSuchLevel;
  const CityEntry& entry = config_.cities[static_cast<size_t>(cityIndex)];
  const LevelEntry& level = config_.levels[static_cast<size_t>(dataLevel)];
  if (!cityHasLevel(entry, level)) return BlockStatus::NoSuchLevel;
  // The app stores a block only inside the city's grid; nothing beyond it is ever asked for.
  if (blockNumber < 0 || blockNumber >= cityGrid(entry, level).blockCount()) return BlockStatus::NoSuchBlock;
  const City& city = cities_[static_cast<size_t>(cityIndex)];
  // This must come before the level lookup: a city without a file has an empty levels list.
  if (!city.file) return BlockStatus::NoCityFile;
  const auto [indexOffset, count] = city.levels[static_cast<size_t>(dataLevel)];
  if (blockNumber >= count) return BlockStatus::Absent;
  const std::span<const uint8_t> bytes = city.file->bytes();
  // Each index entry is 8 bytes, offset then length, so block 5 is read 40 bytes after the index
  // starts.
  ByteReader reader(bytes, indexOffset + 8 * static_cast<size_t>(blockNumber));
  const uint32_t offset = reader.u32();
  const uint32_t length = reader.u32();
  if (!reader.ok()) return BlockStatus::Damaged;
  if (offset == CityFile::kAbsent && length == CityFile::kAbsent) return BlockStatus::Absent;
  // A zero length passes and gives an empty payload. out is written only after this check, so any
  // status but Found leaves it as it was.
  if (uint64_t{offset} + length > bytes.size() || length > CityFile::kMaxPayloadBytes) return BlockStatus::Damaged;
  out.version = city.version;
  out.fileOffset = offset;
  // The payload is a view into the mapped file, not a copy; it is valid only while this
  // ServiceMapData lives.
  out.payload = bytes.subspan(offset, length);
  return BlockStatus::Found;
}

const char* describe(ServiceMapData::BlockStatus status) {
  switch (status) {
    case ServiceMapData::BlockStatus::Found: return "found";
    case ServiceMapData::BlockStatus::NoSuchCity: return "idx is beyond the city table";
    case ServiceMapData::BlockStatus::NoSuchLevel: return "lv is no data level of the city";
    case ServiceMapData::BlockStatus::NoSuchBlock: return "bn is beyond the city's block grid";
    case ServiceMapData::BlockStatus::Absent: return "the block is not in the city file";
    case ServiceMapData::BlockStatus::NoCityFile: return "the city has no data file";
    case ServiceMapData::BlockStatus::Damaged: return "the city file's index entry is damaged";
  }
  return "unknown";
}
