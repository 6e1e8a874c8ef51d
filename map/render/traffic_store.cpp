#include "map/render/traffic_store.hpp"

#include <algorithm>
#include <cstring>

#include "core/base/byte_reader.hpp"
#include "map/render/utf16_text.hpp"
#include "map/render/whole_file.hpp"

namespace {
constexpr size_t kTableHeaderBytes = 48;
constexpr size_t kReplyHeaderBytes = 10;
}  // namespace

CTrafficStore::CTrafficStore() : states_(kStateCount, 0) {}

bool CTrafficStore::LoadCityTable(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes)) return false;
  return ParseCityTable(bytes);
}

bool CTrafficStore::ParseCityTable(std::span<const uint8_t> bytes) {
  ByteReader reader(bytes, 4);
  const uint32_t stamp = reader.u32();
  if (!reader.ok() || bytes.size() < kTableHeaderBytes) return false;
  if (stamp == stamp_) return true;  // already loaded (a table stamped 0 is never loaded)
  reader.seek(46);
  const int16_t count = reader.i16();
  std::vector<TrafficCity> cities;
  for (int i = 0; i < count; ++i) {
    TrafficCity city;
    city.cityIndex = reader.i16();
    const auto second = reader.bytes(reader.u8());
    city.secondName.assign(second.begin(), second.end());
    const uint8_t units = reader.u8();
    std::vector<uint16_t> name(units + 1u, 0);
    for (uint8_t u = 0; u < units; ++u) name[u] = reader.u16();
    city.rect.minX = reader.i32();
    city.rect.minY = reader.i32();
    city.rect.maxX = reader.i32();
    city.rect.maxY = reader.i32();
    if (!reader.ok()) return false;  // a record runs past the end: the table is refused whole
    char gbk[kMaxGbkNameBytes] = {};
    utf16_to_gbk(gbk, name.data(), sizeof gbk);
    city.gbkName = gbk;
    cities.push_back(std::move(city));
  }
  cities_ = std::move(cities);
  stamp_ = stamp;
  return true;
}

int CTrafficStore::MatchCity(std::string_view name) const {
  // The query's last GBK character (such as a city suffix) is ignored; a query too short to
  // keep anything matches nothing rather than every city.
  if (name.size() <= 2) return -1;
  const std::string_view stem = name.substr(0, name.size() - 2);
  for (const auto& city : cities_) {
    if (std::string_view(city.gbkName).substr(0, stem.size()) == stem && city.gbkName.size() >= stem.size()) {
      return city.cityIndex;
    }
  }
  return -1;
}

int CTrafficStore::SetTrafficData(std::span<const uint8_t> reply, int enable, std::string_view cityName, int full) {
  enabled_ = enable != 0;
  if (!enabled_) return 0;
  if (cities_.empty()) return -1;
  const int city = MatchCity(cityName);
  if (city < 0) return -1;
  currentCity_ = city;
  if (full) std::fill(states_.begin(), states_.end(), 0);
  if (reply.size() <= 9) return 0;
  ApplyReply(reply);
  return 0;
}

void CTrafficStore::ApplyReply(std::span<const uint8_t> reply) {
  ByteReader reader(reply, 8);
  const uint16_t count = reader.u16();
  for (uint16_t i = 0; i < count && reader.ok(); ++i) {
    const uint16_t first = reader.u16();
    const uint8_t b = reader.u8();
    const uint32_t extra = b & 0x1F;
    // An item that would run past the reply is not applied and ends the parsing.
    if (!reader.ok() || extra * 2 > reader.remaining()) return;
    const uint8_t state = b >> 5 & 3;
    const uint32_t offset = (b & 0x80) ? 0 : kSecondIdSpaceOffset;
    states_[first + offset] = state;
    for (uint32_t e = 0; e < extra; ++e) states_[reader.u16() + offset] = state;
  }
}
