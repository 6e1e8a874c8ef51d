/*
 * Converts app ids by parsing either form into a number, looking its partner up in a table and
 * printing both forms into two fixed buffers of one shared converter. InitWithAppId does the work,
 * and the getters only read what the last call left. A number without a row in the table stands
 * for itself in both forms. A failed call leaves both buffers empty, which the getters of
 * ZGAppidConvert report as no value.
 */
#include "openplatform/api/zg_appid_convert.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

namespace {

// A missing, unreadable or malformed resource leaves only the closing row of zeros, so conversion
// still works with equal numbers in both forms.
std::vector<std::pair<uint32_t, uint32_t>> loadTable() {
  std::vector<std::pair<uint32_t, uint32_t>> table;
  if (auto path = platform::Bundle::main().pathForResource("corvath_appid_table", "json")) {
    auto bytes = platform::readFile(*path);
    auto json = bytes.ok() ? platform::parseJSON(platform::ByteView(bytes.value())) : platform::Result<platform::Value>(bytes.error());
    if (json.ok()) {
      for (const auto& row : json.value()["pairs"].asArray()) {
        // The limit counts accepted rows, since skipped ones never enter the table; the closing
        // row comes on top of it.
        if (table.size() == CZGAppidConvert::kMaximumPairs) break;
        const int64_t messenger = row[size_t(0)].asInt(-1);
        const int64_t connection = row[size_t(1)].asInt(-1);
        // Zero marks the end of the table, so a row holding one must not get in: the searches
        // would stop there and miss the rows after it. The upper bound keeps the casts below from
        // cutting off bits.
        if (messenger <= 0 || connection <= 0 || messenger > UINT32_MAX || connection > UINT32_MAX) continue;
        table.emplace_back(uint32_t(messenger), uint32_t(connection));
      }
    }
  }
  table.emplace_back(0, 0);
  return table;
}

}  // namespace

CZGAppidConvert& CZGAppidConvert::shared() {
  static CZGAppidConvert converter;
  return converter;
}

const std::vector<std::pair<uint32_t, uint32_t>>& CZGAppidConvert::GetAppIdTable() {
  static const std::vector<std::pair<uint32_t, uint32_t>> table = loadTable();
  return table;
}

int CZGAppidConvert::IsConnectionAppId(const char* appId) {
  if (!appId) return 0;
  const size_t length = std::strlen(appId);
  // Nine digits reach at most 999999999, which fits in 32 bits, so the later strtoul result
  // survives its cast.
  if (length > 9) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(appId[i]))) return 0;
  }
  return 1;
}

int CZGAppidConvert::IsMKXAppId(const char* appId) {
  if (!appId || std::strlen(appId) != 10 || appId[0] != 'K' || appId[1] != 'X') return 0;
  for (size_t i = 2; i < 10; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(appId[i]))) return 0;
  }
  return 1;
}

int CZGAppidConvert::InitWithAppId(const char* appId) {
  // Clearing first means a rejected id cannot leave the previous result behind.
  connection_.fill(0);
  messenger_.fill(0);
  uint32_t n = 0;
  uint32_t m = 0;
  const auto& table = GetAppIdTable();
  if (IsConnectionAppId(appId)) {
    n = uint32_t(std::strtoul(appId, nullptr, 10));
    m = n;
    // The first matching row wins. Without a match "10" keeps m = 10 and gives "KX0000000A"; with
    // a row {32, 10} it gives "KX00000020".
    for (const auto& [messenger, connection] : table) {
      if (connection == 0) break;
      if (connection == n) {
        m = messenger;
        break;
      }
    }
  } else if (IsMKXAppId(appId)) {
    m = uint32_t(std::strtoul(appId + 2, nullptr, 16));
    n = m;
    for (const auto& [messenger, connection] : table) {
      if (messenger == 0) break;
      if (messenger == m) {
        n = connection;
        break;
      }
    }
  } else {
    return 0;
  }
  // The longest outputs are ten characters, "4294967295" and "KXFFFFFFFF", so both fit the 12-byte
  // buffers with their terminator. %08X also turns lower-case input digits into upper case.
  std::snprintf(connection_.data(), connection_.size(), "%u", n);
  std::snprintf(messenger_.data(), messenger_.size(), "KX%08X", m);
  return 1;
}

int ZGAppidConvert::InitWithAppId(const std::optional<std::string>& appId) {
  return CZGAppidConvert::shared().InitWithAppId(appId ? appId->c_str() : nullptr);
}

std::optional<std::string> ZGAppidConvert::GetConnectionAppId() const {
  const char* text = CZGAppidConvert::shared().connectionAppId();
  return *text ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string> ZGAppidConvert::GetMKXAppId() const {
  // Testing the connection buffer is enough, because InitWithAppId clears and fills the two
  // buffers together.
  if (!*CZGAppidConvert::shared().connectionAppId()) return std::nullopt;
  return std::string(CZGAppidConvert::shared().messengerAppId());
}
