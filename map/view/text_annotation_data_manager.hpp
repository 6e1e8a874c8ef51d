#pragma once
// TextAnnotationDataManager: the map label the user tapped last, kept as a place record so that
// its card and callout open as for any place. The record's content is {"name": the label text,
// "pointx", "pointy": its position in server units (integers)}, its category "可点POI". A new tap
// replaces it; clear forgets it. Each change posts GVTextAnnotationChangedNotification.
//
// One shared instance, made on first use (any thread may make it); its calls are main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "core/place/json_poi_info.hpp"
#include "core/zg_map_point.hpp"

// Posted after every setName and clear; no object.
inline constexpr std::string_view GVTextAnnotationChangedNotification = "GVTextAnnotationChangedNotification";

class TextAnnotationDataManager {
 public:
  static constexpr const char* kCategory = "可点POI";

  static TextAnnotationDataManager& defaultManager();

  // Makes a new record for the label at the map point and posts the change.
  void setName(const std::string& name, _ZGMapPoint coordinate);
  void clear();
  bool isTextAnnotationPointValid() const { return textAnnotationPoint_ != nullptr; }
  const std::shared_ptr<JsonPOIInfo>& textAnnotationPoint() const { return textAnnotationPoint_; }

 private:
  std::shared_ptr<JsonPOIInfo> textAnnotationPoint_;
};
