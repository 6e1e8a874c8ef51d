/*
 * Parses the recommendation text once and then answers index questions straight from the kept JSON
 * values, with cities as sections and their spots as rows. Loading rewrites the coordinates in
 * place, so poiAtIndex can build spots without converting. Picture downloads walk the same indexes
 * and report back through the weakly held delegate, normally the configuration manager, which
 * announces them to the screens.
 */
#include "streetview/screens/streetview_recommend_source.hpp"

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/json.hpp"

using platform::Value;

StreetviewRecommendSource::StreetviewRecommendSource(std::shared_ptr<GVImageManager> images) : images_(std::move(images)) {}

GVImageManager& StreetviewRecommendSource::images() const {
  return images_ ? *images_ : *GVImageManager::defaultManager();
}

bool StreetviewRecommendSource::loadRecommendation(std::string_view text) {
  auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed->isDictionary()) return false;
  const Value& detail = (*parsed)["detail"];
  version_ = static_cast<int>(detail["version"].asInt());
  needNotifyUser_ = detail["notify"].asBool();
  adWords_ = detail["ad"].asString();
  slogan_ = detail["slogan"].asString();
  // Topics are optional: when they are absent or of another type, an empty array keeps the counts
  // at 0.
  topics_ = detail["topics"].isArray() ? detail["topics"] : Value::array();
  // The cities are converted in this local value and stored only at the end, so a refused text
  // leaves the earlier scenics_ in place.
  Value scenics = detail["scenics"];
  if (!scenics.isArray()) return false;
  // Spots arrive in degrees; everything that reads them later works in server units.
  for (size_t c = 0; c < scenics.size(); ++c) {
    Value* city = scenics.mutableElement(c);
    Value* list = city ? city->mutableValue("list") : nullptr;
    // A city without a list is passed over but not removed, so the section numbers stay those of
    // the text.
    if (!list || !list->isArray()) continue;
    for (size_t s = 0; s < list->size(); ++s) {
      Value* spot = list->mutableElement(s);
      if (!spot || !spot->isDictionary()) continue;
      const double longitude = (*spot)["pointx"].asDouble();
      const double latitude = (*spot)["pointy"].asDouble();
      spot->set("pointx", std::to_string(CoordinateTransformer::longitudeToServerX(longitude)));
      spot->set("pointy", std::to_string(CoordinateTransformer::latitudeToServerY(latitude)));
    }
  }
  scenics_ = std::move(scenics);
  return true;
}

int StreetviewRecommendSource::numberOfPOIAtCityIndex(int index) const {
  // Negative indexes are caught before the cast, which would turn -1 into a huge unsigned number.
  // Callers must test for kNotFound before using the result as a count.
  if (index < 0 || static_cast<size_t>(index) >= scenics_.size()) return kNotFound;
  return static_cast<int>(scenics_[static_cast<size_t>(index)]["list"].size());
}

std::string StreetviewRecommendSource::cityAtIndex(int index) const {
  if (index < 0) return {};
  return scenics_[static_cast<size_t>(index)]["city"].asString();
}

int StreetviewRecommendSource::indexOfCity(std::string_view name) const {
  for (size_t i = 0; i < scenics_.size(); ++i) {
    const Value& city = scenics_[i]["city"];
    // The match is exact, and of two cities with the same name the first wins.
    if (city.isString() && city.asStringView() == name) return static_cast<int>(i);
  }
  return kNotFound;
}

std::shared_ptr<JsonStreetviewPOIInfo> StreetviewRecommendSource::poiAtIndex(const platform::IndexPath& indexPath) const {
  if (indexPath.section < 0 || indexPath.row < 0) return nullptr;
  const Value& list = scenics_[static_cast<size_t>(indexPath.section)]["list"];
  // With three spots, rows 0 to 2 give a spot and row 3 gives null.
  if (static_cast<size_t>(indexPath.row) >= list.size()) return nullptr;
  return JsonStreetviewPOIInfo::withSpot(list[static_cast<size_t>(indexPath.row)]);
}

std::vector<std::string> StreetviewRecommendSource::allSvids() const {
  std::vector<std::string> svids;
  for (const Value& city : scenics_.asArray()) {
    for (const Value& spot : city["list"].asArray()) {
      // Spots without a text svid are left out and repeated ones are kept, so the result need not
      // be as long as the number of spots.
      if (spot["svid"].isString()) svids.push_back(spot["svid"].asString());
    }
  }
  return svids;
}

std::string StreetviewRecommendSource::topicAtIndex(int index) const {
  if (index < 0) return {};
  return topics_[static_cast<size_t>(index)]["title"].asString();
}

int StreetviewRecommendSource::numberOfContentAtTopicIndex(int index) const {
  if (index < 0) return 0;
  return static_cast<int>(topics_[static_cast<size_t>(index)]["list"].size());
}

const Value& StreetviewRecommendSource::contentAtIndex(int content, int topic) const {
  if (content < 0 || topic < 0) return Value::null();
  // The reference may point into topics_, so it must not be kept across another
  // loadRecommendation.
  return topics_[static_cast<size_t>(topic)]["list"][static_cast<size_t>(content)];
}

// Two passes, first spots and then topics, ask for each named picture the image manager lacks. The
// result tells whether any download was asked for, not whether one succeeded. With no cities it
// stops at once, topic pictures included.
bool StreetviewRecommendSource::pullImagesIfNeeds() {
  if (numberOfRecommendedCity() == 0) return false;
  GVImageManager& manager = images();
  // Downloads may outlast this source, for example when a newer configuration replaces it. The
  // callbacks therefore hold it weakly, and a late arrival then tells nobody. This works only for
  // a source owned by a shared_ptr.
  std::weak_ptr<StreetviewRecommendSource> weakSelf = weak_from_this();
  bool started = false;
  for (int section = 0; section < numberOfRecommendedCity(); ++section) {
    for (int row = 0; row < numberOfPOIAtCityIndex(section); ++row) {
      const auto spot = poiAtIndex(platform::IndexPath::forRow(row, section));
      const std::string pic = spot ? spot->pic() : std::string();
      if (pic.empty() || manager.isPicAvailable(pic)) continue;
      // Copied into both callbacks, so each arrival names its own row after the loop has moved on.
      const auto path = platform::IndexPath::forRow(row, section);
      manager.pullImage(
          pic,
          [weakSelf, path] {
            if (auto self = weakSelf.lock())
              if (auto d = self->delegate()) d->streetviewRecommendSourceDidReceiveImageForIndexPath(*self, path);
          },
          [weakSelf, path] {
            if (auto self = weakSelf.lock())
              if (auto d = self->delegate()) d->streetviewRecommendSourceDidFailPullingForIndexPath(*self, path);
          });
      started = true;
    }
  }
  for (int topic = 0; topic < numberOfTopics(); ++topic) {
    for (int content = 0; content < numberOfContentAtTopicIndex(topic); ++content) {
      const std::string image = imageAtContentIndex(content, topic);
      if (image.empty() || manager.isPicAvailable(image)) continue;
      // Topic arrivals carry no index, so the delegate can only refresh the topics as a whole.
      manager.pullImage(
          image,
          [weakSelf] {
            if (auto self = weakSelf.lock())
              if (auto d = self->delegate()) d->streetviewRecommendSourceDidReceiveImageForTopic(*self);
          },
          [weakSelf] {
            if (auto self = weakSelf.lock())
              if (auto d = self->delegate()) d->streetviewRecommendSourceDidFailPullingForTopic(*self);
          });
      started = true;
    }
  }
  return started;
}
