#pragma once
// The two delegate interfaces of the offline downloads: what a downloader asks of its delegate
// and what the manager reports to the list screen (IViewNotification), and the progress reports
// of a download (IDataReceiveNotification). The manager implements both towards its
// downloaders; the list screen implements both towards the manager.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

class CityData;
class OfflineMapDataDownloader;

// Every operation is optional; the defaults answer as a delegate that knows nothing.
class IViewNotification {
 public:
  virtual ~IViewNotification() = default;
  // The package server of an index: 1 the second server, any other the primary one.
  virtual std::string getServer(int32_t index) { return {}; }
  // The package directory, or none while no update information told it.
  virtual std::optional<std::string> getUpdateDate(const std::shared_ptr<CityData>& city) { return std::nullopt; }
  // The version text of the city's package ("" for none).
  virtual std::string getVersion(const std::shared_ptr<CityData>& city) { return {}; }
  virtual void sendGetUpdateInfo() {}
  virtual bool is3GNetworkState(const std::shared_ptr<CityData>& city) { return false; }
  // YES when the download must wait: the user is being asked to allow cellular downloading.
  virtual bool processPrompt3GConnecting(const std::shared_ptr<CityData>& city) { return false; }
  virtual void refreshUI(const std::shared_ptr<CityData>& city) {}
  // Offline packages arrived slower than 120 KiB in two minutes.
  virtual void onWarningNetSpeedIsSlowly() {}
};

// Who finished: a downloader (to the manager, with the package size) or a city (to the screen,
// with 0) once its package is installed.
using OfflineFinishedSender = std::variant<std::shared_ptr<OfflineMapDataDownloader>, std::shared_ptr<CityData>>;

class IDataReceiveNotification {
 public:
  virtual ~IDataReceiveNotification() = default;
  virtual void onStartReceive(const std::shared_ptr<CityData>& city) = 0;
  virtual void onReceiveData(const std::shared_ptr<CityData>& city, platform::ByteView data) = 0;
  virtual void onFinishedReceive(const OfflineFinishedSender& sender, int32_t totalLength) = 0;
  // The download stopped; none when the package would not install.
  virtual void onReceiveError(const std::shared_ptr<CityData>& city, const std::optional<platform::Error>& error) = 0;
};

// The delegate of a downloader, and of the manager: both interfaces at once.
class OfflineDownloadDelegate : public IViewNotification, public IDataReceiveNotification {};
