#pragma once
// TrafficImageInfo: one junction enlargement of a navigation answer (an element of a segment's
// "br" list): the addresses of its pattern and arrow pictures and their PNG cache under the route
// guidance directory ("pattern/" and "arrow/", named by the last path part of the address, so two
// junctions that share a picture share its file). Cached files are never deleted here.
//
// Main thread only. A picture address from the answer becomes a file name only when it is a
// plain name (no "..", no control characters); any other address has no cache file.
#include <memory>
#include <string>

#include "platform/foundation/value.hpp"
#include "platform/graphics/image.hpp"

class TrafficImageInfo {
 public:
  explicit TrafficImageInfo(platform::Value dictionary) : dictionary_(std::move(dictionary)) {}
  static std::shared_ptr<TrafficImageInfo> initWithDictionary(platform::Value dictionary) {
    return std::make_shared<TrafficImageInfo>(std::move(dictionary));
  }

  std::string patternUrl() const { return dictionary_["pattern"].asString(); }
  std::string arrowUrl() const { return dictionary_["arrow"].asString(); }
  std::string uid() const { return dictionary_["uid"].asString(); }
  int32_t pointX() const { return int32_t(dictionary_["pointx"].asInt()); }
  int32_t pointY() const { return int32_t(dictionary_["pointy"].asInt()); }

  // Cache paths (local paths despite the names); the folder is made first. Empty when the
  // address gives no usable file name.
  std::string patternImageUrl() const;
  std::string arrowImageUrl() const;
  bool isPatternImageExist() const;
  bool isArrowImageExist() const;
  // True at once when the file exists; otherwise the picture's PNG written atomically.
  bool savePatternImage(const platform::Image& image) const;
  bool saveArrowImage(const platform::Image& image) const;
  std::shared_ptr<const platform::Image> loadPatternImage() const;
  std::shared_ptr<const platform::Image> loadArrowImage() const;
  std::string path() const;

  // The last path part of an address (the whole address without a "/"), or empty when it cannot
  // name a file.
  static std::string cacheFileName(const std::string& url);

 private:
  platform::Value dictionary_;
};
