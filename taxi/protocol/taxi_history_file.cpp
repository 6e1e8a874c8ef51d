/*
 * Loads and saves the local order history, leaving the byte format to TaxiProtocolEngine and the
 * disk work to the platform file functions. A failed read becomes an empty list, while a save
 * reports its outcome as a Status.
 */
#include "taxi/protocol/taxi_history_file.hpp"

#include "core/gv_file_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"

std::filesystem::path taxiHistoryFilePath() {
  return std::filesystem::path(GVFileManager::defaultManager()->userDirectory()) / kTaxiHistoryFileName;
}

GVTaxiHistoryItemList readTaxiHistoryFile(const std::filesystem::path& path) {
  const auto bytes = platform::readFile(path);
  if (!bytes.ok()) return {};
  return TaxiProtocolEngine::getTaxiHistoryFromData(bytes.value());
}

platform::Status writeTaxiHistoryFile(const std::filesystem::path& path, const GVTaxiHistoryItemList& items) {
  const auto bytes = TaxiProtocolEngine::writeTaxiHistoryToData(items);
  // An encoding that failed is empty; writing it would wipe a good history.
  if (!bytes || bytes->empty()) {
    return platform::Error{"TaxiHistory", 1, "the history cannot be encoded", {}};
  }
  // The folders must exist before the write, which may be the first one in this user directory.
  std::filesystem::create_directories(path.parent_path());
  return platform::writeFileAtomically(path, platform::ByteView(*bytes));
}
