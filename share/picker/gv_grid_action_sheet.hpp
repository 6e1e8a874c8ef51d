#pragma once
// GVGridActionSheet: the share picker's sheet, an action sheet whose buttons (image above title)
// are laid out as a grid of 80-point cells, 3 to a row in portrait and 4 in landscape, with one
// wide "取消" button of its own at the bottom. Its height follows the rows: 210, 315 or 420 points
// in portrait, 200 or 300 in landscape. It shows only in a view, flush with the view's bottom.
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/action_sheet.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"

class GVGridActionSheet : public platform::ActionSheet {
 public:
  static constexpr double kCellSize = 80;
  static constexpr double kRowPitch = 108;
  static constexpr double kTopMargin = 30;
  static constexpr double kCancelHeight = 47;
  static constexpr double kCancelBottomMargin = 20;

  GVGridActionSheet(std::vector<std::shared_ptr<platform::Button>> buttons, std::weak_ptr<platform::ActionSheetDelegate> delegate);

  const std::vector<std::shared_ptr<platform::Button>>& buttonItems() const { return buttonItems_; }
  platform::Button* myCancelButton() const { return myCancelButton_.get(); }

  void showInView(platform::View& view) override;
  void showFromBarButtonItem(platform::BarButtonItem&, bool) override {}
  void showFromRect(const platform::Rect&, platform::View&, bool) override {}
  void showFromTabBar(platform::View&) override {}
  void showFromToolbar(platform::View&) override {}
  void layoutViewInView(platform::View& view);

  // The sheet's height for its buttons and the status bar's orientation.
  double height() const;
  static double heightFor(size_t buttons, bool landscape);
  static int columnsFor(size_t buttons, bool landscape);

  void handleMyCancelButton();
  double contentHeightForWidth(double) const override { return height(); }
  void layoutSubviews() override;
  void drawRect(platform::BitmapContext&, const platform::Rect&) override {}

 private:
  static bool isLandscape();
  void formatButton(platform::Button& button);

  std::vector<std::shared_ptr<platform::Button>> buttonItems_;
  std::shared_ptr<platform::Button> myCancelButton_;
  std::shared_ptr<platform::ImageView> backgroundView_;
};
