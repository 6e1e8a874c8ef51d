/*
 * Holds the finished orders in one array and mirrors it to a file. Creation loads the file, and
 * the methods that add, remove or clear change the array first and then write all of it out.
 * Loading ends in addRecords too, so the limit of 20 also holds for what a file brings, and a file
 * that could be read is written back at once. A failed write is logged and leaves the array as
 * changed.
 */
#include "taxi/forms/taxi_history_manager.hpp"

#include <algorithm>

#include "core/serialization/rul.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "taxi/protocol/taxi_history_file.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/protocol/taxi_records.hpp"

namespace {

constexpr const char* kLogTag = "TaxiHistory";

// The codec reads as far as it can; here a damaged file must be told from a good one.
bool decodes(const platform::Data& bytes) {
  // The decoded record is thrown away; all that counts is whether the strict policy raises. The
  // items themselves come from getTaxiHistoryFromData.
  taxi::GetHistoryInfoResponse record;
  try {
    rul::bytesToStruct(record, std::span(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       rul::VsxErrorPolicy::Raise);
  } catch (const rul::VsxException&) {
    return false;
  }
  return true;
}

void setAside(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += TaxiHistoryManager::kDamagedSuffix;
  const auto moved = platform::moveFileDurably(path, aside);
  platform::log(platform::LogLevel::Warning, kLogTag,
                moved.ok() ? "the order history cannot be read; it was moved aside to " + aside.filename().string()
                           : "the order history cannot be read and could not be moved aside: " +
                                 moved.error().description);
}

}  // namespace

TaxiHistoryManager& TaxiHistoryManager::defaultManager() {
  static platform::NeverDestroyed<TaxiHistoryManager> instance(taxiHistoryFilePath());
  return *instance;
}

TaxiHistoryManager::TaxiHistoryManager(std::filesystem::path file) : file_(std::move(file)) { load(); }

void TaxiHistoryManager::load() {
  if (!platform::fileExists(file_)) return;
  const auto bytes = platform::readFile(file_);
  if (!bytes.ok()) {
    setAside(file_);
    return;
  }
  const GVTaxiHistoryItemList items = TaxiProtocolEngine::getTaxiHistoryFromData(bytes.value());
  // A damaged file is kept aside as it was; the orders read before the damage stay in the history.
  if (!decodes(bytes.value())) setAside(file_);
  // The save in this call writes to file_, so a damaged file has to be moved away before it.
  addRecords(items);
}

bool TaxiHistoryManager::save() {
  const auto written = writeTaxiHistoryFile(file_, taxiHistoryArray_);
  if (!written.ok()) {
    platform::log(platform::LogLevel::Warning, kLogTag, "the order history was not saved: " + written.error().description);
  }
  return written.ok();
}

void TaxiHistoryManager::clear() {
  taxiHistoryArray_.clear();
  save();
}

void TaxiHistoryManager::addRecord(std::shared_ptr<GVTaxiHistoryItem> item) {
  // A full list gives up the entry appended last, not the first one: with 20 records, index 19 is
  // dropped and the new item takes its place.
  if (taxiHistoryArray_.size() >= kMaximumRecords) taxiHistoryArray_.pop_back();
  taxiHistoryArray_.push_back(std::move(item));
  save();
}

void TaxiHistoryManager::addRecords(const GVTaxiHistoryItemList& items) {
  taxiHistoryArray_.insert(taxiHistoryArray_.end(), items.begin(), items.end());
  // With 15 records held and 10 added the list grows to 25, and the last five of the new ones are
  // cut.
  if (taxiHistoryArray_.size() > kMaximumRecords) taxiHistoryArray_.resize(kMaximumRecords);
  save();
}

void TaxiHistoryManager::removeRecordAtIndex(long index) {
  if (index < 0 || static_cast<size_t>(index) >= taxiHistoryArray_.size()) return;
  taxiHistoryArray_.erase(taxiHistoryArray_.begin() + index);
  save();
}

void TaxiHistoryManager::validRecordFilter() {
  std::erase_if(taxiHistoryArray_, [](const auto& item) { return !item || item->strPhoneNum.empty(); });
}
