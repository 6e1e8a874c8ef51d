#pragma once
// Downloads the map package of one city over plain HTTP into its partial file
// "<download directory>/<spelling>.part", in byte ranges: a 25-byte probe learns the package size
// from "Content-Range", then Wi-Fi fetches the rest in one response and cellular networks in
// parts (204,800 bytes at first, halved by every range answer down to 51,200).
//
// A range is taken only from a 206 answer whose Content-Range starts where the partial file ends
// and names the package size already known; a 200 answer to a ranged request is the whole
// package and restarts the partial file from byte 0. Anything else counts as a failed connection
// (two retries 2 s apart, alternating servers; the third failure in a row ends the download in
// state 3). The partial file is the download's progress: it stays open across ranges, every
// block is written as it arrives at the offset where the file ends, and a restarted download
// (also after a kill) resumes from the file's length. A block that cannot be stored (a full
// disk) ends the download and removes the partial file.
//
// Main thread only: the connection reports on the main run loop and retries are scheduled there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "offline/city_data.hpp"
#include "offline/offline_notifications.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"

// A "Content-Range" value from the network: "bytes FIRST-LAST/TOTAL" with whole numbers,
// FIRST <= LAST < TOTAL <= INT32_MAX; nothing otherwise.
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = 0;
};
std::optional<ContentRange> parseContentRange(std::string_view value);

class OfflineMapDataDownloader : public std::enable_shared_from_this<OfflineMapDataDownloader> {
 public:
  static constexpr int32_t kInitialPartSize = 204'800;
  static constexpr int32_t kSmallestPartSize = 51'200;
  static constexpr int32_t kProbeLastByte = 24;
  static constexpr double kRequestTimeoutSeconds = 15;
  static constexpr double kRetryDelaySeconds = 2;
  static constexpr double kWaitForDirectorySeconds = 3;
  static constexpr int32_t kFailuresBeforeGivingUp = 3;
  // The error code of an answer that is no package (no content type, or a text type).
  static constexpr int64_t kNotAPackageErrorCode = -98;
  inline static constexpr std::string_view kDownloadErrorDomain = "OfflineMapDownload";
  enum DownloadErrorCode : int64_t {
    DownloadErrorUnknownSize = 1,     // the probe's answer named no package size
    DownloadErrorCannotStore = 2,     // the partial file could not be written (full disk)
  };

  // The delegate is not retained: its owner clears it (clearDelegate) before it goes away.
  static std::shared_ptr<OfflineMapDataDownloader> create(std::shared_ptr<CityData> city,
                                                          OfflineDownloadDelegate* delegate,
                                                          std::string downloadDirectory);
  ~OfflineMapDataDownloader();
  OfflineMapDataDownloader(const OfflineMapDataDownloader&) = delete;
  OfflineMapDataDownloader& operator=(const OfflineMapDataDownloader&) = delete;

  const std::shared_ptr<CityData>& city() const { return city_; }
  std::string tempLocalFile() const;
  const std::string& serverIP() const { return serverIP_; }
  int32_t partSize() const { return partSize_; }
  int32_t errorNum() const { return errorNum_; }
  void clearDelegate() { delegate_ = nullptr; }

  void start();
  void pause();
  void cancel();
  void restart(double delaySeconds, bool switchIP);
  void flushDataTraffic();
  void downloadFilePart();
  // Once the package size is known: raises the city's downloadedSize to the bytes its partial file
  // holds when the figure lags behind them (the archive of a killed download predates its last
  // blocks). Nothing else changes: no size known, no file, or a file the resume must judge.
  void lineUpWithPartialFile();

 private:
  class Connection;
  friend class Connection;
  struct Passkey {};

 public:
  OfflineMapDataDownloader(Passkey, std::shared_ptr<CityData> city, OfflineDownloadDelegate* delegate,
                           std::string downloadDirectory);

 private:
  void stop(int32_t state);
  void dropConnection();
  void closePartialFile();
  bool openPartialFile();
  void removePartialFile();
  // The bytes the partial file holds, lining downloadedSize up with them.
  int32_t resumeOffset();

  void didReceiveResponse(const platform::URLResponse& response);
  void didReceiveData(platform::ByteView data);
  void didFinishLoading();
  void didFail(const platform::Error& error);
  // A wrong answer to a range: no byte of it is stored; it counts as a failed connection.
  void rejectAnswer(std::string_view why);
  void failWithError(const platform::Error& error);

  std::shared_ptr<CityData> city_;
  OfflineDownloadDelegate* delegate_;
  std::string downloadDirectory_;
  std::shared_ptr<platform::URLConnection> connection_;
  std::shared_ptr<Connection> connectionDelegate_;
  platform::PerformHandle scheduledRequest_;
  int32_t errorNum_ = 0;
  int32_t totalDataTraffic_ = 0;
  int32_t m_nStatusCode = 0;
  int32_t m_nRangeTotalSize = 0;
  int32_t partSize_ = kInitialPartSize;
  std::string serverIP_;
  bool activityRaised_ = false;

  // The current answer: where its bytes go and where they must stop; whether they are dropped.
  int64_t writeOffset_ = 0;
  int64_t answerEnd_ = 0;
  bool dropBody_ = false;
  int fd_ = -1;
};
