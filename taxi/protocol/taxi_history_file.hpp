#pragma once
// "taxihistory.dat" in the user directory: the local copy of the order history, read whole and
// rewritten whole. The bytes are one history reply record (taxi_protocol_engine.hpp has the codec);
// writing replaces the file atomically, so a kill or a full disk leaves the old file or the new
// one. Any thread, one writer at a time.
#include <filesystem>

#include "platform/foundation/error.hpp"
#include "taxi/protocol/taxi_result.hpp"

inline constexpr std::string_view kTaxiHistoryFileName = "taxihistory.dat";

// The file in the user directory of GVFileManager.
std::filesystem::path taxiHistoryFilePath();
// The items of the file; empty when it is missing or unreadable. Entries without a phone
// number are dropped.
GVTaxiHistoryItemList readTaxiHistoryFile(const std::filesystem::path& path);
platform::Status writeTaxiHistoryFile(const std::filesystem::path& path, const GVTaxiHistoryItemList& items);
