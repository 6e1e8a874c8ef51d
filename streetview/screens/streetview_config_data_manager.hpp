#pragma once
// StreetviewConfigDataManager: the process-wide owner of the street-view recommendations. At
// creation it loads "street_view.txt" (GB 18030) from the "svconfig" image folder, or the shipped
// resource of that name when there is none, and records its version under
// "KStreetViewNewVersion". `queryConfig` asks the statistics' configuration channel (command
// 230) for a newer one; a strictly newer answer replaces the held source, marks the spots the
// held one lacked as new ("NEW RECOMMENDED STREET VIEW POI <svid>"), is written back atomically,
// announced with "GVStreetviewRecommendSourceChanged" and may switch the recommendation badge on.
// Anything else (no payload, bad JSON, no "scenics" array, an equal or older version, a failed
// request) leaves the held configuration and the file alone.
//
// Seams: the configuration channel and the badge belong to the application, which plugs them
// in (setEnvironment); without a channel no request is sent.
//
// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "streetview/screens/streetview_recommend_source.hpp"

inline constexpr std::string_view GVStreetviewRecommendSourceChanged = "GVStreetviewRecommendSourceChanged";
inline constexpr std::string_view GVStreetviewRecommendPOISelected = "GVStreetviewRecommendPOISelected";
inline constexpr std::string_view KStreetViewNewVersion = "KStreetViewNewVersion";
inline constexpr const char* kNewRecommendedStreetViewPOIKey = "NEW RECOMMENDED STREET VIEW POI %@";
inline constexpr int32_t kStreetviewConfigCommand = 230;

// The user default that marks a spot as new to the user.
std::string newRecommendedPOIKey(std::string_view svid);

// The statistics' configuration channel: wraps a request of command 230 for "street_view" with
// the version held, and leaves the answer's payload (or nothing) as the item's response data.
class StreetviewConfigChannel {
 public:
  virtual ~StreetviewConfigChannel() = default;
  virtual void getConfigData(GVConnectionItem& item) = 0;
  virtual void parseConfigData(GVConnectionItem& item) = 0;
};

class StreetviewConfigDataManager : public GVConnectionItemDelegate,
                                    public StreetviewRecommendSourceDelegate,
                                    public std::enable_shared_from_this<StreetviewConfigDataManager> {
 public:
  static constexpr const char* kFileName = "street_view.txt";

  struct Environment {
    std::shared_ptr<StreetviewConfigChannel> channel;  // none: no request
    std::function<void()> turnOnRecommendBadge;        // the badge chain of the recommendations
    std::string configServerURL;                       // empty: the statistics server's address
    std::shared_ptr<GVImageManager> images;            // namespace "svconfig"; empty: the shared one
  };
  // Set before the first defaultManager (the launch does it).
  static void setEnvironment(Environment environment);

  static std::shared_ptr<StreetviewConfigDataManager> defaultManager();
  static std::shared_ptr<StreetviewConfigDataManager> create(Environment environment);

  void queryConfig();
  const std::shared_ptr<StreetviewRecommendSource>& recommendSource() const { return recommendSource_; }
  void setRecommendSource(std::shared_ptr<StreetviewRecommendSource> source);
  const std::shared_ptr<JsonPOIInfo>& selectedPOI() const { return selectedPOI_; }
  void setSelectedPOI(std::shared_ptr<JsonPOIInfo> poi);
  std::filesystem::path configFile() const;
  GVImageManager& images() const;

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

  void streetviewRecommendSourceDidReceiveImageForIndexPath(StreetviewRecommendSource&, const platform::IndexPath& path) override;
  void streetviewRecommendSourceDidReceiveCoverForCitySection(StreetviewRecommendSource&, int section) override;
  void streetviewRecommendSourceDidReceiveImageForTopic(StreetviewRecommendSource&) override;

  explicit StreetviewConfigDataManager(Environment environment);

 private:
  void load();
  void respondToClearCache();

  Environment environment_;
  std::shared_ptr<StreetviewRecommendSource> recommendSource_;
  std::shared_ptr<JsonPOIInfo> selectedPOI_;
  GVScopedRequester requester_{this};
  std::vector<platform::ObserverToken> observers_;
};
