#pragma once
// The update manager: the running version, whether the server knows a newer one (the "soft_ver"
// configuration of the statistics channel, GB18030 JSON), what it said about it (kept in
// "softupdate.dat", a binary property list written atomically), the badge chain of a new version,
// the seven-day rule of the upgrade alert and the first launch of an installed version.
//
// Update information that does not decode (bad GB18030 bytes, not a JSON object) posts the
// failure notification and leaves the state and the stored information as they were.
//
// Main thread only.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

class UserOpDataManager;

// Update information text read as the JSON object it holds; a text that begins with "{upgrade:"
// has the key quoted first. Nothing for anything that is not an object.
std::optional<platform::Value> parseUpdateInformation(std::string text);

// The badge manager's operations on the chain "GVBadgeChainUpgrading"; the app delegate connects
// them once the badge manager exists.
struct SoftwareVersionBadges {
  std::function<void(std::string_view chain)> showChain;
  std::function<void(std::string_view chain)> turnOnChain;
  std::function<void(std::string_view chain)> hideChain;
};

class SoftwareVersionManager final : public GVConnectionItemDelegate,
                                     public std::enable_shared_from_this<SoftwareVersionManager> {
 public:
  enum State : int { StateUnknown = 0, StateNewVersion = 1, StateCurrent = 2 };

  // The shared manager; its creation also runs resetStateInUserDefaultsIfNeeds.
  static std::shared_ptr<SoftwareVersionManager> defaultManager();
  // A manager of its own file (tests); runs resetStateInUserDefaultsIfNeeds like the shared one.
  static std::shared_ptr<SoftwareVersionManager> create(std::string dataPath);
  explicit SoftwareVersionManager(std::string dataPath);

  static std::string currentVersion();
  void checkUpdate();
  void loadSoftUpdateData();
  void saveSoftUpdateData();
  // Update information from the configuration check: no data with version 0 means "current".
  void setConfigData(std::optional<platform::ByteView> data, int32_t version);
  // Reads update information text; nothing stands for text that did not decode.
  void updateSoftWareVersionData(std::optional<std::string> text);
  bool allowToAlertUpgrade();
  void checkTimeintervalToAlertUpdate();
  void resetStateInUserDefaultsIfNeeds();

  int state() const { return state_; }
  bool isCurrentVersionFirstLaunching() const { return isCurrentVersionFirstLaunching_; }
  const std::string& nextVersion() const { return nextVersion_; }
  const std::string& nextVersionProductName() const { return nextVersionProductName_; }
  const std::string& nextVersionIntroduction() const { return nextVersionIntroduction_; }
  const std::string& nextVersionFeatureHeadline() const { return nextVersionFeatureHeadline_; }
  const std::vector<std::string>& nextVersionFeatures() const { return nextVersionFeatures_; }
  const platform::Data& configData() const { return configData_; }
  const platform::Value& softUpdateDataSet() const { return softUpdateDataSet_; }

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

  SoftwareVersionBadges& badges() { return badges_; }
  // The channel that wraps the request; the shared statistics manager unless set.
  void setUserOpDataManager(std::shared_ptr<UserOpDataManager> manager) { userOpDataManager_ = std::move(manager); }

 private:
  void post(std::string_view name) const;

  bool isCurrentVersionFirstLaunching_ = false;
  int state_ = StateUnknown;
  std::string nextVersion_;
  std::string nextVersionProductName_;
  std::string nextVersionIntroduction_;
  std::string nextVersionFeatureHeadline_;
  std::vector<std::string> nextVersionFeatures_;
  platform::Data configData_;
  platform::Value softUpdateDataSet_;
  std::mutex softUpdateDataSetMutex_;
  std::string dataPath_;
  SoftwareVersionBadges badges_;
  std::shared_ptr<UserOpDataManager> userOpDataManager_;
  GVScopedRequester requester_{this};
};
