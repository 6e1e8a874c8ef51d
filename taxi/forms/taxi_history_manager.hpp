#pragma once
// TaxiHistoryManager: the local copy of the user's finished taxi orders, at most 20, index 0 the
// first record the server or the file delivered. It lives in "taxihistory.dat" of the user
// directory (taxi/protocol/taxi_history_file.hpp), is read once on creation and rewritten whole,
// atomically, after every change but filtering. A file that cannot be decoded is moved aside
// ("taxihistory.dat.damaged") and the orders read before the damage stay; a missing file is an empty history.
//
// Main thread only.
#include <cstddef>
#include <filesystem>

#include "taxi/protocol/taxi_result.hpp"

class TaxiHistoryManager {
 public:
  static constexpr size_t kMaximumRecords = 20;
  static constexpr std::string_view kDamagedSuffix = ".damaged";

  // The shared manager over the user directory of GVFileManager.
  static TaxiHistoryManager& defaultManager();
  // A manager over another file (tests); loads on creation.
  explicit TaxiHistoryManager(std::filesystem::path file);

  const std::filesystem::path& getLocalFileName() const { return file_; }
  void load();
  // False when the file could not be written (the old one stays).
  bool save();
  void clear();
  // At 20 or more records the last one goes first.
  void addRecord(std::shared_ptr<GVTaxiHistoryItem> item);
  // Appends them all, then keeps the first 20.
  void addRecords(const GVTaxiHistoryItemList& items);
  bool isEmpty() const { return taxiHistoryArray_.empty(); }
  // Negative or too large: nothing.
  void removeRecordAtIndex(long index);
  // Keeps the records with a driver's phone number; does not save.
  void validRecordFilter();

  const GVTaxiHistoryItemList& taxiHistoryArray() const { return taxiHistoryArray_; }

 private:
  std::filesystem::path file_;
  GVTaxiHistoryItemList taxiHistoryArray_;
};
