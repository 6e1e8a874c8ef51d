/*
 * Lays out the given buttons as a grid with a cancel button below. showInView lets the base class
 * show the sheet, then places it at the view's bottom and forces a layout; layoutSubviews adds
 * buttons that have no superview yet and positions them all. The button count and the status bar's
 * orientation decide both columns and height, so the two calculations must agree.
 */
#include "share/picker/gv_grid_action_sheet.hpp"

#include <cmath>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"

using namespace platform;

GVGridActionSheet::GVGridActionSheet(std::vector<std::shared_ptr<Button>> buttons, std::weak_ptr<ActionSheetDelegate> delegate)
    : ActionSheet({}, std::move(delegate), std::nullopt, std::nullopt), buttonItems_(std::move(buttons)) {
  backgroundView_ = std::make_shared<ImageView>();
  backgroundView_->setBackgroundColor(Color{247 / 255.0, 247 / 255.0, 247 / 255.0, 1});
  backgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Added before any button, so it lies beneath them.
  addSubview(backgroundView_);
}

bool GVGridActionSheet::isLandscape() { return platform::isLandscape(Application::sharedApplication().statusBarOrientation()); }

// Fewer buttons than columns spread over the full width. Zero buttons still give one column,
// because layoutSubviews divides by this number.
int GVGridActionSheet::columnsFor(size_t buttons, bool landscape) {
  const int columns = landscape ? 4 : 3;
  return static_cast<int>(std::min<size_t>(columns, std::max<size_t>(buttons, 1)));
}

// The heights leave room for three rows in portrait and two in landscape, so nine and eight
// buttons at most. Three rows end at 30 + 2 * 108 + 80 = 326, above the cancel button's top at 420
// - 20 - 47 = 353.
double GVGridActionSheet::heightFor(size_t buttons, bool landscape) {
  if (landscape) return buttons <= 4 ? 200 : 300;
  if (buttons <= 3) return 210;
  return buttons <= 6 ? 315 : 420;
}

double GVGridActionSheet::height() const { return heightFor(buttonItems_.size(), isLandscape()); }

void GVGridActionSheet::showInView(View& view) {
  assertMainThread("GVGridActionSheet::showInView");
  // The base class goes first because the placement converts into the sheet's superview.
  ActionSheet::showInView(view);
  layoutViewInView(view);
}

void GVGridActionSheet::layoutViewInView(View& view) {
  const Rect bounds = view.bounds();
  // The view's bottom edge in the coordinates the sheet is placed in.
  const Rect inWindow = view.convertRectToView(bounds, superview());
  setFrame(Rect(inWindow.x(), inWindow.maxY() - height(), bounds.width(), height()));
  setNeedsLayout();
  layoutIfNeeded();
}

void GVGridActionSheet::formatButton(Button& button) {
  button.setBounds(Rect(0, 0, kCellSize, kCellSize));
  if (button.titleForState(ControlStateNormal).value_or("").empty()) return;
  button.titleLabel().setFont(Font::systemFont(14));
  button.setTitleColor(Color{0.2, 0.2, 0.2, 1}, ControlStateNormal);
  // Lays the button out now, because the insets below are computed from the image's and title's
  // frames.
  button.layoutIfNeeded();
  const Size image = button.imageView().frame().size;
  const Size title = button.titleLabel().frame().size;
  // Puts the title under the image, 5 points apart when the content is centred. A 60 by 60 image
  // with a 28 by 17 title gives title insets of left -60, bottom -65 and image insets of top -22,
  // right -28.
  button.setTitleEdgeInsets(EdgeInsets{0, -image.width, -(image.height + 5), 0});
  button.setImageEdgeInsets(EdgeInsets{-(title.height + 5), 0, 0, -title.width});
}

void GVGridActionSheet::layoutSubviews() {
  const Rect bounds = this->bounds();
  backgroundView_->setFrame(bounds);
  const int columns = columnsFor(buttonItems_.size(), isLandscape());
  // Equal gaps between and beside the columns: at width 320 with 3 columns, (320 - 240) / 4 = 20,
  // so cells start at 20, 120 and 220.
  const double gap = (bounds.width() - columns * kCellSize) / (columns + 1);
  for (size_t i = 0; i < buttonItems_.size(); ++i) {
    Button& button = *buttonItems_[i];
    // Layout runs many times; this keeps formatting and adding to the first one.
    if (!button.superview()) {
      formatButton(button);
      addSubview(buttonItems_[i]);
    }
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    button.setFrame(Rect(std::round(column * kCellSize + gap * (column + 1)), std::round(row * kRowPitch + kTopMargin),
                         button.frame().width(), button.frame().height()));
  }
  // Created at the first layout because shared_from_this cannot be used in the constructor.
  if (!myCancelButton_) {
    myCancelButton_ = std::make_shared<Button>();
    if (auto normal = imageNamedIfPresent("action_button")) {
      myCancelButton_->setBackgroundImage(normal->stretchableImage(30, 0), ControlStateNormal);
    }
    if (auto pressed = imageNamedIfPresent("action_button_press")) {
      myCancelButton_->setBackgroundImage(pressed->stretchableImage(30, 0), ControlStateHighlighted);
    }
    myCancelButton_->setTitle("取消", ControlStateNormal);
    myCancelButton_->setTitleColor(Color{46 / 255.0, 123 / 255.0, 228 / 255.0, 1}, ControlStateNormal);
    // The sheet owns the button and the button holds this handler, so a strong pointer would keep
    // the sheet alive for good.
    auto weak = std::weak_ptr<GVGridActionSheet>(std::static_pointer_cast<GVGridActionSheet>(shared_from_this()));
    myCancelButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
      if (auto sheet = weak.lock()) sheet->handleMyCancelButton();
    });
    addSubview(myCancelButton_);
  }
  // Lines up with the outer edges of the grid: a gap of 20 at width 320 gives x 20 and width 280.
  myCancelButton_->setFrame(Rect(std::round(gap), std::round(bounds.height() - kCancelBottomMargin - kCancelHeight),
                                 std::round(bounds.width() - 2 * gap), kCancelHeight));
}

void GVGridActionSheet::handleMyCancelButton() { dismissWithClickedButtonIndex(cancelButtonIndex(), true); }
