#pragma once
// The map data the service serves: the tables of "mapconfig.dat" and every usable city's data
// file, mapped into memory whole when the service starts and never written. Blocks are cut
// from the mapped bytes, so answering needs no lock and no file handle.
//
// Read-only after load: any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "map/render/map_config.hpp"
#include "platform/foundation/mapped_file.hpp"

class ServiceMapData {
 public:
  // One block as its city file stores it.
  struct StoredBlock {
    uint32_t version = 0;      // the city file's data version
    uint32_t fileOffset = 0;   // where the payload lies in the file (and is to be written)
    std::span<const uint8_t> payload;  // compressed, with its check bytes; empty for an empty block
  };
  enum class BlockStatus {
    Found,
    NoSuchCity,      // the city index is beyond the city table
    NoSuchLevel,     // the data level is beyond the level table or not used by the city
    NoSuchBlock,     // the block number is beyond the city's grid at that level
    Absent,          // the file lists the block as not present
    NoCityFile,      // the city's data file is missing or not a city file
    Damaged,         // the index entry points outside the file
  };

  // Reads root + "data/v2/mapconfig.dat" and maps every city file; nothing when the
  // configuration cannot be read (city files that are missing only make their blocks absent).
  static std::unique_ptr<ServiceMapData> load(const std::string& dataRoot, std::string& error);

  const std::string& dataRoot() const { return dataRoot_; }
  const std::string& dataDirectory() const { return dataDirectory_; }
  const MapConfig& config() const { return config_; }

  BlockStatus block(int64_t cityIndex, int64_t dataLevel, int64_t blockNumber, StoredBlock& out) const;

 private:
  struct City {
    std::unique_ptr<platform::MappedFile> file;  // null when missing or invalid
    uint32_t version = 0;
    std::vector<std::pair<uint32_t, uint32_t>> levels;  // {index offset, block count}
  };
  static City mapCityFile(const std::string& path, size_t levelCount);

  std::string dataRoot_;
  std::string dataDirectory_;
  MapConfig config_;
  std::vector<City> cities_;
};

const char* describe(ServiceMapData::BlockStatus status);
