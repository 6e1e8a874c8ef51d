#pragma once
// Keeps archivable values (the image data of a share) under generated keys for the script:
// "<class>_<n>", the class being the value's kind as the script knows it (NSDictionary, NSArray,
// NSString, NSData, NSNumber). A key is never handed out twice while its object is held: the
// number is the count of keys held for the class, moved past any key still in use.
// Main thread only (the bridge and the script's calls).
//
// A kept object copied to the pasteboard is readable by the user's other processes (the maker's
// apps read a share's images there); it stays until replaced.
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/value.hpp"

class CorvathDataMgr {
 public:
  static constexpr std::string_view kPasteboardTypePrefix = "com.corvath.kxapi.data";

  static CorvathDataMgr& getInstance();

  // The new key, or nothing for a value that is not archivable (null).
  std::optional<std::string> addObjectInDataMgr(const platform::Value& object);
  std::optional<platform::Value> objByKey(const std::string& key) const;
  // True when the key has a class part, after removing its entry (held or not).
  bool removeKeyFromDataMgr(const std::string& key);
  bool removeObjectFromDataMgr(const std::string& key) { return true; }
  bool removeAllObject() { return true; }
  // The byte length of the object's keyed archive; 0 without an object.
  uint64_t objSize(const std::string& key) const;
  // Puts the object's keyed archive on the general pasteboard under "com.corvath.kxapi.data" +
  // the key and answers that type; nothing without an object (or when the pasteboard refuses it).
  std::optional<std::string> addObjectInPastboard(const std::string& key) const;

  static std::string classNameOf(const platform::Value& object);

 private:
  std::map<std::string, std::map<std::string, platform::Value>> dataDic_;
};
