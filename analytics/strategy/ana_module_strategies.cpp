/*
 * Moves the event and crash settings between three forms: the server's tagged record, the object's
 * own fields and a keyed archive. A reply body enters through initLocalObjWithKibBuffer, which
 * decodes it and copies the fields over. encodeData and setEncodeData are a pair, so a key renamed
 * in one must be renamed in the other. Both reading routes log and answer false when their input
 * cannot be decoded.
 */
#include "analytics/strategy/ana_module_strategies.hpp"

#include <exception>

#include "analytics/ana_log.hpp"
#include "analytics/strategy/ana_keyed_archive.hpp"
#include "analytics/strategy/strategy_records.hpp"

namespace {

constexpr const char* kNoDataWarning = "WARN: data is nil, can not instance LocalStrateg";

}  // namespace

bool AnaEventStrategy::initLocalObjWithKibBuffer(common::InStream& in) {
  // Decoding goes into a local record, so an exception halfway through cannot leave this object
  // with some new and some old fields.
  strategy::EventStrategy record;
  try {
    record.readFrom(in);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got AnaEventStrategy processResponse exception ") + exception.what());
    return false;
  }
  maxSize = record.maxSize;
  realDelay = record.realDelay;
  realMax = record.realMax;
  return true;
}

std::optional<platform::Data> AnaEventStrategy::encodeData() const {
  platform::Value keys = platform::Value::dictionary();
  keys.set("maxSize", maxSize);
  keys.set("realDelay", realDelay);
  keys.set("realMax", realMax);
  return anaarchive::encode(keys);
}

bool AnaEventStrategy::setEncodeData(platform::ByteView data) {
  const auto keys = anaarchive::decode(data);
  if (!keys) {
    AnaLog::line(kNoDataWarning);
    return false;
  }
  // A key missing from the archive leaves its field alone: an archive with only maxSize 20, read
  // into a new object, gives 20, 1 and 10.
  if (keys->contains("maxSize")) maxSize = static_cast<int>((*keys)["maxSize"].asInt());
  if (keys->contains("realDelay")) realDelay = static_cast<int>((*keys)["realDelay"].asInt());
  if (keys->contains("realMax")) realMax = static_cast<int>((*keys)["realMax"].asInt());
  return true;
}

bool AnaCrashStrategy::initLocalObjWithKibBuffer(common::InStream& in) {
  strategy::CrashStrategy record;
  try {
    record.readFrom(in);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got AnaCrashStrategy processResponse exception ") + exception.what());
    return false;
  }
  isMerge = record.isMerge;
  // An absent optional field arrives with the record's default, not this object's: a body holding
  // just isMerge turns useAssert from false to true.
  useAssert = record.useAssert;
  assertUploadCount = record.assertUploadCount;
  assertUploadTime = record.assertUploadTime;
  return true;
}

std::optional<platform::Data> AnaCrashStrategy::encodeData() const {
  platform::Value keys = platform::Value::dictionary();
  keys.set("isMerge", isMerge);
  keys.set("useAssert", useAssert);
  keys.set("assertUploadTime", assertUploadTime);
  keys.set("assertUploadCount", assertUploadCount);
  // An unset map writes no key and so reads back as unset, while an empty map is written and reads
  // back as empty.
  if (valueMap) {
    platform::Value map = platform::Value::dictionary();
    for (const auto& [name, bytes] : *valueMap) map.set(name, bytes);
    keys.set("valueMap", map);
  }
  return anaarchive::encode(keys);
}

bool AnaCrashStrategy::setEncodeData(platform::ByteView data) {
  const auto keys = anaarchive::decode(data);
  if (!keys) {
    AnaLog::line(kNoDataWarning);
    return false;
  }
  const platform::Value& k = *keys;
  if (k.contains("isMerge")) isMerge = k["isMerge"].asBool();
  if (k.contains("useAssert")) useAssert = k["useAssert"].asBool();
  if (k.contains("assertUploadTime")) assertUploadTime = static_cast<int>(k["assertUploadTime"].asInt());
  if (k.contains("assertUploadCount")) assertUploadCount = static_cast<int>(k["assertUploadCount"].asInt());
  if (k.contains("valueMap")) {
    // Starts from an empty map, so names from an earlier reading do not survive.
    valueMap.emplace();
    for (const auto& [name, bytes] : k["valueMap"].asDictionary()) (*valueMap)[name] = bytes.asData();
  }
  return true;
}
