/*
 * Gives the share picker the same icon for whatever channel it asks about.
 */
#include "app/share/route_share_answers.hpp"

#include "platform/graphics/image_library.hpp"

std::shared_ptr<const platform::Image> RouteShareAnswers::shareViewControllerImageForChannel(GVShareViewController&, std::string_view) {
  return platform::imageNamedIfPresent(std::string(kIconName));
}
