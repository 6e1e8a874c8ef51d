#pragma once
// Images by resource name, as the screens ask for them ("button_bg.png", "icon"), with the
// screen's scale: on a 2× screen "name@2x.png" is preferred, on a 1× screen "name.png"; either
// stands in for the other. Loaded images are kept until purged. Any thread.
//
// A name that no resource has gives a visible placeholder (logged once per name) so screens
// stay usable while resources are made; a missing "_press" or "_disable" variant is derived
// from its base image (darkened, or faded).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/image.hpp"

namespace platform {

// Points to pixels of the main screen; 2 unless the shell sets another.
double mainScreenScale();
void setMainScreenScale(double scale);

// Finds a resource file by base name and type ("icon@2x", "png"); the default asks the main
// bundle.
using ImageResourceLocator =
    std::function<std::optional<std::filesystem::path>(std::string_view name, std::string_view type)>;
void setImageResourceLocator(ImageResourceLocator locator);
void resetImageResourceLocator();

// The named image, or a placeholder when there is none.
std::shared_ptr<const Image> imageNamed(std::string_view name);
// The named image, or null when there is none (for callers that treat a missing image as
// "nothing to draw").
std::shared_ptr<const Image> imageNamedIfPresent(std::string_view name);

// "tab_home.png" → "tab_home_press.png" and "tab_home_disable.png".
std::string pressedImageName(std::string_view name);
std::string disabledImageName(std::string_view name);

// The pressed look of an image (darkened) and its disabled look (faded): what a missing
// "_press" or "_disable" variant is drawn as, and what buttons show for an image without one.
std::shared_ptr<const Image> pressedLookOfImage(const Image& image);
std::shared_ptr<const Image> disabledLookOfImage(const Image& image);

// The stand-in drawn for missing resources, at a size in points.
std::shared_ptr<const Image> placeholderImage(Size size);

void purgeNamedImageCache();

}  // namespace platform
