#pragma once
// The records of the usage statistics upload (protocol 9, "CMD_USER_ACTION") and of the
// configuration channel (protocol 8, "CMD_ConfCheck") in the tagged binary format. Every field is
// written, always, in tag order. Reading resets the record and then reads the fields; the reply
// records mark the fields a server must send as required, so a reply without them does not
// decode.
//
// The app encodes requests and decodes replies; the local service does the reverse, so every
// record can do both. Plain values; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/serialization/rul.hpp"

namespace userop {

using Input = rul::VsxInputStream<rul::BufferReader>;
using Output = rul::VsxOutputStream<rul::BufferWriter>;

// The map's current city, filled only when the offline city table knows it.
struct CityInfo : rul::VsxStructBase {
  std::string strAreaCode;  // 0: telephone area code ("010")
  std::string strCityName;  // 1: the name as the map gives it
  std::string strCityId;    // 2: the offline city id in decimal
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const CityInfo&) const = default;
};

struct UserActionRequest : rul::VsxStructBase {
  int iCanWrite = 0;            // 0: 1 when counting is on
  int iReserved = 0;            // 1: always 0
  std::string strAppVersion;    // 2
  std::vector<char> vUaLog;     // 3: the usage line, zlib-compressed, or empty
  CityInfo stCity;              // 4
  std::string strModel;         // 5
  std::string strScreen;        // 6: "H*W" in pixels
  uint32_t uAdvSplashVersion = 0;  // 7: carried as Int64
  std::string strUvLog;         // 8: the user line
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const UserActionRequest&) const = default;
};

struct AdvSplashInfo : rul::VsxStructBase {
  std::string strPicUrl;        // 0, required
  long long lStartHour = 0;     // 1, required: yyyyMMddHH
  long long lEndHour = 0;       // 2, required: yyyyMMddHH, the last hour of display
  std::vector<char> vReserved;  // 3: not used by the app
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const AdvSplashInfo&) const = default;
};

struct UserActionResponse : rul::VsxStructBase {
  int iResult = 0;                           // 0, required: 0 = accepted
  int iCanWrite = 0;                         // 1, required: 1 = counting on
  int iHasSplash = 0;                        // 2, required: 1 when a splash list follows
  std::vector<AdvSplashInfo> vSplash;        // 3
  uint32_t uAdvSplashVersion = 0;            // 4: carried as Int64
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const UserActionResponse&) const = default;
};

struct ConfCheckItem : rul::VsxStructBase {
  std::string strName;  // 0
  int iVersion = 0;     // 1: the version the client holds
  int iNeedData = 0;    // 2: 1 when the answer should carry the data
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const ConfCheckItem&) const = default;
};

// The request body: one list at tag 0, no enclosing struct.
struct ConfCheckRequest : rul::VsxStructBase {
  std::vector<ConfCheckItem> vItems;  // 0
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const ConfCheckRequest&) const = default;
};

struct ConfData : rul::VsxStructBase {
  std::string strName;     // 0, required
  int iResult = 0;         // 1, required: 0 = a valid answer
  int iUpdate = 0;         // 2: not 0 = newer than the version held
  int iVersion = 0;        // 3: the server's version
  int iCompressed = 0;     // 4: 1 = the data are zlib-compressed
  std::vector<char> vData; // 5
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const ConfData&) const = default;
};

struct ConfCheckResponse : rul::VsxStructBase {
  int iResult = 0;               // 0, required
  std::vector<ConfData> vData;   // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
  bool operator==(const ConfCheckResponse&) const = default;
};

// Decodes a whole record; false (and the record reset) when the bytes are empty or any decoding
// error of the serialisation occurs. The decoders of the statistics replies never throw.
template <class Record>
bool decodeRecord(Record& record, std::span<const char> bytes) {
  record.resetDefautlt();
  if (bytes.empty()) return false;
  try {
    rul::bytesToStruct(record, bytes, rul::VsxErrorPolicy::Raise);
    return true;
  } catch (const rul::VsxException&) {
    record = Record{};
    return false;
  }
}

}  // namespace userop
