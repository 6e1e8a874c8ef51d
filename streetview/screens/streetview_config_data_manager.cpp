/*
 * Keeps one recommendation source in use and moves it from stored file to server answer. Creation
 * loads the stored or shipped text; a query sends a connection item whose answer comes back to
 * connectionItemDidFinish, is parsed into a separate source and replaces the held one only after
 * every check has passed. Screens learn of changes through notifications, some of which carry the
 * row or section to refresh. The manager is also the source's delegate and turns its picture
 * arrivals into those same notifications.
 */
#include "streetview/screens/streetview_config_data_manager.hpp"

#include <mutex>

#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/foundation/user_defaults.hpp"

using namespace platform;

namespace {

constexpr const char* kConfigTag = "StreetviewConfig";

// Shared by setEnvironment and defaultManager; a manager keeps its own copy in environment_.
StreetviewConfigDataManager::Environment& pluggedEnvironment() {
  static NeverDestroyed<StreetviewConfigDataManager::Environment> environment;
  return *environment;
}

// The text of a GB 18030 file; empty when it is missing, empty or does not decode.
std::string readGB18030(const std::filesystem::path& path) {
  auto bytes = readFile(path);
  // A missing file and an undecodable one both end as empty text, which is what makes load() turn
  // to the shipped resource.
  if (!bytes.ok() || bytes->empty()) return {};
  auto text = decodeText(*bytes, TextEncoding::GB18030);
  return text.ok() ? std::move(text).value() : std::string();
}

}  // namespace

std::string newRecommendedPOIKey(std::string_view svid) {
  // The svid fills the %@: "abc" gives "NEW RECOMMENDED STREET VIEW POI abc". The list screen
  // reads and clears marks through this same function, so both sides agree on the key.
  return stringWithFormat(kNewRecommendedStreetViewPOIKey, {std::string(svid)});
}

void StreetviewConfigDataManager::setEnvironment(Environment environment) { pluggedEnvironment() = std::move(environment); }

std::shared_ptr<StreetviewConfigDataManager> StreetviewConfigDataManager::defaultManager() {
  // Built once, at the first call, from the environment plugged in by then; a later setEnvironment
  // does not reach this instance.
  static NeverDestroyed<std::shared_ptr<StreetviewConfigDataManager>> instance(create(pluggedEnvironment()));
  return *instance;
}

std::shared_ptr<StreetviewConfigDataManager> StreetviewConfigDataManager::create(Environment environment) {
  auto manager = std::make_shared<StreetviewConfigDataManager>(std::move(environment));
  // Loading waits until the shared pointer exists, because load() hands out weak_from_this(),
  // which is still empty inside the constructor.
  manager->load();
  return manager;
}

StreetviewConfigDataManager::StreetviewConfigDataManager(Environment environment) : environment_(std::move(environment)) {}

GVImageManager& StreetviewConfigDataManager::images() const {
  return environment_.images ? *environment_.images : *GVImageManager::defaultManager();
}

std::filesystem::path StreetviewConfigDataManager::configFile() const { return images().downloadDirectory() / kFileName; }

void StreetviewConfigDataManager::load() {
  recommendSource_ = std::make_shared<StreetviewRecommendSource>(environment_.images);
  std::string text = readGB18030(configFile());
  if (text.empty()) {
    if (const auto shipped = Bundle::main().pathForResource("street_view", "txt")) text = readGB18030(*shipped);
  }
  // Empty text does not parse and leaves the version at 0, so an answer of version 1 already
  // counts as newer.
  if (!recommendSource_->loadRecommendation(text)) {
    logf(LogLevel::Info, kConfigTag, "no street-view recommendations loaded (version %d)", recommendSource_->version());
  }
  recommendSource_->setDelegate(weak_from_this());
  UserDefaults::standard().setInteger(KStreetViewNewVersion, recommendSource_->version());
  NotificationCenter& center = NotificationCenter::defaultCenter();
  for (std::string_view name : {ApplicationDidReceiveMemoryWarningNotification, ApplicationDidEnterBackgroundNotification}) {
    observers_.push_back(center.addObserver(name, [this](const Notification&) { respondToClearCache(); }));
  }
}

void StreetviewConfigDataManager::respondToClearCache() { images().clearPicCache(); }

void StreetviewConfigDataManager::setRecommendSource(std::shared_ptr<StreetviewRecommendSource> source) {
  // A null source is accepted and simply leaves no recommendations held; a new one must get the
  // delegate again, or its picture arrivals would go unannounced.
  recommendSource_ = std::move(source);
  if (recommendSource_) recommendSource_->setDelegate(weak_from_this());
}

void StreetviewConfigDataManager::setSelectedPOI(std::shared_ptr<JsonPOIInfo> poi) {
  // Compares the objects, not their contents: choosing the held object again posts nothing, while
  // clearing a selection with null does post, so the map layer drops its marker.
  if (poi == selectedPOI_) return;
  selectedPOI_ = std::move(poi);
  NotificationCenter::defaultCenter().post(GVStreetviewRecommendPOISelected);
}

void StreetviewConfigDataManager::queryConfig() {
  if (!environment_.channel) {
    log(LogLevel::Info, kConfigTag, "the configuration channel is not in this build; the recommendations stay as they are");
    return;
  }
  std::string url = environment_.configServerURL.empty() ? serverAddress(kStatisticsServerSetting) : environment_.configServerURL;
  if (url.empty()) return;
  auto item = GVConnectionItem::itemWithCmd(kStreetviewConfigCommand, std::move(url), shared_from_this(), {});
  // The channel prepares the item before it enters the pool, which takes it as it then stands.
  environment_.channel->getConfigData(*item);
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void StreetviewConfigDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (!item || !environment_.channel) return;
  // Must run before the data is read: it replaces the raw answer with the payload, or with nothing
  // when there is no news.
  environment_.channel->parseConfigData(*item);
  if (item->responseData().empty()) return;
  item->setEncodingType(std::string("gbk"));
  const auto text = item->responseString(false);
  if (!text) {
    log(LogLevel::Warning, kConfigTag, "the street-view configuration is not GB 18030 text; ignored");
    return;
  }
  // Parsed into a source of its own, so that a refused answer leaves the held one untouched.
  auto source = std::make_shared<StreetviewRecommendSource>(environment_.images);
  if (!source->loadRecommendation(*text)) {
    log(LogLevel::Warning, kConfigTag, "the street-view configuration does not parse; ignored");
    return;
  }
  const int held = recommendSource_ ? recommendSource_->version() : 0;
  // With version 7 held, an answer of 7 or 6 stops here and 8 goes on; with no source held,
  // anything above 0 does.
  if (source->version() <= held) return;

  // New marks: every spot of the new source, then off again for those the held one had.
  UserDefaults& defaults = UserDefaults::standard();
  // Needs the held source, so it comes before the replacement below. With a and b held and b and c
  // arriving, only c ends marked; b loses its mark even if the user never opened it.
  for (const auto& svid : source->allSvids()) defaults.setBool(newRecommendedPOIKey(svid), true);
  if (recommendSource_) {
    for (const auto& svid : recommendSource_->allSvids()) defaults.setBool(newRecommendedPOIKey(svid), false);
  }
  // The selected spot belongs to the outgoing configuration, so it is cleared first; observers of
  // this notification still find the old source.
  setSelectedPOI(nullptr);
  setRecommendSource(source);
  auto encoded = encodeText(*text, TextEncoding::GB18030);
  // A failure to encode or store is only logged: the new source stays in use for this run, and the
  // file keeps its former text.
  if (!encoded.ok()) {
    log(LogLevel::Warning, kConfigTag, "the street-view configuration cannot be written as GB 18030");
  } else if (const Status written = writeFileAtomically(configFile(), *encoded); !written.ok()) {
    logf(LogLevel::Warning, kConfigTag, "the street-view configuration was not stored: %s", written.error().description.c_str());
  }
  // Posted without a payload, which makes the list screen reload as a whole, and only after the
  // new source is in place for it to read.
  NotificationCenter::defaultCenter().post(GVStreetviewRecommendSourceChanged);
  defaults.setInteger(KStreetViewNewVersion, source->version());
  if (source->needNotifyUser() && environment_.turnOnRecommendBadge) environment_.turnOnRecommendBadge();
}

void StreetviewConfigDataManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const Error&) {}

void StreetviewConfigDataManager::streetviewRecommendSourceDidReceiveImageForIndexPath(StreetviewRecommendSource&,
                                                                                      const IndexPath& path) {
  // The list screen looks for these very keys: section 2, row 5 arrives as indexPath {section 2,
  // row 5} and reloads that one row.
  NotificationCenter::defaultCenter().post(
      GVStreetviewRecommendSourceChanged,
      Value::dictionary({{"indexPath", Value::dictionary({{"section", path.section}, {"row", path.row}})}}));
}

void StreetviewConfigDataManager::streetviewRecommendSourceDidReceiveCoverForCitySection(StreetviewRecommendSource&, int section) {
  NotificationCenter::defaultCenter().post(GVStreetviewRecommendSourceChanged, Value::dictionary({{"section", section}}));
}

void StreetviewConfigDataManager::streetviewRecommendSourceDidReceiveImageForTopic(StreetviewRecommendSource&) {
  // No payload here: the topic picture sits in the table's header, which only the full refresh
  // sets again.
  NotificationCenter::defaultCenter().post(GVStreetviewRecommendSourceChanged);
}
