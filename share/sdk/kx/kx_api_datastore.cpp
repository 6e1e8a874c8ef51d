/*
 * Moves the SDK's records between C++ structures and named pasteboards. Plug-in records and ad
 * items live on list boards, the message and the large data on boards that hold a single object.
 * Each call fetches its board by name and keeps no copy of the contents, so a reader sees what is
 * on the board at that moment. Writers report failure as -1, readers as an absent, null or empty
 * result.
 */
#include "share/sdk/kx/kx_api_datastore.hpp"

#include "platform/foundation/keyed_archive.hpp"
#include "platform/ui/pasteboard.hpp"
#include "share/sdk/kx/kx_api_coding.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"

namespace {
const KXClassSet kPlainClasses = {};
const KXClassSet kMetadataClasses = {"KXPluginMetadata"};
// "NSURL" is listed because an ad item's target is stored as an archived URL.
const KXClassSet kAdItemClasses = {"KXApiAdItem", "NSURL"};
}  // namespace

KXApiDatastore& KXApiDatastore::instance() {
  // Allocated once and not deleted, so the reference stays valid even while static objects are
  // destroyed at exit.
  static KXApiDatastore* store = new KXApiDatastore();
  return *store;
}

int KXApiDatastore::registerWithMetadata(const KXPluginMetadata& metadata) {
  auto board = KXPasteboardMgr::instance().getArrayPasteboardByName(kKXRegisterAppPluginPasteboard);
  if (!board) return -1;
  // The position in this list is used as the position on the board. registeredPlugins must
  // therefore give one record for each entry, in board order; leaving out entries there would make
  // the replacement below hit the wrong record.
  const auto records = registeredPlugins();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].bundleIdentifier == metadata.bundleIdentifier) {
      board->replaceObjectAtIndex(i, metadata.archived());
      return 0;
    }
  }
  return board->addObject(metadata.archived()) ? 0 : -1;
}

std::vector<KXPluginMetadata> KXApiDatastore::registeredPlugins() const {
  std::vector<KXPluginMetadata> records;
  auto board = KXPasteboardMgr::instance().getArrayPasteboardByName(kKXRegisterAppPluginPasteboard);
  if (!board) return records;
  for (const auto& entry : board->objectArray(kMetadataClasses).value_or(std::vector<platform::Value>{})) {
    records.push_back(KXPluginMetadata::fromArchived(entry));
  }
  return records;
}

// Replaces the whole list: the board is emptied first, so no value and an empty list both leave it
// without items. If adding fails part way, the items before that one are already on the board.
int KXApiDatastore::setAdItemArray(const std::optional<std::vector<KXApiAdItem>>& items) {
  auto board = KXPasteboardMgr::instance().getArrayPasteboardByName(kKXAdItemsPasteboard);
  if (!board) return -1;
  if (!board->removeAll()) return -1;
  for (const auto& item : items.value_or(std::vector<KXApiAdItem>{})) {
    if (!board->addObject(archivedKXApiAdItem(item))) return -1;
  }
  return 0;
}

std::optional<std::vector<KXApiAdItem>> KXApiDatastore::getAdItemArray() const {
  auto board = KXPasteboardMgr::instance().getArrayPasteboardByName(kKXAdItemsPasteboard);
  if (!board) return std::nullopt;
  auto entries = board->objectArray(kAdItemClasses);
  if (!entries) return std::nullopt;
  std::vector<KXApiAdItem> items;
  // An entry of another version is not dropped but becomes an empty item, so the count matches the
  // board.
  for (const auto& entry : *entries) items.push_back(kxApiAdItemFromArchived(entry));
  return items;
}

int KXApiDatastore::setApiMessage(const KXApiMessage* message) {
  auto board = KXPasteboardMgr::instance().getObjectPasteboardByName(kKXApiMessagePasteboard);
  if (!board) return -1;
  if (!message) return board->setObject(std::nullopt) ? 0 : -1;
  // The message's archive is kept as the item, so that the messenger reads it as it was written.
  auto archive = archiveKXApiMessage(*message);
  if (!archive) return -1;
  // setObject takes a value rather than archive bytes, so the archive is opened again to its root.
  // The share object inside stays as bytes, which is what getApiMessage expects when it reads the
  // item back.
  auto decoded = platform::unarchiveObjectWithData(*archive, {"KXApiMessage"});
  if (!decoded) return -1;
  return board->setObject(*decoded) ? 0 : -1;
}

std::shared_ptr<KXApiMessage> KXApiDatastore::getApiMessage() const {
  auto pasteboard = platform::Pasteboard::pasteboardWithName(kKXApiMessagePasteboard, false);
  if (!pasteboard) return nullptr;
  auto data = pasteboard->dataForPasteboardType(kKXApiMessagePasteboard);
  if (!data) return nullptr;
  auto message = unarchiveKXApiMessage(*data);
  return message ? *message : nullptr;
}

void KXApiDatastore::clearApiMessage() {
  if (auto board = KXPasteboardMgr::instance().getObjectPasteboardByName(kKXApiMessagePasteboard)) board->clear();
}

int KXApiDatastore::setApiLargeData(const std::optional<platform::Value>& dictionary) {
  auto board = KXPasteboardMgr::instance().getObjectPasteboardByName(kKXApiLargeDataPasteboard);
  if (!board) return -1;
  if (!dictionary) return board->setObject(std::nullopt) ? 0 : -1;
  // Asked anew on each write. The two read functions do not make this choice, so their caller has
  // to pick the one that matches.
  const bool general = isKXSupportApiGeneralPastboard();
  const bool written = general ? board->setObjectByGeneralPastboard(dictionary) : board->setObject(dictionary);
  return written ? 0 : -1;
}

std::optional<platform::Value> KXApiDatastore::getApiLargeData() const {
  auto board = KXPasteboardMgr::instance().getObjectPasteboardByName(kKXApiLargeDataPasteboard);
  if (!board) return std::nullopt;
  return board->object(kPlainClasses);
}

std::optional<platform::Value> KXApiDatastore::getApiLargeDataByGeneralPastboard() const {
  auto board = KXPasteboardMgr::instance().getObjectPasteboardByName(kKXApiLargeDataPasteboard);
  if (!board) return std::nullopt;
  return board->objectFromGeneralPastboard(kPlainClasses);
}

void KXApiDatastore::clearApiLargeData() {
  if (auto board = KXPasteboardMgr::instance().getObjectPasteboardByName(kKXApiLargeDataPasteboard)) board->clear();
}

bool KXApiDatastore::isKXSupportApiGeneralPastboard() const {
  return KXOpenApiUtility::canOpenURL(std::string("mkxopensdkapiV2://"));
}
