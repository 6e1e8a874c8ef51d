/*
 * Fills a strategy from one of three sources: the built-in defaults, a server record read from a
 * stream, or archived bytes. The constructor sets the defaults first, so whatever a source leaves
 * out keeps a usable value. Both readers decode completely before they touch the object, so
 * undecodable input changes nothing. Neither checks ranges; checkSafe is a separate step for the
 * caller. The md5 and dbMaxSize are not part of the archive made here.
 */
#include "analytics/strategy/ana_local_strategy.hpp"

#include <exception>
#include <mutex>

#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/strategy/ana_keyed_archive.hpp"
#include "analytics/strategy/strategy_records.hpp"

namespace {

// A value of another type gives nullopt, so a key that is present but not text clears the field
// instead of keeping its old value.
std::optional<std::string> textOf(const platform::Value& value) {
  if (!value.isString()) return std::nullopt;
  return value.asString();
}

}  // namespace

platform::Value AnaModuleStrategy::archive() const {
  platform::Value keys = platform::Value::dictionary();
  // An absent URL writes no key, so a fresh module that reads the archive back has none either.
  if (uploadUrl) keys.set("uploadUrl", *uploadUrl);
  keys.set("moduleKey", moduleKey);
  keys.set("needDetail", needDetail);
  return keys;
}

void AnaModuleStrategy::unarchive(const platform::Value& keys) {
  if (keys.contains("uploadUrl")) uploadUrl = textOf(keys["uploadUrl"]);
  if (keys.contains("moduleKey")) moduleKey = static_cast<int>(keys["moduleKey"].asInt());
  if (keys.contains("needDetail")) needDetail = keys["needDetail"].asBool();
}

AnaLocalStrategy::AnaLocalStrategy()
    : encKey(analyticsDefaultBodyKey()), encPubKey(analyticsDefaultReplyKey()), url(analyticsUploadURL()) {
  setType(AnaPersistTypeLocalStrategy);
}

std::shared_ptr<AnaLocalStrategy> AnaLocalStrategy::getObjWithDefaultSet() {
  static std::mutex classLock;
  std::lock_guard lock(classLock);
  auto object = std::make_shared<AnaLocalStrategy>();
  object->setMd5(AnaModel::getDefualtAnaModel()->snapshot().versionuuid);
  return object;
}

bool AnaLocalStrategy::initLocalObjWithKibBuffer(common::InStream& in) {
  // Decoding goes into a local record because a read can throw halfway; the object is changed only
  // after the whole record was read.
  strategy::CommonStrategy record;
  try {
    record.readFrom(in);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got AnaCommonStrategyProcesser processResponse exception ") + exception.what());
    return false;
  }
  copyFrom(record);
  return true;
}

void AnaLocalStrategy::copyFrom(const strategy::CommonStrategy& record) {
  queryInterval = record.queryInterval;
  uploadStrategy = record.uploadStrategy;
  enforceQuery = record.enforceQuery;
  useServer = record.useServer;
  url = record.url;
  encAlg = record.security.encAlg;
  zipAlg = record.security.zipAlg;
  encKey = record.security.encKey;
  encPubKey = record.security.encPubKey;
  // Modules are merged, not replaced: with 1 and 2 held and a record naming 2 and 3, the object
  // ends with 1, 2 and 3. Start from a new object to hold exactly the record's modules.
  for (const auto& module : record.moduleStrategy) {
    addModuleStrategy(AnaModuleStrategy{module.moduleKey, module.needDetail, module.uploadUrl});
  }
}

bool AnaLocalStrategy::addModuleStrategy(const std::optional<AnaModuleStrategy>& module) {
  if (!module) return false;
  if (!moduleStrategys) moduleStrategys.emplace();
  (*moduleStrategys)[module->moduleKey] = *module;
  return true;
}

std::optional<AnaModuleStrategy> AnaLocalStrategy::getStrategyForKey(int key) const {
  if (!moduleStrategys) return std::nullopt;
  const auto found = moduleStrategys->find(key);
  if (found == moduleStrategys->end()) return std::nullopt;
  return found->second;
}

bool AnaLocalStrategy::isModuleEnabled(int key) const {
  // Being in the map is what enables a module; needDetail and uploadUrl play no part.
  return moduleStrategys && moduleStrategys->contains(key);
}

void AnaLocalStrategy::checkSafe() {
  // Only 2 and -1 are kept for zipAlg, and 1 and -1 for encAlg; other values become -1, not the
  // default.
  if (zipAlg != 2 && zipAlg != -1) zipAlg = -1;
  if (encAlg != 1 && encAlg != -1) encAlg = -1;
  // The cast turns negatives into large numbers, so one comparison covers both ends: -1 becomes
  // 4294967295 and, like 7, is replaced by 3.
  if (static_cast<unsigned>(uploadStrategy) > 3u) uploadStrategy = kDefaultUploadStrategy;
  if (!encKey) encKey = analyticsDefaultBodyKey();
  if (!encPubKey) encPubKey = analyticsDefaultReplyKey();
  // Out-of-range sizes take the default, not the nearest bound: 50 becomes 400, while 100 and 400
  // themselves stay.
  if (dbMaxSize < 100 || dbMaxSize > 400) dbMaxSize = kDefaultDbMaxSize;
}

std::optional<platform::Data> AnaLocalStrategy::encodeData() const {
  platform::Value keys = platform::Value::dictionary();
  keys.set("zipAlg", zipAlg);
  keys.set("encAlg", encAlg);
  if (encKey) keys.set("encKey", *encKey);
  if (encPubKey) keys.set("encPubKey", *encPubKey);
  keys.set("uploadStrategy", uploadStrategy);
  if (url) keys.set("url", *url);
  keys.set("useServer", useServer);
  keys.set("enforceQuery", enforceQuery);
  keys.set("queryInterval", queryInterval);
  if (moduleStrategys) {
    platform::Value modules = platform::Value::dictionary();
    // Dictionary keys are text, so module 12 is stored under "12"; its number is also kept inside
    // the entry, where reading takes it from.
    for (const auto& [key, module] : *moduleStrategys) modules.set(std::to_string(key), module.archive());
    keys.set("moduleStrategys", modules);
  }
  return anaarchive::encode(keys);
}

bool AnaLocalStrategy::setEncodeData(platform::ByteView data) {
  const auto keys = anaarchive::decode(data);
  if (!keys) {
    AnaLog::line("WARN: data is nil, can not instance LocalStrateg");
    return false;
  }
  const platform::Value& k = *keys;
  // Each key is applied only if present, so an archive lacking one keeps the value the object
  // already had.
  if (k.contains("zipAlg")) zipAlg = static_cast<int>(k["zipAlg"].asInt());
  if (k.contains("encAlg")) encAlg = static_cast<int>(k["encAlg"].asInt());
  if (k.contains("encKey")) encKey = textOf(k["encKey"]);
  if (k.contains("encPubKey")) encPubKey = textOf(k["encPubKey"]);
  if (k.contains("uploadStrategy")) uploadStrategy = static_cast<int>(k["uploadStrategy"].asInt());
  if (k.contains("url")) url = textOf(k["url"]);
  if (k.contains("useServer")) useServer = k["useServer"].asBool();
  if (k.contains("enforceQuery")) enforceQuery = k["enforceQuery"].asBool();
  if (k.contains("queryInterval")) queryInterval = static_cast<int>(k["queryInterval"].asInt());
  if (k.contains("moduleStrategys")) {
    // Stored modules replace those held, unlike copyFrom, which merges. An archive without this
    // key leaves the current map alone.
    moduleStrategys.emplace();
    for (const auto& [name, entry] : k["moduleStrategys"].asDictionary()) {
      AnaModuleStrategy module;
      module.unarchive(entry);
      (*moduleStrategys)[module.moduleKey] = module;
    }
  }
  return true;
}
