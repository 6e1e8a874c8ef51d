#pragma once
// The value classes that cross between the street-view view and its host: an overlay picture
// placed at a geographic position in the panorama, what the view reports about the position and
// view direction, and one entry of the scene bar of a scenic area.
//
// QStreetViewOverlay's pixels are either its own copy (setBitmapDataWithCopy, freed when replaced
// or when the overlay goes) or the caller's (setBitmapDataWithNoCopy, never freed here).
// Bad pixel arguments throw std::invalid_argument and change nothing. Main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/image.hpp"

class QStreetViewOverlay {
 public:
  static constexpr std::string_view kBadBitmapReason = "bitmapData is null pointer or  bitmapDataLength is invalid";

  QStreetViewOverlay() = default;
  ~QStreetViewOverlay();
  QStreetViewOverlay(const QStreetViewOverlay&) = delete;
  QStreetViewOverlay& operator=(const QStreetViewOverlay&) = delete;

  double longitude = 0;
  double latitude = 0;
  double height = 0;
  std::string svid;
  int32_t visibleLevel = 0;
  std::any contextData;
  // For the host; nothing here sets it.
  bool isBitmapDataCopied = false;
  bool supportDropAnimation = true;
  bool supportScaleEffect = true;

  const uint8_t* bitmapData() const { return bitmapData_; }
  uint32_t bitmapDataLength() const { return bitmapDataLength_; }
  uint32_t bitmapWidth() const { return bitmapWidth_; }
  uint32_t bitmapHeight() const { return bitmapHeight_; }

  void setBitmapDataWithCopy(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height);
  void setBitmapDataWithNoCopy(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height);
  // Forgets the pixels: with free, a copy of its own is freed (borrowed pixels never are);
  // without, whoever read the pointer takes the pixels over.
  void releaseBitmapData(bool free);

 private:
  void dropPixels();
  const uint8_t* bitmapData_ = nullptr;
  uint32_t bitmapDataLength_ = 0;
  uint32_t bitmapWidth_ = 0;
  uint32_t bitmapHeight_ = 0;
  bool ownsPixels_ = false;
};

struct QStreetViewInfo {
  // 0 at creation; 1 position or direction changed, 2 a new title arrived.
  int32_t streetViewInfoType = 0;
  double longitude = 0;
  double latitude = 0;
  float pitchAngle = 0;
  float yawAngle = 0;
};

struct GVStreetViewBarItem {
  int32_t itemType = 0;  // 1 the quit item, 2 a scene
  double dir = 0;
  double pitch = 0;
  double x = 0;
  double y = 0;
  int32_t zoom = 0;
  std::shared_ptr<const platform::Image> overviewImage;
  std::string svid;
  std::string name;
  std::string url;
};
