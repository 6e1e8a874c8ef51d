#pragma once
// One share of the street-view screen, as the share picker sees it: the answers per channel
// (title, text, link, picture) from what the screen held at the share button, the count of the
// chosen channel, and the end of the share, which returns the screen to its normal state.
//
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/image.hpp"
#include "streetview/screens/street_view_screen_host.hpp"
#include "streetview/screens/street_view_share.hpp"

class StreetViewController;

class StreetViewShareSession : public StreetViewShareAnswers {
 public:
  StreetViewShareSession(std::weak_ptr<StreetViewController> screen, StreetViewShareState state, StreetViewShareLink link,
                         std::vector<uint8_t> snapshot, int width, int height);

  std::string shareViewControllerTitleForChannel(std::string_view channel) const override;
  std::string shareViewControllerTextForChannel(std::string_view channel) const override;
  std::string shareViewControllerUrlForChannel(std::string_view channel) const override;
  std::shared_ptr<const platform::Image> shareViewControllerImageForChannel(std::string_view channel) const override;
  void shareViewControllerDidPickupChannel(std::string_view channel) override;
  void shareViewControllerDidFinishWithType(int finishType) override;

  const StreetViewShareLink& link() const { return link_; }
  int snapshotWidth() const { return width_; }
  int snapshotHeight() const { return height_; }

 private:
  std::weak_ptr<StreetViewController> screen_;
  StreetViewShareState state_;
  StreetViewShareLink link_;
  std::vector<uint8_t> snapshot_;
  int width_ = 0;
  int height_ = 0;
};
