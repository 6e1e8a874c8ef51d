/*
 * Lays out and runs a panel of buttons that slides in from below its area and out again. Showing
 * hands the sheet to PanelPresenter and animates its frame; a tap passes through buttonTapped to
 * dismissWithClickedButtonIndex, which slides the sheet away, removes it from the presenter and
 * tells the delegate. visible_ and dismissing_ guard these steps against being entered twice. The
 * height calculation, layoutSubviews and drawRect each walk the same rows and margins, so a change
 * to one must be made in the others.
 */
#include "platform/ui/action_sheet.hpp"

#include <algorithm>

#include "platform/graphics/font.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"

namespace platform {

namespace {
const Color kButtonBlue = Color::rgb255(0, 122, 255);
const Color kDestructiveRed = Color::rgb255(255, 59, 48);
const Color kGroupColor = Color::rgb255(248, 248, 248);
const Color kHairlineColor = Color::rgb255(200, 199, 204);
const Color kTitleGray = Color::rgb255(143, 143, 143);
constexpr double kCornerRadius = 4;
constexpr double kTitlePadding = 14;
}  // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, 320, 0)), delegate_(std::move(delegate)) {
  // The view itself has no background, as drawRect paints the groups and leaves the margins
  // between them clear.
  setBackgroundColor(std::nullopt);
  setOpaque(false);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFont(13));
  titleLabel_->setTextColor(kTitleGray);
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setBackgroundColor(std::nullopt);
  titleLabel_->setText(std::move(title));
  addSubview(titleLabel_);
  if (destructiveButtonTitle) destructiveButtonIndex_ = addButtonWithTitle(std::move(*destructiveButtonTitle));
  for (auto& other : otherButtonTitles) addButtonWithTitle(std::move(other));
  if (cancelButtonTitle) cancelButtonIndex_ = addButtonWithTitle(std::move(*cancelButtonTitle));
  // Styled once more, because addButtonWithTitle styled the buttons before its returned index was
  // stored as the cancel or destructive one.
  styleButtons();
}

ActionSheet::~ActionSheet() = default;

int ActionSheet::addButtonWithTitle(std::string title) {
  int index = static_cast<int>(buttons_.size());
  auto button = std::make_shared<Button>();
  button->setTitle(std::move(title), ControlStateNormal);
  button->setBackgroundColor(kGroupColor);
  // The closure holds a plain `this`: a shared pointer would make the sheet and its button keep
  // each other alive. The captured index stays right because buttons are appended and not removed.
  button->addTarget(this, ControlEventTouchUpInside, [this, index](Control&, const Event*) { buttonTapped(index); });
  buttons_.push_back(button);
  addSubview(button);
  styleButtons();
  setNeedsLayout();
  return index;
}

void ActionSheet::setCancelButtonIndex(int index) {
  cancelButtonIndex_ = index;
  styleButtons();
  setNeedsLayout();
}

// Changes a colour alone, so no layout is needed; a new cancel index also moves a button between
// the groups.
void ActionSheet::setDestructiveButtonIndex(int index) {
  destructiveButtonIndex_ = index;
  styleButtons();
}

void ActionSheet::styleButtons() {
  for (int i = 0; i < numberOfButtons(); ++i) {
    Button& b = *buttons_[static_cast<size_t>(i)];
    b.setTitleColor(i == destructiveButtonIndex_ ? kDestructiveRed : kButtonBlue, ControlStateNormal);
    b.setTitleColor(Color::white(0.6), ControlStateHighlighted);
    b.titleLabel().setFont(i == cancelButtonIndex_ ? Font::boldSystemFont(21) : Font::systemFont(21));
  }
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  Button* button = buttonAtIndex(index);
  return button ? button->titleForState(ControlStateNormal).value_or("") : std::string();
}

// An index of -1, meaning none, gives null, so callers can pass cancelButtonIndex_ without
// checking it first.
Button* ActionSheet::buttonAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return nullptr;
  return buttons_[static_cast<size_t>(index)].get();
}

int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
  }
  return -1;
}

// Takes the width inside the sheet's margins. The text wraps within that width less its padding,
// and 1e6 stands for unlimited height. Text 16 high gives 16 + 2 * 14 = 44; an empty title takes
// no room, padding included.
double ActionSheet::titleHeight(double width) const {
  if (titleLabel_->text().empty()) return 0;
  return titleLabel_->sizeThatFits({width - 2 * kTitlePadding, 1e6}).height + 2 * kTitlePadding;
}

double ActionSheet::contentHeightForWidth(double width) const {
  double inner = width - 2 * kMargin;
  // A cancel index outside the button range counts as no cancel button. For three buttons, one of
  // them cancel, and no title, the group is 2 * 44 = 88 high and the total is 8 + 88 + 8 + 44 + 8
  // = 156.
  int main = numberOfButtons() - (cancelButtonIndex_ >= 0 && cancelButtonIndex_ < numberOfButtons() ? 1 : 0);
  double groupHeight = titleHeight(inner) + main * kButtonHeight;
  double height = kMargin;
  if (groupHeight > 0) height += groupHeight + kMargin;
  if (main != numberOfButtons()) height += kButtonHeight + kMargin;
  return height;
}

Rect ActionSheet::presentationBounds() const {
  if (superview()) return superview()->bounds();
  return Screen::mainScreen().bounds();
}

void ActionSheet::layoutSubviews() {
  double width = bounds().width();
  double inner = width - 2 * kMargin;
  double y = kMargin;
  double title = titleHeight(inner);
  // Without a title the height would be 0 - 28, so it is held at zero.
  titleLabel_->setFrame(Rect(kMargin + kTitlePadding, y + kTitlePadding, std::max(0.0, inner - 2 * kTitlePadding),
                             std::max(0.0, title - 2 * kTitlePadding)));
  y += title;
  bool any = title > 0;
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i == cancelButtonIndex_) continue;
    buttons_[static_cast<size_t>(i)]->setFrame(Rect(kMargin, y, inner, kButtonHeight));
    y += kButtonHeight;
    any = true;
  }
  // The gap before cancel is added if something stands above it, as in contentHeightForWidth. In
  // the three-button case the rows start at 8 and 52, and cancel at 96 + 8 = 104.
  if (any) y += kMargin;
  if (Button* cancel = buttonAtIndex(cancelButtonIndex_)) {
    cancel->setFrame(Rect(kMargin, y, inner, kButtonHeight));
  }
}

void ActionSheet::drawRect(BitmapContext& context, const Rect&) {
  // The rounded groups behind the buttons, with hairlines between them.
  double inner = bounds().width() - 2 * kMargin;
  double title = titleHeight(inner);
  double top = kMargin, bottom = kMargin + title;
  std::vector<double> hairlines;
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i == cancelButtonIndex_) continue;
    // A line goes above a button if something lies above it in the group, so without a title the
    // first button gets none.
    if (bottom > top) hairlines.push_back(bottom);
    bottom += kButtonHeight;
  }
  context.save();
  context.setFillColor(kGroupColor);
  if (bottom > top) context.fillRoundedRect(Rect(kMargin, top, inner, bottom - top), kCornerRadius);
  if (Button* cancel = buttonAtIndex(cancelButtonIndex_)) context.fillRoundedRect(cancel->frame(), kCornerRadius);
  context.setFillColor(kHairlineColor);
  for (double y : hairlines) context.fillRect(Rect(kMargin, y - 0.25, inner, 0.5));
  context.restore();
}

void ActionSheet::showInView(View&) {
  if (visible_) return;
  // shared_from_this() requires the sheet to be owned by a shared_ptr already; one on the stack
  // cannot be shown.
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->willPresentActionSheet(*this);
  visible_ = true;
  dismissing_ = false;
  std::weak_ptr<ActionSheet> weak = self;
  // The presenter's callback holds the sheet weakly, so it does not extend its life.
  PanelPresenter::present(self, [weak] {
    if (auto sheet = weak.lock()) {
      if (auto d = sheet->delegate()) d->actionSheetCancel(*sheet);
      // The delegate may have dismissed the sheet itself in actionSheetCancel, so visible_ is
      // checked again.
      if (sheet->visible_) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex_, false);
    }
  });
  Rect area = presentationBounds();
  double height = contentHeightForWidth(area.width());
  // Buttons keep the panel's width when the screen turns.
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  View* dimming = PanelPresenter::dimmingViewFor(*this);
  // Places and lays out the sheet at its full size just below the area, so that the slide changes
  // nothing but its position. In an area 480 high, a sheet of 156 moves from y 480 to 324.
  View::performWithoutAnimation([&] {
    setFrame(Rect(0, area.maxY(), area.width(), height));
    layoutIfNeeded();
    if (dimming) dimming->setAlpha(0);
  });
  // The change block captures locals by reference and so must run before this call returns. The
  // completion can run later and uses the weak pointer instead.
  View::animateWithDuration(
      kAnimationDuration,
      [&] {
        setFrame(Rect(0, area.maxY() - height, area.width(), height));
        if (dimming) dimming->setAlpha(1);
      },
      [weak](bool) {
        // A sheet closed, or already closing, before the slide ends is not reported as presented.
        if (auto sheet = weak.lock(); sheet && sheet->visible_ && !sheet->dismissing_) {
          if (auto d = sheet->delegate()) d->didPresentActionSheet(*sheet);
        }
      });
}

void ActionSheet::showFromBarButtonItem(BarButtonItem&, bool) {
  if (Window* window = Window::keyWindow()) showInView(*window);
}

void ActionSheet::buttonTapped(int index) {
  if (!visible_ || dismissing_) return;
  // Keeps the sheet alive if the delegate drops its last reference during the click. If the
  // delegate dismisses the sheet there, with an index of its own, the call below returns at its
  // guard.
  auto keep = shared_from_this();
  if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
  if (!visible_ || dismissing_) return;
  // Set before the delegate is told, so a dismissal requested from within that callback is
  // ignored.
  dismissing_ = true;
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
  // Holds the sheet strongly until the slide ends. The flags are cleared and the panel removed
  // before did-dismiss, so the delegate can show the same sheet again from that callback.
  auto finish = [self, buttonIndex](bool) {
    self->visible_ = false;
    self->dismissing_ = false;
    PanelPresenter::remove(*self);
    if (auto d = self->delegate()) d->actionSheetDidDismissWithButtonIndex(*self, buttonIndex);
  };
  if (!animated) {
    finish(true);
    return;
  }
  View* dimming = PanelPresenter::dimmingViewFor(*this);
  Rect area = presentationBounds();
  View::animateWithDuration(kAnimationDuration, [&] {
    // Changes y alone, which keeps a size that a subclass has given the sheet.
    Rect f = frame();
    f.origin.y = area.maxY();
    setFrame(f);
    if (dimming) dimming->setAlpha(0);
  }, finish);
}

}  // namespace platform
