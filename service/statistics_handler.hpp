#pragma once
// The statistics server: usage statistics uploads (protocol 9, "CMD_USER_ACTION"), the
// configuration channel (protocol 8, "CMD_ConfCheck": the launch's check and the managers'
// wrapped requests, the update check among them) and the splash pictures it announces.
//
// What it announces comes from "stats/versions.json" in the data folder (or the file that
// setVersionsFile names), read afresh for every request so that a test can announce new data
// while the service runs:
//   {"counting": 1,                                        the counting switch of upload replies
//    "configurations": {"<name>": {"version": N,            the server's version
//                                  "data": "text" or {…},  the data (an object is sent as JSON)
//                                  "compressed": true,      zlib on the wire (tag 4 = 1)
//                                  "zlib": true}},          the data themselves a zlib stream
//    "splash": {"version": N, "pictures": [{"name": "spring", "start": yyyyMMddHH,
//                                           "end": yyyyMMddHH, "kind": "picture" | "text"}]}}
// "street_view" without data is the recommendations of the sample panoramas (GB 18030).
// "soft_ver" data go out in GB18030, everything else in UTF-8. Without a "city_data_ver" entry
// the offline packages' update information answers it. A configuration that is newer than the
// version held is answered with update 1, its version and, where asked, its data; one that is
// not, with update 0, version 0 and no data; an unknown name with result 1.
//
// Every accepted upload is appended to the statistics log as one JSON line a person can read
// (time, client, account, the decoded fields, the usage line inflated); `printStatisticsLog`
// turns that log into a field-by-field listing. Splash pictures ("splash/<name>.png") are drawn
// on request.
//
// Any thread: the log is appended under a mutex, everything else is read-only.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class OfflinePackageStore;
class PlaceCatalog;
struct PanoramaSites;

class StatisticsService {
 public:
  explicit StatisticsService(std::filesystem::path dataRoot);

  // Whether a posted body is a packet of the statistics server (protocol 8 or 9).
  static bool handles(const std::vector<uint8_t>& body);
  // The reply packet; 400 for a packet that does not decode or names another command.
  ServiceAnswer answer(const std::vector<uint8_t>& body, const std::string& clientAddress, int64_t unixSeconds,
                       const OfflinePackageStore* packages);
  // "splash/<name>.png".
  ServiceAnswer answerSplashPicture(const ServiceRequest& request);
  static bool handlesPath(const std::string& path) { return path.starts_with("splash/"); }

  // The announcements to read instead of "stats/versions.json" of the data folder.
  void setVersionsFile(std::filesystem::path path);
  // The base address the splash URLs name ("http://127.0.0.1:PORT/"), set once listening.
  void setBaseAddress(std::string address);
  // The places whose categories make the nearby-category configuration (none: not offered unless
  // the versions file carries its data).
  void setPlaceCatalog(const PlaceCatalog* places) { places_ = places; }
  // The panoramas whose recommendations make the street-view configuration ("street_view"
  // without data of its own in the versions file).
  void setPanoramaSites(const PanoramaSites* sites) { sites_ = sites; }
  // Where accepted uploads are appended; none: they are answered but not kept.
  // The largest the log grows before it is rotated (one older generation is kept).
  static constexpr uintmax_t kMaximumLogBytes = 16 * 1024 * 1024;
  void setLogPath(std::filesystem::path path, uintmax_t maximumBytes = kMaximumLogBytes);

 private:
  ServiceAnswer answerUpload(const std::vector<char>& body, const std::string& userId, long long periodSeconds,
                             const std::string& clientAddress, int64_t unixSeconds);
  platform::Value announcements();
  ServiceAnswer answerConfCheck(const std::vector<char>& body, int64_t unixSeconds, const OfflinePackageStore* packages);

  std::filesystem::path dataRoot_;
  std::filesystem::path versionsFile_;
  const PlaceCatalog* places_ = nullptr;
  const PanoramaSites* sites_ = nullptr;
  std::filesystem::path logPath_;
  uintmax_t maximumLogBytes_ = kMaximumLogBytes;
  std::mutex mutex_;  // the log, the base address and the versions file
  std::string baseAddress_;
};

// The statistics log as a person reads it: each upload with its fields named, the usage line
// split into its head and its keys. Lines that are not uploads are skipped with a note.
std::string printStatisticsLog(const std::string& logText);
