#pragma once
// The SDK's named pasteboards: one object per name (KXPasteboardMgr), holding one item whose type
// is the pasteboard's name and whose data is a keyed archive. An object pasteboard holds one
// archived object; an array pasteboard the archive of a KXDataArray (the archives of its elements,
// or a null marker). Items that are no valid archive read as absent. Main thread.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"

using KXClassSet = std::set<std::string, std::less<>>;

class KXPasteboard {
 public:
  explicit KXPasteboard(std::string name) : name_(std::move(name)) {}
  virtual ~KXPasteboard() = default;
  const std::string& name() const { return name_; }
  // Removes the item from the named pasteboard, then the item of the same type from the general one.
  void clear();

 protected:
  std::optional<platform::Value> readItem(bool general, const KXClassSet& classes) const;
  bool writeItem(bool general, const std::optional<platform::Value>& root);

 private:
  std::string name_;
};

class KXObjectPasteboard : public KXPasteboard {
 public:
  using KXPasteboard::KXPasteboard;
  // Nothing removes the item. False when the pasteboard cannot be written.
  bool setObject(const std::optional<platform::Value>& object) { return writeItem(false, object); }
  bool setObjectByGeneralPastboard(const std::optional<platform::Value>& object) { return writeItem(true, object); }
  std::optional<platform::Value> object(const KXClassSet& classes) const { return readItem(false, classes); }
  std::optional<platform::Value> objectFromGeneralPastboard(const KXClassSet& classes) const {
    return readItem(true, classes);
  }
};

// Elements are archived objects (values); a null value is the null marker.
class KXArrayPasteboard : public KXPasteboard {
 public:
  using KXPasteboard::KXPasteboard;
  bool addObject(const platform::Value& object);
  bool removeObjectAtIndex(size_t index);
  void replaceObjectAtIndex(size_t index, const platform::Value& object);
  // Null entries stand for elements that cannot be read; nothing when the pasteboard holds no item.
  std::optional<std::vector<platform::Value>> objectArray(const KXClassSet& classes) const;
  bool removeAll();

 private:
  std::optional<std::vector<std::optional<platform::Value>>> readArray() const;  // raw element archives
};

class KXPasteboardMgr {
 public:
  static KXPasteboardMgr& instance();
  // Null for an empty name, or when the name was handed out as the other kind.
  std::shared_ptr<KXObjectPasteboard> getObjectPasteboardByName(const std::string& name);
  std::shared_ptr<KXArrayPasteboard> getArrayPasteboardByName(const std::string& name);

 private:
  std::vector<std::shared_ptr<KXPasteboard>> boards_;
};

// The registration record of one application on the registration pasteboard.
struct KXPluginMetadata {
  int32_t ApiVersion = 1;
  std::string scheme;
  std::string displayName;
  std::string bundleIdentifier;
  std::string version;
  std::vector<std::pair<std::string, platform::Data>> iconFiles;  // at most two

  platform::Value archived() const;
  // Only "ApiVersion" is read when it is 0 or less.
  static KXPluginMetadata fromArchived(const platform::Value& value);
  std::string description() const;
};
