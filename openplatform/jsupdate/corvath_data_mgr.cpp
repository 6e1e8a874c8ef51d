/*
 * Stores values in two levels, first by class name, then by the full generated key. Every lookup
 * recovers the class name from the key itself, so the text before the key's last "_" must equal
 * the name the value was stored under. The size and pasteboard calls go through the same lookup
 * and build a fresh keyed archive each time.
 */
#include "openplatform/jsupdate/corvath_data_mgr.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/ui/pasteboard.hpp"

namespace {

// The class part of a key: up to its last "_", which must not stand first.
std::optional<std::string> classPart(const std::string& key) {
  // "NSData_3" gives "NSData"; "_3" and a text without "_" give nothing.
  const size_t underscore = key.rfind('_');
  if (underscore == std::string::npos || underscore == 0) return std::nullopt;
  return key.substr(0, underscore);
}

}  // namespace

CorvathDataMgr& CorvathDataMgr::getInstance() {
  static platform::NeverDestroyed<CorvathDataMgr> instance;
  return *instance;
}

std::string CorvathDataMgr::classNameOf(const platform::Value& object) {
  if (object.isDictionary()) return "NSDictionary";
  if (object.isArray()) return "NSArray";
  if (object.isString()) return "NSString";
  if (object.isData()) return "NSData";
  if (object.isDate()) return "NSDate";
  // Whatever fits no kind above ends here, null included; addObjectInDataMgr() turns null away
  // beforehand.
  return "NSNumber";
}

std::optional<std::string> CorvathDataMgr::addObjectInDataMgr(const platform::Value& object) {
  if (object.isNull()) return std::nullopt;
  const std::string className = classNameOf(object);
  auto& held = dataDic_[className];
  // With NSData_0 to NSData_2 held and NSData_0 removed, the count is 2, NSData_2 is taken, and
  // the new key is NSData_3. A removed key can be handed out again: after NSData_1 of two goes,
  // the next value gets NSData_1.
  size_t number = held.size();
  std::string key = className + "_" + std::to_string(number);
  while (held.count(key)) key = className + "_" + std::to_string(++number);
  held.emplace(key, object);
  return key;
}

std::optional<platform::Value> CorvathDataMgr::objByKey(const std::string& key) const {
  const auto className = classPart(key);
  if (!className) return std::nullopt;
  // find() rather than [] keeps a lookup of an unknown class from adding an empty map.
  const auto held = dataDic_.find(*className);
  if (held == dataDic_.end()) return std::nullopt;
  const auto found = held->second.find(key);
  if (found == held->second.end()) return std::nullopt;
  return found->second;
}

bool CorvathDataMgr::removeKeyFromDataMgr(const std::string& key) {
  const auto className = classPart(key);
  if (!className) return false;
  const auto held = dataDic_.find(*className);
  if (held != dataDic_.end()) held->second.erase(key);
  return true;
}

uint64_t CorvathDataMgr::objSize(const std::string& key) const {
  const auto object = objByKey(key);
  if (!object) return 0;
  auto archive = platform::archivedDataWithRootObject(*object);
  // A failed archiving also answers 0, the same as an unknown key.
  return archive.ok() ? archive.value().size() : 0;
}

std::optional<std::string> CorvathDataMgr::addObjectInPastboard(const std::string& key) const {
  const auto object = objByKey(key);
  if (!object) return std::nullopt;
  auto archive = platform::archivedDataWithRootObject(*object);
  if (!archive.ok()) return std::nullopt;
  // Prefix and key join without a separator, as in "com.corvath.kxapi.dataNSData_0".
  std::string type = std::string(kPasteboardTypePrefix) + key;
  if (!platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(*archive, type).ok()) return std::nullopt;
  return type;
}
