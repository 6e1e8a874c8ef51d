// The statistics upload (command 258): the request, its resends and the reply.
#include <cmath>

#include "core/gv_connection_pool.hpp"
#include "core/gv_device.hpp"
#include "core/nsdata_gzip.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/screen.hpp"
#include "stats/adv_splash_manager.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"

namespace {

// Height comes first, then width, each scaled from points to pixels and cut to a whole number: a
// 320 by 568 point screen at scale 2 gives "1136*640".
std::string mainScreenText() {
  const auto& screen = platform::Screen::mainScreen();
  const auto bounds = screen.bounds();
  return std::to_string(static_cast<int>(bounds.size.height * screen.scale())) + "*" +
         std::to_string(static_cast<int>(bounds.size.width * screen.scale()));
}

platform::Data asData(const std::vector<char>& bytes) { return platform::Data(bytes.begin(), bytes.end()); }

// A view, not a copy, so it is valid only while the packet it was made from lives and stays
// unchanged.
std::span<const char> bytesAsChars(const platform::Data& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Allows two resends, so one call leads to at most three sends: the first and one after each of
// two failures. Calling it again sets the allowance back to 2.
void UserOpDataManager::upload() {
  uLogRetryTime_ = 2;
  uploadUA();
}

// Leaves the resend counter alone, because the failure handler also comes through here. The
// manager must be held by a shared_ptr, as shared_from_this throws otherwise. The packet is built
// anew for each send, so a resend carries the current state.
void UserOpDataManager::uploadUA() {
  platform::assertMainThread("UserOpDataManager::uploadUA");
  auto item = GVConnectionItem::itemWithCmd(kUserActionUploadCommand, statisticsEndpoint(), shared_from_this(), {});
  item->setDataHttpPost(userActionPacket());
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

// Has side effects: it rebuilds the uv line and, while the stored switch is on, the usage line,
// before copying them into the request.
platform::Data UserOpDataManager::userActionPacket() {
  uploadUV();
  userop::UserActionRequest body;
  body.iReserved = 0;
  body.strAppVersion = currentVersion();
  // Decided by the stored setting, not by isCanWriteUA_, which starts false in a new manager until
  // a reply sets it.
  if (platform::UserDefaults::standard().boolForKey(kKeyUserActionStatUpLoad)) {
    saveLog();
    body.iCanWrite = 1;
    if (!ualog_.empty()) {
      const auto packed = deflateValue(std::span(reinterpret_cast<const uint8_t*>(ualog_.data()), ualog_.size()));
      // With an empty line or failed packing the field stays empty, while iCanWrite remains 1.
      if (packed) body.vUaLog.assign(packed->begin(), packed->end());
    }
  } else {
    body.iCanWrite = 0;
  }
  body.strUvLog = uvlog_;
  const std::string city = environment_.currentCity ? environment_.currentCity() : std::string();
  // The city is sent only when the offline table knows its name. Otherwise stCity keeps its
  // defaults.
  if (!city.empty() && environment_.findCityByName) {
    if (const auto facts = environment_.findCityByName(city)) {
      body.stCity.strAreaCode = facts->areaCode;
      body.stCity.strCityName = city;
      body.stCity.strCityId = std::to_string(facts->cityId);
    }
  }
  const std::string model = GVDevice::currentDevice()->model();
  body.strModel = model.empty() ? "iphone" : model;
  body.strScreen = environment_.screenText ? environment_.screenText() : mainScreenText();
  body.uAdvSplashVersion =
      static_cast<uint32_t>(platform::UserDefaults::standard().integerForKey(kKeyAdvSplashVersion));
  // Whole seconds with the fraction dropped, or 0 when no launch time was set.
  const long long headSeconds = appLT_ ? static_cast<long long>(std::trunc(appLT_->secondsSince1970)) : 0;
  const uint64_t uin = environment_.uin ? environment_.uin() : 0;
  return asData(userop::encodeUserActionPacket(body, headSeconds, uin));
}

void UserOpDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() == kUserActionUploadCommand) userActionDidFinish(*item);
  if (item->cmd() == kConfigCheckCommand) configCheckDidFinish(*item);
}

// Only the statistics upload is resent. The counter drops before the send, so 2 becomes 1, then 0,
// and the next failure stops. It starts at -1, so an uploadUA not preceded by upload gets no
// resend.
void UserOpDataManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                       const platform::Error&) {
  if (item->cmd() != kUserActionUploadCommand) return;
  if (uLogRetryTime_ <= 0) return;
  --uLogRetryTime_;
  uploadUA();
}

// An empty or unacceptable reply changes nothing: the counting switch keeps its last value and no
// resend is started.
void UserOpDataManager::userActionDidFinish(const GVConnectionItem& item) {
  if (item.responseData().empty()) return;
  const auto reply = userop::acceptUserActionReply(bytesAsChars(item.responseData()));
  if (!reply) return;
  const userop::UserActionResponse& response = *reply;
  isCanWriteUA_ = response.iCanWrite == 1;
  // Stored as well as kept in memory, because userActionPacket reads the stored value.
  platform::UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, isCanWriteUA_);
  getAppInitData();
  if (response.iHasSplash == 1) mergeSplashList(response);
}

void UserOpDataManager::mergeSplashList(const userop::UserActionResponse& response) {
  const auto manager = splashManager();
  const int64_t hour = statisticsHour(platform::Clock::current()->date());
  for (const auto& entry : response.vSplash) {
    if (manager->containsPicture(entry.strPicUrl)) continue;
    // Both hours are yyyyMMddHH numbers, so comparing them compares times. A splash that ends in
    // the current hour is still taken.
    if (entry.lEndHour < hour) continue;
    auto record = std::make_shared<AdvSplashData>();
    record->startTime = entry.lStartHour;
    record->endTime = entry.lEndHour;
    record->picUrl = entry.strPicUrl;
    manager->mPicArray().push_back(std::move(record));
  }
  // Stored even when every entry was skipped. The next upload reports this number back as
  // uAdvSplashVersion.
  platform::UserDefaults::standard().setInteger(kKeyAdvSplashVersion, response.uAdvSplashVersion);
  manager->getImageConfig();
}

std::shared_ptr<AdvSplashManager> UserOpDataManager::splashManager() {
  if (!splashManager_) splashManager_ = AdvSplashManager::defaultManager();
  return splashManager_;
}
