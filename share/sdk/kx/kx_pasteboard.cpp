/*
 * Keeps archived values on system pasteboards, with readItem and writeItem doing the transfer for
 * both the object and the array kind. Arrays are archived twice: each element becomes bytes of its
 * own, and the list of those bytes is archived again as one item. A change to an array therefore
 * reads the whole list, edits it in memory and writes it all back. The classes of the elements
 * matter only in objectArray, which decodes them; the other array methods move the bytes
 * untouched.
 */
#include "share/sdk/kx/kx_pasteboard.hpp"

#include "platform/foundation/keyed_archive.hpp"
#include "platform/ui/pasteboard.hpp"

namespace {

using platform::Value;

std::shared_ptr<platform::Pasteboard> board(const std::string& name, bool general) {
  return general ? platform::Pasteboard::generalPasteboard() : platform::Pasteboard::pasteboardWithName(name, true);
}

// Only the outer list is decoded with this set; the elements stay plain data at that stage, so
// their classes need not be named here.
const KXClassSet& dataArrayClasses() {
  static const KXClassSet classes = {"KXDataArray"};
  return classes;
}

}  // namespace

// The two removals are independent: a pasteboard that cannot be had, or a removal that fails, does
// not stop the other.
void KXPasteboard::clear() {
  if (auto named = board(name_, false)) (void)named->removeDataForPasteboardType(name_);
  if (auto general = board(name_, true)) (void)general->removeDataForPasteboardType(name_);
}

// A missing pasteboard, a missing item and an archive that does not decode with the given classes
// all give the same empty answer, so callers cannot tell them apart.
std::optional<Value> KXPasteboard::readItem(bool general, const KXClassSet& classes) const {
  auto pasteboard = board(name_, general);
  if (!pasteboard) return std::nullopt;
  auto data = pasteboard->dataForPasteboardType(name_);
  if (!data) return std::nullopt;
  auto decoded = platform::unarchiveObjectWithData(*data, classes);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

bool KXPasteboard::writeItem(bool general, const std::optional<Value>& root) {
  auto pasteboard = board(name_, general);
  if (!pasteboard) return false;
  if (!root) return pasteboard->removeDataForPasteboardType(name_).ok();
  // Archiving comes before the write, so a value that cannot be archived leaves the stored item as
  // it was.
  auto archive = platform::archivedDataWithRootObject(*root);
  if (!archive) return false;
  return pasteboard->setDataForPasteboardType(*archive, name_).ok();
}

std::optional<std::vector<std::optional<Value>>> KXArrayPasteboard::readArray() const {
  auto item = readItem(false, dataArrayClasses());
  if (!item || (*item)["$class"].asStringView() != "KXDataArray") return std::nullopt;
  std::vector<std::optional<Value>> entries;
  for (const Value& entry : (*item)["array"].asArray()) {
    if (entry.isData()) entries.push_back(entry);
    else entries.push_back(std::nullopt);
  }
  return entries;
}

namespace {

// The write step comes in as a function because writeItem is protected: the member functions wrap
// it in a lambda, which a free function could not do by itself.
bool writeArray(KXArrayPasteboard& pasteboard, const std::vector<std::optional<Value>>& entries,
                const std::function<bool(const std::optional<Value>&)>& write) {
  Value array = Value::array();
  for (const auto& entry : entries) array.push(entry ? *entry : Value());
  (void)pasteboard;
  return write(platform::archivedObject("KXDataArray", {{"array", std::move(array)}}));
}

// Yields nothing when the object cannot be archived; the callers store that as a null marker, so
// the element still takes up a position.
std::optional<Value> elementArchive(const Value& object) {
  auto archive = platform::archivedDataWithRootObject(object);
  if (!archive) return std::nullopt;
  return Value(std::move(*archive));
}

}  // namespace

bool KXArrayPasteboard::addObject(const Value& object) {
  if (object.isNull()) return false;
  // Without a readable list the add starts from an empty one, so the first element also creates
  // the item.
  auto entries = readArray().value_or(std::vector<std::optional<Value>>{});
  entries.push_back(elementArchive(object));
  return writeArray(*this, entries, [this](const std::optional<Value>& v) { return writeItem(false, v); });
}

bool KXArrayPasteboard::removeObjectAtIndex(size_t index) {
  auto entries = readArray();
  // The index is checked against the list just read, before erase, which must not be given a
  // position past the end.
  if (!entries || index >= entries->size()) return false;
  entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(index));
  return writeArray(*this, *entries, [this](const std::optional<Value>& v) { return writeItem(false, v); });
}

void KXArrayPasteboard::replaceObjectAtIndex(size_t index, const Value& object) {
  if (object.isNull()) return;
  auto entries = readArray();
  if (!entries || index >= entries->size()) return;
  (*entries)[index] = elementArchive(object);
  writeArray(*this, *entries, [this](const std::optional<Value>& v) { return writeItem(false, v); });
}

// Writes an empty list instead of removing the item, so objectArray then answers with an empty
// vector; after clear() it answers with nothing.
bool KXArrayPasteboard::removeAll() {
  return writeArray(*this, {}, [this](const std::optional<Value>& v) { return writeItem(false, v); });
}

std::optional<std::vector<Value>> KXArrayPasteboard::objectArray(const KXClassSet& classes) const {
  auto entries = readArray();
  if (!entries) return std::nullopt;
  std::vector<Value> objects;
  for (const auto& entry : *entries) {
    if (!entry) {
      // A marker becomes a null value, as does an element that fails to decode below, so the
      // result has one value per stored entry in the same order.
      objects.emplace_back();
      continue;
    }
    auto decoded = platform::unarchiveObjectWithData(entry->asData(), classes);
    objects.push_back(decoded ? std::move(*decoded) : Value());
  }
  return objects;
}

KXPasteboardMgr& KXPasteboardMgr::instance() {
  // Created on first use and never deleted, so the pasteboards it holds stay usable while other
  // static objects are destroyed at exit.
  static KXPasteboardMgr* manager = new KXPasteboardMgr();
  return *manager;
}

namespace {

template <class Board>
std::shared_ptr<Board> boardNamed(std::vector<std::shared_ptr<KXPasteboard>>& boards, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const auto& existing : boards) {
    // The name alone decides the match. If the board found is of the other kind the cast gives
    // null, and no second board is made under that name.
    if (existing->name() == name) return std::dynamic_pointer_cast<Board>(existing);
  }
  auto created = std::make_shared<Board>(name);
  boards.push_back(created);
  return created;
}

}  // namespace

std::shared_ptr<KXObjectPasteboard> KXPasteboardMgr::getObjectPasteboardByName(const std::string& name) {
  return boardNamed<KXObjectPasteboard>(boards_, name);
}

std::shared_ptr<KXArrayPasteboard> KXPasteboardMgr::getArrayPasteboardByName(const std::string& name) {
  return boardNamed<KXArrayPasteboard>(boards_, name);
}

Value KXPluginMetadata::archived() const {
  // Icons are stored as a dictionary from name to bytes, which fromArchived turns back into a list
  // of pairs.
  Value icons = Value::dictionary();
  for (const auto& [iconName, bytes] : iconFiles) icons.set(iconName, bytes);
  return platform::archivedObject("KXPluginMetadata", {{"ApiVersion", ApiVersion},
                                                       {"scheme", scheme},
                                                       {"displayName", displayName},
                                                       {"bundleIdentifier", bundleIdentifier},
                                                       {"version", version},
                                                       {"iconFiles", std::move(icons)}});
}

KXPluginMetadata KXPluginMetadata::fromArchived(const Value& value) {
  KXPluginMetadata record;
  record.ApiVersion = static_cast<int32_t>(value["ApiVersion"].asInt(0));
  // Stops early with the other fields at their defaults, so a caller can recognise an unusable
  // record by its ApiVersion; 0 is also the fallback handed to asInt above.
  if (record.ApiVersion <= 0) return record;
  record.scheme = value["scheme"].asString();
  record.displayName = value["displayName"].asString();
  record.bundleIdentifier = value["bundleIdentifier"].asString();
  record.version = value["version"].asString();
  for (const auto& entry : value["iconFiles"].asDictionary()) {
    // An icon entry that holds no data is left out, and the rest of the record is still read.
    if (entry.second.isData()) record.iconFiles.emplace_back(entry.first, entry.second.asData());
  }
  return record;
}

std::string KXPluginMetadata::description() const {
  std::string text = "ApiVersion: " + std::to_string(ApiVersion) + "\nscheme: " + scheme +
                     "\ndisplayName: " + displayName + "\nbundleIdentifier: " + bundleIdentifier +
                     "\nversion: " + version + "\niconFiles:\n{\n";
  for (const auto& [iconName, bytes] : iconFiles) {
    // Gives the size of each icon in place of its bytes, which keeps the text readable.
    text += "iconname: " + iconName + "\niconsize: " + std::to_string(bytes.size()) + "\n";
  }
  return text + "}";
}
