// The scene bar of a scenic area: the engine switches it on and off (tasks 20 and 21) and sends
// the scenes (task 22); the quit button leaves the area (message 19), a scene button starts its
// panorama. Thumbnails come from the image download manager, keyed by panorama id.
#include <cmath>
#include <cstring>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/view/q_street_view.hpp"
#include "streetview/view/sv_label_bitmaps.hpp"

using namespace platform;

namespace {

constexpr const char* kExitIcon = "VURNStreetView.bundle/ic_exit.png";
constexpr const char* kExitBackground = "VURNStreetView.bundle/ic_exit_bg.png";
constexpr const char* kBarNormal = "VURNStreetView.bundle/bar_normal.png";
constexpr const char* kBarPress = "VURNStreetView.bundle/bar_press.png";
constexpr int32_t kMotionPauseFrames = 36;
constexpr int32_t kQuitParkMessage = 19;

std::shared_ptr<const Image> resource(std::string_view name) { return svbitmaps::resourceImage(name); }

// Text of a fixed engine field, cut at its terminator.
std::string fieldText(const char* text, size_t size) { return text ? std::string(text, strnlen(text, size)) : std::string(); }

}  // namespace

namespace {

// A thumbnail as large as a bar button: the scene pictures come at panorama sizes.
std::shared_ptr<const Image> buttonSized(const std::shared_ptr<const Image>& image, double side) {
  // Null in gives null out, which lets callers clear a button's picture through the same path. The
  // picture is drawn into a square without keeping its proportions: 1024 by 512 is squeezed to
  // side by side.
  if (!image) return nullptr;
  auto context = BitmapContext::create({side, side}, image->scale());
  // Without a bitmap context the full-size picture is used rather than none.
  if (!context) return image;
  context->drawImage(*image, Rect(platform::Point(), Size{side, side}));
  return context->makeImage();
}

}  // namespace

std::shared_ptr<const Image> QStreetView::stretchImageWithName(std::string_view name) {
  auto image = resource(name);
  if (!image) return nullptr;
  // The floor of 0 keeps the inset from going negative for a picture less than 2 points wide.
  const double capWidth = std::max(0.0, image->size().width - 2);
  return image->resizableImage(EdgeInsets{0, capWidth, 0, capWidth}, ImageResizingMode::Stretch);
}

std::shared_ptr<const Image> QStreetView::stretchedImage(const std::shared_ptr<const Image>& image) {
  if (!image) return nullptr;
  // The whole picture is redrawn 8 points smaller each way, not cropped: 60 by 60 becomes 52 by
  // 52. The floor of 1 keeps the size valid for tiny artwork, so a width of 6 gives 1 and not -2.
  const Size size{std::max(1.0, image->size().width - 8), std::max(1.0, image->size().height - 8)};
  auto context = BitmapContext::create(size, 1.0);
  if (!context) return image;
  context->drawImage(*image, Rect(platform::Point(), size));
  return context->makeImage();
}

// Builds the bar, its highlight frame and the name label once, with the bar hidden until
// showQuitBtnOfParkview shows it. The view must already be owned by a shared_ptr, because the
// download manager's delegate is made from shared_from_this.
void QStreetView::createStreetViewBar() {
  const double height = frame().height();
  quitParkViewBtn_ = std::make_shared<Button>(Rect(0, 0, kBarButtonSize, kBarButtonSize));
  quitParkViewBtn_->setBackgroundColor(std::nullopt);
  quitParkViewBtn_->addTarget(this, ControlEventTouchUpInside, [this](Control& control, const Event*) {
    streetViewBarButtonEvent(static_cast<Button&>(control));
  });
  const auto exitIcon = stretchImageWithName(kExitIcon);
  for (unsigned state : {ControlStateNormal, ControlStateHighlighted, ControlStateSelected}) quitParkViewBtn_->setImage(exitIcon, state);
  if (auto background = resource(kExitBackground)) {
    quitParkViewBtn_->setBackgroundImage(background->stretchableImage(3, 0), ControlStateNormal);
  } else {
    // Without the artwork: a dark square that says what it does.
    quitParkViewBtn_->setBackgroundColor(Color::black().withAlpha(0.6));
    quitParkViewBtn_->setTitle(std::string("退出"), ControlStateNormal);
    quitParkViewBtn_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    quitParkViewBtn_->titleLabel().setFont(Font::systemFont(13));
  }
  quitParkViewBtn_->setHidden(true);

  streetViewBar_ = std::make_shared<ScrollView>(Rect(10, height - kBarButtonSize - 10, frame().width() - 20, kBarButtonSize));
  streetViewBar_->setBackgroundColor(std::nullopt);
  // The flexible width and top margin keep the bar at the bottom edge when the view is resized.
  streetViewBar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  streetViewBar_->setPagingEnabled(false);
  streetViewBar_->setShowsHorizontalScrollIndicator(false);
  streetViewBar_->setShowsVerticalScrollIndicator(false);
  // The highlight frame reaches 5 points beyond a button on each side and so beyond the bar's own
  // height; clipping would cut it off.
  streetViewBar_->setClipsToBounds(false);
  streetViewBar_->setHidden(true);

  GVStreetViewBarItem quit;
  quit.itemType = 1;
  quit.overviewImage = stretchImageWithName(kBarNormal);
  // streetViewBarList_ and streetViewButtonList_ run in parallel: one index means the same entry
  // in both, and entry 0 is the quit item. Code that adds to or clears one must do the same to the
  // other.
  streetViewBarList_ = {quit};
  streetViewBar_->addSubview(quitParkViewBtn_);
  streetViewButtonList_ = {quitParkViewBtn_};
  Rect barFrame = streetViewBar_->frame();
  // The quit button is the only entry so far, so the bar shrinks to one button.
  // updateStreetViewBar widens it once scenes arrive.
  barFrame.size.width = kBarButtonSize;
  streetViewBar_->setFrame(barFrame);
  streetViewBar_->setContentSize({kBarButtonSize, kBarButtonSize});

  overImageButton_ = std::make_shared<Button>(Rect(-5, -5, kBarButtonSize + 10, kBarButtonSize + 10));
  // The highlight lies on top of the selected button, so it must let touches through to it.
  overImageButton_->setUserInteractionEnabled(false);
  overImageButton_->setClipsToBounds(true);
  // Without the pressed artwork, an orange border marks the selected scene.
  if (!resource(kBarPress)) {
    overImageButton_->layer().setBorderWidth(3);
    overImageButton_->layer().setBorderColor(Color::rgb255(255, 160, 0));
  }
  overImageButton_->setHidden(true);
  streetViewBar_->addSubview(overImageButton_);
  addSubview(streetViewBar_);

  // The label starts with an empty frame and takes no room until updateStreetViewBarLabel sizes
  // it. Its position comes from setQuitButtonFrame.
  streetViewBarLabel_ = std::make_shared<Label>(Rect());
  streetViewBarLabel_->setAlpha(0.6);
  streetViewBarLabel_->setBackgroundColor(Color::black());
  streetViewBarLabel_->setFont(Font::systemFont(12));
  streetViewBarLabel_->setTextColor(Color::whiteColor());
  streetViewBarLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(streetViewBarLabel_);

  imageDownloadMgr_ = QImageDownloadMgr::create();
  // Finished thumbnails come back through notifyImageDownloadMgr.
  imageDownloadMgr_->setDelegate(std::weak_ptr<QImageDownloadMgrDelegate>(std::static_pointer_cast<QStreetView>(shared_from_this())));
  // -1 means that no scene is selected; updateStreetViewBar then looks for the panorama on screen
  // among the new scenes.
  streetViewBarSelectIndex_ = -1;
}

// The bar and the logo take turns: showing one hides the other. The null checks allow a call
// before either exists.
void QStreetView::showQuitBtnOfParkview(bool show) {
  if (streetViewBar_) streetViewBar_->setHidden(!show);
  if (logoImageView_) logoImageView_->setHidden(show);
  if (quitParkViewBtn_) quitParkViewBtn_->setHidden(!show);
  // Hiding the bar forgets the selection, so the next scene list is matched against the current
  // panorama and not against an old position.
  if (streetViewBar_ && streetViewBar_->isHidden()) streetViewBarSelectIndex_ = -1;
  withDelegate([&](QStreetViewDelegate& d) { d.streetViewShowQuitBtnOfParkview(*this, show); });
}

void QStreetView::handlePhotosInParkView(const _LibToAppTaskInfo& task) {
  std::vector<GVStreetViewBarItem> items;
  const auto size = static_cast<int32_t>(sizeof(SVParkPhotoRecord));
  // The length must be a whole, non-zero number of records. Data of two and a half records is
  // refused entirely, and the empty list then leaves just the quit button in the bar.
  if (task.hasData && task.data && task.length >= size && task.length % size == 0) {
    const auto* records = reinterpret_cast<const SVParkPhotoRecord*>(task.data);
    for (int32_t i = 0; i < task.length / size; ++i) {
      SVParkPhotoRecord record;
      // Fields are read from a local copy, so the task's bytes need not be aligned for the record.
      std::memcpy(&record, &records[i], sizeof(record));
      GVStreetViewBarItem item;
      item.itemType = 2;
      item.svid = record.svid ? std::string(record.svid) : std::string();
      item.name = record.photo ? fieldText(record.photo->name, sizeof(record.photo->name)) : std::string();
      // The suffix begins with an ampersand, so the address from the engine is expected to carry a
      // query already.
      item.url = fieldText(record.imageUrl, sizeof(record.imageUrl)) + "&from=ios";
      item.dir = record.dir;
      item.pitch = record.pitch;
      item.x = record.x;
      item.y = record.y;
      item.zoom = record.zoom;
      items.push_back(std::move(item));
    }
  }
  updateStreetViewBar(items);
}

void QStreetView::updateStreetViewBar(const std::vector<GVStreetViewBarItem>& items) {
  if (!streetViewBar_) return;
  for (size_t i = 0; i < streetViewButtonList_.size(); ++i) {
    // The selection is saved as a position before the old buttons go, so it survives a rebuild by
    // index and not by panorama id.
    if (streetViewButtonList_[i]->isSelected()) streetViewBarSelectIndex_ = static_cast<int32_t>(i);
    streetViewButtonList_[i]->removeFromSuperview();
  }
  streetViewButtonList_ = {quitParkViewBtn_};
  streetViewBar_->addSubview(quitParkViewBtn_);
  GVStreetViewBarItem quit;
  quit.itemType = 1;
  quit.overviewImage = stretchImageWithName(kBarNormal);
  streetViewBarList_ = {quit};

  std::string currentSvid;
  // The engine is asked for the current panorama only when nothing is selected; an existing
  // selection is not overridden by it.
  if (streetViewBarSelectIndex_ == -1) {
    const _StreetViewInfo info = streetviewInfo();
    if (info.svid) currentSvid = info.svid;
  }
  const auto normal = stretchedImage(resource(kBarNormal));
  for (const GVStreetViewBarItem& item : items) {
    // Taken before the push, so the first scene gets index 1 and sits one kBarStep to the right of
    // the quit button.
    const size_t index = streetViewBarList_.size();
    streetViewBarList_.push_back(item);
    auto button = std::make_shared<Button>(Rect(kBarStep * static_cast<double>(index), 0, kBarButtonSize, kBarButtonSize));
    button->setBackgroundColor(normal ? std::nullopt : std::optional<Color>(Color::whiteColor().withAlpha(0.8)));
    button->setBackgroundImage(normal, ControlStateNormal);
    button->setBackgroundImage(normal, ControlStateHighlighted);
    button->addTarget(this, ControlEventTouchUpInside, [this](Control& control, const Event*) {
      streetViewBarButtonEvent(static_cast<Button&>(control));
    });
    button->setClipsToBounds(true);
    streetViewButtonList_.push_back(button);
    streetViewBar_->addSubview(button);
    // If several scenes carry the current id, the last one is selected.
    if (!currentSvid.empty() && currentSvid == item.svid) streetViewBarSelectIndex_ = static_cast<int32_t>(index);
  }
  const auto buttons = static_cast<int32_t>(streetViewButtonList_.size());
  // The lower bound excludes both -1 and the quit button; the upper one covers a new list shorter
  // than the one the position came from.
  if (buttons >= 2 && streetViewBarSelectIndex_ > 0 && streetViewBarSelectIndex_ < buttons) {
    Button& selected = *streetViewButtonList_[static_cast<size_t>(streetViewBarSelectIndex_)];
    selected.setSelected(true);
    overImageButton_->setFrame(Rect(selected.frame().origin.x - 5, selected.frame().origin.y - 5, 62, 62));
    // The scene buttons were added after the highlight and would otherwise cover it.
    streetViewBar_->bringSubviewToFront(overImageButton_.get());
    overImageButton_->setHidden(false);
  }
  const double contentWidth = kBarStep * static_cast<double>(streetViewBarList_.size());
  const double width = frame().width();
  // The bar is as wide as its content until it meets the 10 point margins. In a view 320 wide,
  // content of 240 gives a bar of 240, while content of 420 gives 300 and scrolls.
  streetViewBar_->setFrame(Rect(10, frame().height() - kBarButtonSize - 10, std::min(width - 20, contentWidth), kBarButtonSize));
  streetViewBar_->setContentSize({contentWidth, kBarButtonSize});

  const auto pressed = resource(kBarPress);
  // Thumbnails are filled in after the selection is made, because the selected button's picture
  // also goes into the highlight frame.
  for (size_t i = 1; streetViewBarList_.size() >= 2 && i < streetViewBarList_.size(); ++i) {
    GVStreetViewBarItem& item = streetViewBarList_[i];
    Button& button = *streetViewButtonList_[i];
    if (auto cached = imageDownloadMgr_->imageFromCache(item.svid)) {
      const auto shown = buttonSized(cached, kBarButtonSize - 8);
      for (unsigned state : {ControlStateNormal, ControlStateHighlighted, ControlStateSelected}) button.setImage(shown, state);
      // The item keeps the picture at its original size, so the highlight can later be drawn from
      // it at a different size than the button.
      item.overviewImage = cached;
      if (button.isSelected()) {
        for (unsigned state : {ControlStateNormal, ControlStateHighlighted}) {
          overImageButton_->setBackgroundImage(pressed, state);
          overImageButton_->setImage(buttonSized(cached, kBarButtonSize), state);
        }
      }
    } else if (!imageDownloadMgr_->imageExistInDownloadTask(item.svid)) {
      // Reached only when the picture is neither cached nor queued, so repeated rebuilds do not
      // queue it twice. The id given here is the identifier that notifyImageDownloadMgr looks up.
      imageDownloadMgr_->addImageDownloadTask(item.svid, item.url);
    }
  }
  const _StreetViewInfo info = streetviewInfo();
  // Comes last because the name may be taken from the list and selection just rebuilt.
  updateParkViewName(&info);
}

// Marks a scene in the bar without starting its panorama, unlike streetViewBarButtonEvent. The
// search skips the quit item and stops at the first match; an unknown id changes nothing.
void QStreetView::selectScene(const std::string& svid) {
  for (size_t i = 1; i < streetViewBarList_.size() && i < streetViewButtonList_.size(); ++i) {
    if (streetViewBarList_[i].svid != svid) continue;
    Button& button = *streetViewButtonList_[i];
    button.setSelected(true);
    streetViewBarSelectIndex_ = static_cast<int32_t>(i);
    overImageButton_->setFrame(Rect(button.frame().origin.x - 5, button.frame().origin.y - 5, 62, 62));
    streetViewBar_->bringSubviewToFront(overImageButton_.get());
    overImageButton_->setHidden(false);
    return;
  }
}

// Empties both lists together, quit button included. That button survives through
// quitParkViewBtn_, so this can run inside its own event, and updateStreetViewBar puts it back.
void QStreetView::clearStreetViewItems() {
  for (const auto& button : streetViewButtonList_) button->removeFromSuperview();
  streetViewButtonList_.clear();
  streetViewBarList_.clear();
  if (overImageButton_) overImageButton_->setHidden(true);
  streetViewBarSelectIndex_ = -1;
}

void QStreetView::streetViewBarButtonEvent(Button& button) {
  // The list size stands for "not found", so a button that is no longer in the list falls out at
  // the bounds check below.
  size_t index = streetViewButtonList_.size();
  for (size_t i = 0; i < streetViewButtonList_.size(); ++i) {
    if (streetViewButtonList_[i].get() == &button) index = i;
  }
  if (index >= streetViewButtonList_.size() || index >= streetViewBarList_.size()) return;
  // Copied, not referenced: the list may be cleared or rebuilt while the event is handled, and the
  // id is still needed for the call at the end.
  const GVStreetViewBarItem item = streetViewBarList_[index];
  if (item.itemType == 1) {
    quitParkViewEventDown();
    clearStreetViewItems();
    return;
  }
  if (item.itemType != 2) return;
  // One scene is selected at a time. The loop starts at 1 since the quit button is not selected
  // here.
  for (size_t i = 1; i < streetViewButtonList_.size(); ++i) streetViewButtonList_[i]->setSelected(false);
  button.setSelected(true);
  streetViewBarSelectIndex_ = static_cast<int32_t>(index);
  overImageButton_->setFrame(Rect(button.frame().origin.x - 5, button.frame().origin.y - 5, 62, 62));
  for (unsigned state : {ControlStateNormal, ControlStateHighlighted}) {
    overImageButton_->setBackgroundImage(resource(kBarPress), state);
    // A scene whose thumbnail has not arrived yet gives an empty highlight; notifyImageDownloadMgr
    // fills it later because the button is selected by then.
    overImageButton_->setImage(buttonSized(item.overviewImage, kBarButtonSize), state);
  }
  streetViewBar_->bringSubviewToFront(overImageButton_.get());
  overImageButton_->setHidden(false);
  pauseDeviceMotion(kMotionPauseFrames);
  startStreetBySvid(item.svid.c_str(), item.x, item.y);
}

// Tells the engine first and the delegate second. Hiding the bar is not done here but in
// showQuitBtnOfParkview.
void QStreetView::quitParkViewEventDown() {
  pauseDeviceMotion(kMotionPauseFrames);
  send(kQuitParkMessage, nullptr, 0);
  withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyActionEvent(*this, 1); });
}

// Gives the picture to the first entry with this id. If the bar was cleared or rebuilt without
// that scene during the download, nothing matches and nothing changes. A null image clears the
// button's picture and, for the selected scene, the highlight's background too.
void QStreetView::notifyImageDownloadMgr(QImageDownloadMgr&, const std::string& identifier, const std::shared_ptr<const Image>& image) {
  for (size_t i = 0; i < streetViewBarList_.size() && i < streetViewButtonList_.size(); ++i) {
    if (streetViewBarList_[i].svid != identifier) continue;
    streetViewBarList_[i].overviewImage = image;
    Button& button = *streetViewButtonList_[i];
    const auto shown = buttonSized(image, kBarButtonSize);
    for (unsigned state : {ControlStateNormal, ControlStateHighlighted, ControlStateSelected}) button.setImage(shown, state);
    if (button.isSelected()) {
      for (unsigned state : {ControlStateNormal, ControlStateHighlighted}) {
        overImageButton_->setBackgroundImage(image ? resource(kBarPress) : nullptr, state);
        overImageButton_->setImage(shown, state);
      }
    }
    return;
  }
}

// Shows what follows the first comma: "Park,East Gate" gives "East Gate", and "a,b,c" gives "b,c".
// With no comma, or with nothing after it, the selected scene's name is used, and without a
// selection the label is emptied. A missing name leaves the label as it is.
void QStreetView::updateParkViewName(const _StreetViewInfo* info) {
  if (!info) return;
  const char* address = info->parkViewName;
  if (!address) return;
  const std::string text(address);
  const size_t comma = text.find(',');
  std::string shown;
  if (comma != std::string::npos && comma + 1 < text.size()) {
    shown = text.substr(comma + 1);
  } else if (streetViewBarSelectIndex_ >= 0 && static_cast<size_t>(streetViewBarSelectIndex_) < streetViewBarList_.size()) {
    shown = streetViewBarList_[static_cast<size_t>(streetViewBarSelectIndex_)].name;
  }
  updateStreetViewBarLabel(shown);
}

void QStreetView::updateStreetViewBarLabel(const std::string& text) {
  if (!streetViewBarLabel_) return;
  streetViewBarLabel_->setText(text);
  Rect frame = streetViewBarLabel_->frame();
  if (text.empty()) {
    // An empty text collapses the label to nothing, so its dark background does not remain as a
    // bare box.
    frame.size = Size();
  } else {
    const Size measured = sizeOfText(text, *streetViewBarLabel_->font());
    // Adding 1 before cutting the fraction leaves room for the last line of pixels: a measured
    // height of 14.3 gives 15, and 4 points of padding make 19. The width gets 8 points of padding
    // but stays within the view's width less 20.
    const double height = std::trunc(measured.height + 1);
    frame.size = Size{std::min(measured.width + 8, this->frame().width() - 20), height + 4};
  }
  streetViewBarLabel_->setFrame(frame);
}

// Moves the name label, not a button. Only the origin of rect is used, since
// updateStreetViewBarLabel decides the size.
void QStreetView::setQuitButtonFrame(const Rect& rect) {
  if (!streetViewBarLabel_) return;
  Rect frame = streetViewBarLabel_->frame();
  frame.origin = rect.origin;
  streetViewBarLabel_->setFrame(frame);
}

// Puts the logo and the bar back at the bottom edge for the view's present size. In a view 480
// high, a logo 20 high goes to y 454. The bar gets the full width less its margins whatever it
// holds; the next updateStreetViewBar fits it to its content again.
void QStreetView::resetViewAfterAnimation() {
  const double width = frame().width();
  const double height = frame().height();
  if (logoImageView_) {
    const Size size = logoImageView_->frame().size;
    logoImageView_->setFrame(Rect(6, height - 6 - size.height, size.width, size.height));
  }
  if (streetViewBar_) streetViewBar_->setFrame(Rect(10, height - kBarButtonSize - 10, width - 20, kBarButtonSize));
}
