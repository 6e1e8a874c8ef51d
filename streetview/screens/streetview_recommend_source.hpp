#pragma once
// StreetviewRecommendSource: the street-view recommendation configuration, one JSON object whose
// "detail" holds the version, the badge switch, the advertising words, the slogan, the topics
// (web pages) and the recommended cities with their scenic spots. Loading turns every spot's
// longitude and latitude into server units (decimal text), so screens read server units only.
//
// `pullImagesIfNeeds` downloads the spots' and topics' pictures missing from the image manager
// (namespace "svconfig") and tells the delegate of each arrival.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/gv_image_manager.hpp"
#include "platform/foundation/value.hpp"
#include "platform/ui/index_path.hpp"
#include "streetview/screens/json_streetview_poi_info.hpp"

class StreetviewRecommendSource;

class StreetviewRecommendSourceDelegate {
 public:
  virtual ~StreetviewRecommendSourceDelegate() = default;
  virtual void streetviewRecommendSourceDidReceiveImageForIndexPath(StreetviewRecommendSource&, const platform::IndexPath&) {}
  virtual void streetviewRecommendSourceDidReceiveCoverForCitySection(StreetviewRecommendSource&, int /*section*/) {}
  virtual void streetviewRecommendSourceDidReceiveImageForTopic(StreetviewRecommendSource&) {}
  virtual void streetviewRecommendSourceDidFailPullingForIndexPath(StreetviewRecommendSource&, const platform::IndexPath&) {}
  virtual void streetviewRecommendSourceDidFailPullingForCitySection(StreetviewRecommendSource&, int /*section*/) {}
  virtual void streetviewRecommendSourceDidFailPullingForTopic(StreetviewRecommendSource&) {}
};

class StreetviewRecommendSource : public std::enable_shared_from_this<StreetviewRecommendSource> {
 public:
  static constexpr int kNotFound = 0x7fffffff;  // NSNotFound as the phone's 32-bit build has it

  explicit StreetviewRecommendSource(std::shared_ptr<GVImageManager> images = nullptr);

  // YES when the text parsed and "detail"."scenics" is an array; the version, the switch, the
  // words and the topics are taken even when the cities are refused.
  bool loadRecommendation(std::string_view text);
  bool pullImagesIfNeeds();

  int version() const { return version_; }
  bool needNotifyUser() const { return needNotifyUser_; }
  const std::string& adWords() const { return adWords_; }
  const std::string& slogan() const { return slogan_; }
  const platform::Value& topics() const { return topics_; }
  const platform::Value& scenics() const { return scenics_; }
  void setDelegate(std::weak_ptr<StreetviewRecommendSourceDelegate> delegate) { delegate_ = std::move(delegate); }

  int numberOfRecommendedCity() const { return static_cast<int>(scenics_.size()); }
  int numberOfPOIAtCityIndex(int index) const;
  std::string cityAtIndex(int index) const;
  int indexOfCity(std::string_view name) const;
  std::shared_ptr<JsonStreetviewPOIInfo> poiAtIndex(const platform::IndexPath& indexPath) const;
  // Every spot's svid, city by city.
  std::vector<std::string> allSvids() const;

  int numberOfTopics() const { return static_cast<int>(topics_.size()); }
  std::string topicAtIndex(int index) const;
  int numberOfContentAtTopicIndex(int index) const;
  const platform::Value& contentAtIndex(int content, int topic) const;
  std::string urlAtContentIndex(int content, int topic) const { return contentAtIndex(content, topic)["weburl"].asString(); }
  std::string imageAtContentIndex(int content, int topic) const { return contentAtIndex(content, topic)["image"].asString(); }
  std::string subtitleAtContentIndex(int content, int topic) const { return contentAtIndex(content, topic)["subtitle"].asString(); }

 private:
  std::shared_ptr<StreetviewRecommendSourceDelegate> delegate() const { return delegate_.lock(); }
  GVImageManager& images() const;

  int version_ = 0;
  bool needNotifyUser_ = false;
  std::string adWords_;
  std::string slogan_;
  platform::Value topics_ = platform::Value::array();
  platform::Value scenics_ = platform::Value::array();
  std::weak_ptr<StreetviewRecommendSourceDelegate> delegate_;
  std::shared_ptr<GVImageManager> images_;
};
