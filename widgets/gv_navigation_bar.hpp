#pragma once
// The title bar the screens draw themselves: a 48-point strip with an image background, an
// optional shadow below it, a centred title and a button or view at each end, which keep their
// distance to their edge when the bar's width changes. `useOldStyle` selects the older look of
// buttons and title and is read when they are made, so set it first.
//
// Also `statusBarOffset`: the top offset full-screen views leave for the status bar.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/view.hpp"

class GVDevice;

class GVNavigationBar : public platform::View {
 public:
  static constexpr double kHeight = 48;
  static constexpr double kEndMargin = 3;

  explicit GVNavigationBar(const platform::Rect& frame);
  // A bar as wide as `parent`, added to it.
  static std::shared_ptr<GVNavigationBar> navigationBarWithView(platform::View& parent);

  bool useOldStyle() const { return useOldStyle_; }
  void setUseOldStyle(bool useOldStyle) { useOldStyle_ = useOldStyle; }
  bool useBackgroundShadow() const { return useBackgroundShadow_; }
  void setUseBackgroundShadow(bool useBackgroundShadow);

  platform::View* leftBarView() const { return leftBarView_.get(); }
  void setLeftBarView(std::shared_ptr<platform::View> view);
  platform::View* rightBarView() const { return rightBarView_.get(); }
  void setRightBarView(std::shared_ptr<platform::View> view);
  platform::View* titleView() const { return titleView_.get(); }
  void setTitleView(std::shared_ptr<platform::View> view);
  // The title view's text when it is a label, else nullopt.
  std::optional<std::string> title() const;
  void setTitle(std::string_view title);

  platform::ImageView& backgroundView() { return *backgroundView_; }
  platform::ImageView& backgroundShadowView() { return *backgroundShadowView_; }

  void setBackBarButtonItem(std::string_view title, const void* target, platform::Control::Action action);
  void setLeftBarButtonItem(std::string_view title, const void* target, platform::Control::Action action);
  void setRightBarButtonItem(std::string_view title, const void* target, platform::Control::Action action);
  void setLeftBarButtonItemWithImgName(std::string_view title, std::string_view imageName, const void* target,
                                       platform::Control::Action action);
  void setRightBarButtonItemWithImgName(std::string_view title, std::string_view imageName, const void* target,
                                        platform::Control::Action action);

  // A new button on the "<prefix>.png" and "<prefix>_press.png" backgrounds, as wide as its
  // image plus room for the title by the style's rule; the title itself is not set.
  std::shared_ptr<platform::Button> buttonWithImagePrefix(std::string_view prefix, std::string_view title) const;
  // The normal and pressed backgrounds of a bar button, stretchable with left cap 25 (either may
  // be null when its image is missing).
  static std::pair<platform::ImageRef, platform::ImageRef> barButtonBackgrounds(std::string_view prefix);
  // The width rule alone: extra points over the image for a title of `length` UTF-16 units.
  static double extraWidthForTitleLength(size_t length, bool oldStyle);

 private:
  std::shared_ptr<platform::Button> titledButton(std::string_view prefix, std::string_view title, const void* target,
                                                 platform::Control::Action action);

  bool useOldStyle_ = false;
  bool useBackgroundShadow_ = true;
  std::shared_ptr<platform::View> leftBarView_;
  std::shared_ptr<platform::View> rightBarView_;
  std::shared_ptr<platform::View> titleView_;
  std::shared_ptr<platform::ImageView> backgroundView_;
  std::shared_ptr<platform::ImageView> backgroundShadowView_;
};

// 20 before iOS 7 (the status bar is outside the screen's views), 0 from it on.
double statusBarOffset();
double statusBarOffset(const GVDevice& device);
