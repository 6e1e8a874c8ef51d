#pragma once
// GVCircumJson: the nearby-category document on the device. It reads the stored copy
// "circumdir/circum_category.json" under the download directory (or, when that gives no text,
// the default copy among the resources, which it then stores), parses it into CircumCategory
// records, and replaces it with a newer version asked for through the statistics server's
// configuration channel (command 257, configuration "circum_category").
//
// Storage: the document is stored as received, written atomically (a kill leaves the old
// document or the new one). A received document that is no JSON object, or whose version is not
// newer than the one held, changes nothing. Before a newer one is stored the icons of the older
// one leave the folder; the stored document itself is only ever replaced whole.
// Settings: "KCircumNewVersion" (the version sent with the configuration requests) and
// "KCircumCanUpdate" (cleared once a newer document is stored).
//
// The configuration channel belongs to the statistics, which sit above this feature: the launch
// plugs it in (setConfigChannel); without one queryConfig asks nothing.
//
// Main thread only (the pool delivers its answers there).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_image_manager.hpp"
#include "core/gv_scoped_requester.hpp"
#include "search/nearby/circum_category.hpp"

inline constexpr std::string_view KCircumNewVersion = "KCircumNewVersion";
inline constexpr std::string_view KCircumCanUpdate = "KCircumCanUpdate";

class GVCircumConfigChannel {
 public:
  virtual ~GVCircumConfigChannel() = default;
  // Fills in the item's request for the version held in "KCircumNewVersion".
  virtual void getConfigData(GVConnectionItem& item) = 0;
  // Leaves the newer document (when the answer carries one) as the item's response data.
  virtual void parseConfigData(GVConnectionItem& item) = 0;
};

class GVCircumJson : public GVConnectionItemDelegate, public std::enable_shared_from_this<GVCircumJson> {
 public:
  static constexpr int32_t kCommandCircumConfig = 257;
  static constexpr const char* kNamespace = "circumdir";
  static constexpr const char* kFileName = "circum_category.json";

  static void setConfigChannel(std::shared_ptr<GVCircumConfigChannel> channel);

  // Over the application's download directory and resources.
  static std::shared_ptr<GVCircumJson> create();
  // Over another download directory and default document (tests).
  GVCircumJson(std::filesystem::path downloadRoot, std::filesystem::path defaultDocument);
  ~GVCircumJson() override;

  // The records of the text (nothing when it is no object or "categoty" is no array); sets
  // localVersion from a JSON object's "version".
  std::vector<CircumCategory> parseJson(std::string_view text);
  // Asks the server for a newer document (a running request of command 257 is replaced).
  void queryConfig();

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const platform::Error&) override {}

  const std::vector<CircumCategory>& localCategory() const { return localCategory_; }
  int64_t localVersion() const { return localVersion_; }
  std::filesystem::path storedPath() const;

  // Icons, through the namespace's image manager.
  std::shared_ptr<const platform::Image> imageCachedFor(std::string_view url) { return imageManager_->imageCachedFor(url); }
  bool isPicAvailable(std::string_view url) const { return imageManager_->isPicAvailable(url); }
  void pullImage(std::string url, std::function<void()> success, std::function<void()> failure) {
    imageManager_->pullImage(std::move(url), std::move(success), std::move(failure));
  }
  bool isPulling() const { return imageManager_->isPulling(); }

 private:
  void load();
  // Removes every file of the namespace folder but the stored document.
  void removeIcons();

  std::shared_ptr<GVImageManager> imageManager_;
  std::filesystem::path defaultDocument_;
  std::vector<CircumCategory> localCategory_;
  int64_t localVersion_ = 0;
  GVScopedRequester requester_{this};
};
