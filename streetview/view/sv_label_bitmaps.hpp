#pragma once
// The bitmaps the panorama engine cannot make itself: the direction arrows with their compass
// texts, the name bubbles of markers (task 17, answered with message 14) and the vertical road
// names (task 18, message 15), drawn with the platform's fonts and images; and the image decoder
// the engine calls for downloaded tiles and thumbnails.
//
// Every bitmap is 32-bit RGBA, premultiplied, rows from the top, 4 × width bytes a row, allocated
// with malloc: the engine frees icon pixels (message 2); the view frees label and road-name pixels
// after the engine copied them. Sizes are pixels; `retina` picks the 2× metrics.
//
// Any thread (the graphics layer's contexts are per call); the engine's decoder is process-wide.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/image.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/road_overlay.hpp"

namespace svbitmaps {

// The engine's icon slots and their sources.
inline constexpr std::string_view kArrowImage = "VURNStreetView.bundle/street_arrow@2x.png";
inline constexpr std::string_view kRoadImage = "VURNStreetView.bundle/street_road.png";
inline constexpr std::string_view kLoadingGroundImage = "VURNStreetView.bundle/loading/loading_ground.png";
inline constexpr std::string_view kLoadingFrameFormat = "VURNStreetView.bundle/loading/loading%d.png";
inline constexpr std::string_view kBubbleBackground = "toast-for-sv.png";
inline constexpr std::string_view kBubbleEnterIcon = "bubble_icon_enter.png";
inline constexpr std::string_view kBubbleLeftIcon = "VURNStreetView.bundle/ic_streetscape.png";
inline constexpr std::string_view kMarkerPin = "marker_selected.png";
inline constexpr std::string_view kLinkMarkerPin = "VURNStreetView.bundle/linkpoi@2x.png";
inline constexpr int32_t kLoadingFirstSlot = 13;
inline constexpr int32_t kLoadingFrameCount = 32;
inline constexpr int32_t kLoadingGroundSlot = 46;
inline constexpr int32_t kRoadSlot = 47;

struct BubbleMetrics {
  double font;
  double margin;
  double enterIcon;
  double leftIcon;
  double bubbleHeight;
};
// Kind 2 an entrance, kind 3 a link marker, any other a marker name.
BubbleMetrics bubbleMetrics(int32_t kind, bool retina);

// A resource file of the street-view images ("VURNStreetView.bundle/…" or a plain name).
std::optional<std::filesystem::path> resourcePath(std::string_view name);
// The image of a resource, at the scale its name says; null when there is none.
std::shared_ptr<const platform::Image> resourceImage(std::string_view name);

// An arrow icon with its compass text (none for an empty text); nullopt when the image is missing.
std::optional<SVIconRecord> createIconWithText(int32_t iconId, std::string_view imageName, std::string_view text);

// The name bubbles; a missing pin leaves width and height 0 and no pixels.
void createPoiNameTexture(SVLabelTextureRecord& record, bool retina);
void createEntranceNameTexture(SVLabelTextureRecord& record, bool retina);
void createLinkpoiNameTexture(SVLabelTextureRecord& record, bool retina);
// Picks the bubble by the record's kind.
void createLabelTexture(SVLabelTextureRecord& record, bool retina);

// One character a line, top to bottom; an empty name gives no bitmap (0 × 0).
void createRoadNameTexture(SVRoadNameRecord& record, bool retina);

}  // namespace svbitmaps

// Decodes PNG or JPEG bytes into a new bitmap; null (outputs untouched) when the bytes give no
// image of non-zero width and height.
uint8_t* SVPlatformDecodeImage(const uint8_t* bytes, size_t length, int* width, int* height);
