/*
 * Creates the dimming view, the panel and the cancel button once, and the title buttons anew on
 * each show, then slides the panel in from below the visible area. A tap on a title or on cancel
 * goes through one handler, which turns the button into an index and starts the dismissal.
 * Dismissal tells the delegate first and then takes the sheet out of its superview, at once or
 * after the slide-out.
 */
#include "widgets/gv_action_sheet.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"

using namespace platform;

namespace {
const Color kTitleColor = Color::rgb255(46, 123, 228);
const Color kWarningTitleColor = Color::rgb255(246, 52, 70);

// The match is on the exact text, so a title with other wording or an added space gets the normal
// colour.
bool isWarningTitle(const std::string& title) { return title == "退出导航" || title == "退出登录"; }

// The caps keep the left and top edges of the image unstretched, so one small picture serves every
// width. A null image is passed on as null.
ImageRef capped(const char* name, int leftCap, int topCap) {
  ImageRef image = imageNamed(name);
  return image ? image->stretchableImage(leftCap, topCap) : image;
}
}  // namespace

GVActionSheet::GVActionSheet(std::vector<std::string> titles) : View(Rect()), titles_(std::move(titles)) {
  setBackgroundColor(std::nullopt);
  setOpaque(false);
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

  backgroundView_ = std::make_shared<View>(Rect());
  backgroundView_->setBackgroundColor(Color::black());
  backgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  addSubview(backgroundView_);

  actionsPanel_ = std::make_shared<View>(Rect());
  actionsPanel_->setBackgroundColor(std::nullopt);
  actionsPanel_->setOpaque(false);
  actionsPanel_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  auto panelBackground = std::make_shared<ImageView>(capped("action_bg.png", 30, 30));
  panelBackground->setFrame(Rect());
  panelBackground->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  actionsPanel_->addSubview(panelBackground);
  addSubview(actionsPanel_);

  cancelButton_ = makeButton("取消", "action_button.png");
  addSubview(cancelButton_);
}

std::shared_ptr<Button> GVActionSheet::makeButton(const std::string& title, const char* background) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(isWarningTitle(title) ? kWarningTitleColor : kTitleColor, ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(20));
  button->setBackgroundImage(capped(background, 30, 0), ControlStateNormal);
  button->setBackgroundImage(capped("action_button_press.png", 30, 0), ControlStateHighlighted);
  button->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // The sheet owns its buttons, so the action may refer to the sheet itself.
  button->addTarget(this, ControlEventTouchUpInside,
                    [this](Control& sender, const Event*) { handleButtonClicked(static_cast<Button&>(sender)); });
  return button;
}

void GVActionSheet::clearButtons() {
  for (const auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
}

void GVActionSheet::buildButtons() {
  assertMainThread("GVActionSheet::buildButtons");
  // Old buttons leave the panel first; otherwise a second show would stack new ones over them.
  clearButtons();
  for (const std::string& title : titles_) buttons_.push_back(makeButton(title, "action_button_main.png"));
}

void GVActionSheet::showInView(View& view) {
  assertMainThread("GVActionSheet::showInView");
  // Rebuilding here lets titles set since the last show take effect.
  buildButtons();
  setFrame(view.bounds());
  backgroundView_->setFrame(bounds());
  view.addSubview(std::static_pointer_cast<GVActionSheet>(shared_from_this()));

  const Size area = bounds().size;
  // Two titles give 48 * 2 + 88 = 184: the titles sit at y 16 and 64, cancel at 184 - 60 = 124,
  // which leaves 16 below its height of 44.
  const double panelHeight = panelHeightForButtonCount(buttons_.size());
  // Starts with its top on the sheet's bottom edge, out of sight, for the animation below to
  // raise.
  actionsPanel_->setFrame(Rect(0, area.height, area.width, panelHeight));
  // The constructor adds the background image to the panel before anything else, so it is the
  // front of the list. A view inserted ahead of it would be stretched in its place.
  actionsPanel_->subviews().front()->setFrame(actionsPanel_->bounds());
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame(Rect(8, kButtonStep * static_cast<double>(i) + 16, area.width - 16, kButtonHeight));
    actionsPanel_->addSubview(buttons_[i]);
  }
  cancelButton_->setFrame(Rect(8, panelHeight - 60, area.width - 16, kButtonHeight));
  // Inside the panel the cancel button slides along with the titles.
  actionsPanel_->addSubview(cancelButton_);

  backgroundView_->setAlpha(0);
  View::animateWithDuration(kAnimationSeconds, [&] {
    actionsPanel_->setFrame(Rect(0, area.height - panelHeight, area.width, panelHeight));
    backgroundView_->setAlpha(kDimmingAlpha);
  });
}

void GVActionSheet::handleButtonClicked(Button& button) {
  auto found = std::find_if(buttons_.begin(), buttons_.end(), [&](const auto& b) { return b.get() == &button; });
  // The position in buttons_ is the position the title had in titles_ when the buttons were last
  // built.
  const int32_t index = found == buttons_.end() ? kNotFoundIndex : static_cast<int32_t>(found - buttons_.begin());
  dismissWithClickedButtonIndex(index, true);
}

void GVActionSheet::dismissWithClickedButtonIndex(int32_t buttonIndex, bool animated) {
  assertMainThread("GVActionSheet::dismissWithClickedButtonIndex");
  // Held until the end: the delegate may drop its reference.
  auto self = shared_from_this();
  // The delegate hears while the sheet is still in its superview and before any animation starts.
  if (auto delegate = delegate_.lock()) delegate->gvActionSheetClickedButtonAtIndex(*this, buttonIndex);
  if (!animated) {
    removeFromSuperview();
    return;
  }
  const Rect panel = actionsPanel_->frame();
  // The completion holds the sheet weakly, so a running slide-out does not prolong its life; if it
  // is gone by then, nothing is left to remove.
  std::weak_ptr<View> weak = self;
  View::animateWithDuration(
      kAnimationSeconds,
      [&] {
        // Only the top edge moves, to the sheet's bottom edge; the size stays, so the buttons keep
        // their layout on the way out.
        actionsPanel_->setFrame(Rect(panel.x(), bounds().height(), panel.width(), panel.height()));
        backgroundView_->setAlpha(0);
      },
      [weak](bool) {
        if (auto sheet = weak.lock()) sheet->removeFromSuperview();
      });
}
