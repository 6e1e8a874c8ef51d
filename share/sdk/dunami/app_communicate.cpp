/*
 * Moves one SDK message at a time between apps through a pasteboard and picks the route by system
 * version. Sending runs from setAppCommunicateData through a property-list writer to
 * writeDictionary; receiving runs from appCommunicateDataForAppID through takeDictionary and
 * entryFor to a new AppCommunicateData. The class keeps no state of its own: everything lies on
 * the pasteboards, and reading changes them, so a caller must keep what a read returns.
 */
#include "share/sdk/dunami/app_communicate.hpp"

#include "platform/ui/pasteboard.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"

namespace {

// Takes the data item of the pasteboard: a readable property list is taken away (for every app at
// once) and given back when it is a dictionary; bytes that are no property list stay in place.
std::optional<platform::Value> takeDictionary(const std::shared_ptr<platform::Pasteboard>& pasteboard) {
  if (!pasteboard) return std::nullopt;
  auto data = pasteboard->dataForPasteboardType(kPeloryPasteboardItemType);
  if (!data) return std::nullopt;
  if (data->size() > AppCommunicate::kMaxPayloadBytes) {
    // Too large to be a message of ours: dropped unread.
    (void)pasteboard->setDataForPasteboardType({}, kPeloryPasteboardItemType);
    return std::nullopt;
  }
  auto plist = PeloryApiUtil::propertyListFromData(*data);
  if (!plist) return std::nullopt;
  (void)pasteboard->setDataForPasteboardType({}, kPeloryPasteboardItemType);
  if (!plist->isDictionary()) return std::nullopt;
  return plist;
}

// Picks one app's message out of the dictionary. It is returned by value because the callers pass
// a temporary that is gone once they return.
std::optional<platform::Value> entryFor(const std::optional<platform::Value>& all, std::string_view appId) {
  if (appId.empty() || !all) return std::nullopt;
  const platform::Value& entry = (*all)[appId];
  if (entry.isNull()) return std::nullopt;
  return entry;
}

// Applies the same bound as takeDictionary, so nothing is written that the reading side would drop
// for its size. A missing pasteboard, a value that cannot be serialised and a failed write all
// give false.
bool writeDictionary(const std::shared_ptr<platform::Pasteboard>& pasteboard, const platform::Value& dictionary) {
  if (!pasteboard) return false;
  auto data = PeloryApiUtil::dataFromPropertyList(dictionary);
  if (!data || data->size() > AppCommunicate::kMaxPayloadBytes) return false;
  return pasteboard->setDataForPasteboardType(*data, kPeloryPasteboardItemType).ok();
}

}  // namespace

std::shared_ptr<platform::Pasteboard> AppCommunicate::getDataPasteboard() {
  return platform::Pasteboard::pasteboardWithName(getDataPasteboardName(), true);
}

std::shared_ptr<platform::Pasteboard> AppCommunicate::getFilePasteboard() {
  return platform::Pasteboard::pasteboardWithName(getFilePasteboardName(), true);
}

std::shared_ptr<platform::Pasteboard> AppCommunicate::getDataPasteboardForiOS7Plus() {
  return platform::Pasteboard::generalPasteboard();
}

std::optional<platform::Value> AppCommunicate::propertyListForAllApp() { return takeDictionary(getDataPasteboard()); }

std::optional<platform::Value> AppCommunicate::propertyListForAllAppForiOS7Plus() {
  return takeDictionary(getDataPasteboardForiOS7Plus());
}

// The empty id is refused before the read, since the read alone would already take the waiting
// messages away.
std::optional<platform::Value> AppCommunicate::propertyListForAppID(std::string_view appId) {
  if (appId.empty()) return std::nullopt;
  return entryFor(propertyListForAllApp(), appId);
}

std::optional<platform::Value> AppCommunicate::propertyListForAppIDForiOS7Plus(std::string_view appId) {
  if (appId.empty()) return std::nullopt;
  return entryFor(propertyListForAllAppForiOS7Plus(), appId);
}

bool AppCommunicate::setPropertyList(const platform::Value& message, std::string_view appId) {
  if (appId.empty()) return false;
  // Read, change, write back: with {a: m1} waiting, a message m2 for b leaves {a: m1, b: m2},
  // while a second message for a replaces m1. When nothing usable waits, the merge starts from an
  // empty dictionary.
  platform::Value all = propertyListForAllApp().value_or(platform::Value::dictionary());
  all.set(std::string(appId), message);
  return writeDictionary(getDataPasteboard(), all);
}

bool AppCommunicate::setPropertyListForiOS7Plus(const platform::Value& message, std::string_view appId) {
  if (appId.empty()) return false;
  // No merge here: the item is replaced by a dictionary holding this one message.
  return writeDictionary(getDataPasteboardForiOS7Plus(), platform::Value::dictionary({{std::string(appId), message}}));
}

bool AppCommunicate::setFileData(const std::optional<platform::Data>& data, std::string_view appId) {
  if (appId.empty()) return false;
  auto pasteboard = getFilePasteboard();
  if (!pasteboard) return false;
  // Absent data is written as empty bytes, so data left by an earlier message cannot be paired
  // with this one. The item is not keyed by app; the id is just checked for being non-empty.
  return pasteboard->setDataForPasteboardType(data ? platform::ByteView(*data) : platform::ByteView(), kPeloryPasteboardItemType).ok();
}

// The id is not used, as the file pasteboard holds a single item for all apps. The item is cleared
// before the size check, so an oversized one is removed as well; it comes back as empty data, just
// like a missing one.
platform::Data AppCommunicate::fileDataForAppID(std::string_view) {
  auto pasteboard = getFilePasteboard();
  if (!pasteboard) return {};
  auto data = pasteboard->dataForPasteboardType(kPeloryPasteboardItemType);
  (void)pasteboard->setDataForPasteboardType({}, kPeloryPasteboardItemType);
  if (!data || data->size() > kMaxPayloadBytes) return {};
  return std::move(*data);
}

bool AppCommunicate::setAppCommunicateData(const AppCommunicateData* data, std::string_view appId) {
  if (!data || appId.empty()) return false;
  if (PeloryApiUtil::isiOS7plus()) return setAppCommunicateDataForiOS7Plus(data, appId);
  // The message goes first, so a refused one leaves the file pasteboard untouched.
  if (!setPropertyList(data->propertList(), appId)) return false;
  setFileData(data->fileData, appId);
  return true;
}

bool AppCommunicate::setAppCommunicateDataForiOS7Plus(const AppCommunicateData* data, std::string_view appId) {
  if (!data || appId.empty()) return false;
  // The file pasteboard is not needed on this route: AppCommunicateData has already put the media
  // data into the message's dictionary.
  return setPropertyListForiOS7Plus(data->propertList(), appId);
}

std::unique_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppID(std::string_view appId) {
  if (appId.empty()) return nullptr;
  if (PeloryApiUtil::isiOS7plus()) return appCommunicateDataForAppIDForiOS7Plus(appId);
  auto entry = propertyListForAppID(appId);
  // Without a message for this app the file item stays where it is.
  if (!entry) return nullptr;
  auto message = std::make_unique<AppCommunicateData>(*entry);
  platform::Data file = fileDataForAppID(appId);
  // Empty bytes mean that no file came along, so fileData stays unset instead of holding an empty
  // value.
  if (!file.empty()) message->fileData = std::move(file);
  return message;
}

std::unique_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppIDForiOS7Plus(std::string_view appId) {
  // An empty id is caught by the call below, which returns nothing for it.
  auto entry = propertyListForAppIDForiOS7Plus(appId);
  if (!entry) return nullptr;
  auto message = std::make_unique<AppCommunicateData>(*entry);
  // Copied into the member so that the media readers find the data in the same place on either
  // route. A "fileData" entry of another type is ignored.
  if ((*entry)["fileData"].isData()) message->fileData = (*entry)["fileData"].asData();
  return message;
}
