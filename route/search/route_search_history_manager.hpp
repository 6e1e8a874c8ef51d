#pragma once
// RouteSearchHistoryManager: the one owner of the route history (places used as route ends) and
// the taxi address history (ends of taxi orders), and of their files in the user directory,
// "routesearchistory.dat" and "taxiistory.dat". Both files are {"routesearchistory": [records]}
// in UTF-8 JSON; an empty list is written as a zero-byte file.
//
// Adding a place touches its record (score 10000, new position and address, the old uid kept) or
// appends a new one, dropping the last record when the list already holds 100 or more; every save
// lowers all scores of that list by one and sorts it, highest first, so the place used last comes
// first and the others follow in the order of their last use. Route records without a position
// (x or y 0, the "我的位置" placeholder) stay in memory but are not written.
//
// Files are replaced atomically: a kill or a full disk leaves the old file or the new one. A file
// that cannot be read as a history (not JSON, no record array) is moved aside to NAME.damaged at
// load, so the next save does not overwrite what may still be recovered; the list starts empty.
// A failed write is logged and changes nothing in memory.
//
// Main thread only; the shared instance is made on first use, thread-safely.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "route/search/route_search_keyword.hpp"

class RouteSearchHistoryManager {
 public:
  static constexpr size_t kMaxRecords = 100;
  static constexpr size_t kNotFound = 0x7fffffff;
  static constexpr std::string_view kRouteHistoryFileName = "routesearchistory.dat";
  static constexpr std::string_view kTaxiHistoryFileName = "taxiistory.dat";
  static constexpr std::string_view kListKey = "routesearchistory";
  static constexpr std::string_view kDamagedSuffix = ".damaged";

  using List = std::vector<std::shared_ptr<RouteSearchKeyword>>;

  // The shared manager over the user directory of GVFileManager; loads on creation.
  static RouteSearchHistoryManager& defaultManager();
  // A manager over another folder (tests); loads on creation.
  explicit RouteSearchHistoryManager(std::filesystem::path directory);

  void load();
  std::filesystem::path getLocalFileName() const { return directory_ / kRouteHistoryFileName; }
  std::filesystem::path taxiFullFileName() const { return directory_ / kTaxiHistoryFileName; }

  // Reads a history file; missing, empty or damaged gives an empty list (a damaged one is moved aside).
  static List arrayFromFile(const std::filesystem::path& path);
  // withoutUnplaced: leave records with x or y 0 out of the file (the route history).
  static void saveToFile(List& list, const std::filesystem::path& path, bool withoutUnplaced);
  void save();

  void addRecord(const GVPointInfo& point);
  void addTaxiRecord(const GVPointInfo& point);
  static size_t indexOfKeywork(std::string_view name, const List& list);
  void removeRecordAtIndex(size_t index);
  void removeTaxiRecordAtIndex(size_t index);
  void clear();
  bool isEmpty() const { return routeHistoryArray_.empty(); }

  const List& routeHistoryArray() const { return routeHistoryArray_; }
  const List& taxiHistoryArray() const { return taxiHistoryArray_; }
  bool isUseTaxiHistory() const { return isUseTaxiHistory_; }
  void setIsUseTaxiHistory(bool use) { isUseTaxiHistory_ = use; }

 private:
  // True when a new record was appended (the caller saves that list only), false when touched.
  static bool addTo(List& list, const GVPointInfo& point);
  void saveRoute() { saveToFile(routeHistoryArray_, getLocalFileName(), true); }
  void saveTaxi() { saveToFile(taxiHistoryArray_, taxiFullFileName(), false); }

  std::filesystem::path directory_;
  List routeHistoryArray_;
  List taxiHistoryArray_;
  bool isUseTaxiHistory_ = false;
};
