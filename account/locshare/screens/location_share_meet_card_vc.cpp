/*
 * Builds a card describing a meeting from a server reply and offers to close, save or share it.
 * loadView creates the fixed parts, setData fills in the texts and builds the rank row out of
 * pictures, and changeRect places the card and its close button each time the view is about to
 * appear. The share handler is one value for the whole process, so layoutButtons looks it up again
 * on each appearance. Saving and sharing both work from cardPicture, a snapshot of bg_view_ alone.
 */
#include "account/locshare/screens/location_share_meet_card_vc.hpp"

#include <cmath>
#include <cstdio>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/photo_album.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// Built on first use and never destroyed, so the handler can still be reached while other static
// objects are being torn down at exit.
LocationShareMeetCardVC::Sharer& sharer() {
  static NeverDestroyed<LocationShareMeetCardVC::Sharer> instance;
  return *instance;
}

// The rank row's words around the digits, as their pictures read.
constexpr const char* kRankOpening = "第";
constexpr const char* kRankClosing = "次相遇";
constexpr const char* kRankOpeningImage = "word1_meet.png";
constexpr const char* kRankClosingImage = "word2_meet.png";
constexpr double kRankHeight = 40;
// Exclusive upper limit for the meeting time; setData leaves the time line empty from this value
// on.
constexpr double kLatestMeetTime = 32'503'680'000;  // the year 3000

std::shared_ptr<Button> cardButton(const std::string& title, Rect frame) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(frame);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(Color{1, 1, 1, 1}, ControlStateNormal);
  button->setBackgroundColor(Color{0.93, 0.45, 0.13, 1});
  button->layer().setCornerRadius(6);
  button->titleLabel().setFont(Font::boldSystemFont(15));
  return button;
}

// The buffer is bounded: an extremely large value is cut off at 47 characters rather than written
// past the end.
std::string fixed2(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

// The leading :: is needed because the parameter has the same name as the function and hides it. A
// card already on screen adjusts its buttons only at the next layoutButtons call.
void LocationShareMeetCardVC::setSharer(Sharer sharer) { ::sharer() = std::move(sharer); }

LocationShareMeetCardVC::LocationShareMeetCardVC(std::shared_ptr<LocationShareDataManager> manager)
    : manager_(manager ? std::move(manager) : LocationShareDataManager::defaultManager()) {}

// Adds the label to bg_view_, which must therefore exist already. The side margins of 10 points
// leave a text width of 260.
std::shared_ptr<Label> LocationShareMeetCardVC::label(double y, double height, double fontSize) {
  auto text = std::make_shared<Label>(Rect(10, y, kCardWidth - 20, height));
  text->setFont(Font::systemFont(fontSize));
  text->setTextColor(Color{0.2, 0.2, 0.2, 1});
  text->setTextAlignment(TextAlignment::Center);
  bg_view_->addSubview(text);
  return text;
}

void LocationShareMeetCardVC::loadView() {
  ViewController::loadView();
  View& root = *view();
  root.setBackgroundColor(Color{0, 0, 0, 0.45});
  // Falls back to 320 points when the root has no width yet, which puts the card at x = 20. The
  // horizontal position is settled here, as changeRect only recomputes y.
  const double width = root.bounds().width() > 0 ? root.bounds().width() : kRankRowWidth;
  bg_view_ = std::make_shared<View>(Rect((width - kCardWidth) / 2, 0, kCardWidth, kCardHeight));
  bg_view_->setBackgroundColor(Color{1, 0.98, 0.94, 1});
  bg_view_->layer().setCornerRadius(10);
  root.addSubview(bg_view_);
  // The rank row is centred over a 320-point width, the card's middle under its middle.
  word_total_ = std::make_shared<View>(Rect((kCardWidth - kRankRowWidth) / 2, 24, kRankRowWidth, kRankHeight));
  // The row starts at (280 - 320) / 2 = -20 and so reaches 20 points beyond the card on both
  // sides, which keeps the two middles aligned.
  bg_view_->addSubview(word_total_);
  lable1time_ = label(84, 22, 14);
  lable2meAndFriend_ = label(120, 26, 18);
  lable3location_ = label(154, 22, 14);
  lable4beforeTime_ = label(184, 22, 14);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Turns a member function into a button handler. The weak pointer avoids a cycle in which the
  // card owns its button and the button owns the card.
  const auto act = [weak](void (LocationShareMeetCardVC::*method)()) {
    return [weak, method](Control&, const Event*) {
      // The locked pointer keeps the card alive until the method returns, which matters for close,
      // whose notification leads to the card's removal.
      if (auto self = std::static_pointer_cast<LocationShareMeetCardVC>(weak.lock())) ((*self).*method)();
    };
  };
  btnShareToMicroBlog_ = cardButton("分享", Rect(20, kCardHeight - 64, 110, 40));
  btnShareToMicroBlog_->addTarget(this, ControlEventTouchUpInside, act(&LocationShareMeetCardVC::shareToMicroBlog));
  bg_view_->addSubview(btnShareToMicroBlog_);
  btnSaveToAlbum_ = cardButton("保存到相册", Rect(kCardWidth - 130, kCardHeight - 64, 110, 40));
  btnSaveToAlbum_->addTarget(this, ControlEventTouchUpInside, act(&LocationShareMeetCardVC::saveToAlbum));
  bg_view_->addSubview(btnSaveToAlbum_);
  // The close button sits on the card's top right corner, outside the picture of the card.
  btnClose_ = cardButton("关闭", Rect(0, 0, 50, 30));
  btnClose_->addTarget(this, ControlEventTouchUpInside, act(&LocationShareMeetCardVC::close));
  // Added to the root after the card, so it lies over the card's corner; its final position comes
  // from changeRect.
  root.addSubview(btnClose_);
  layoutButtons();
  changeRect();
}

// Works out the save button's x from constants, so repeated calls do not shift it: 280 - 130 = 150
// beside the share button, (280 - 110) / 2 = 85 alone.
void LocationShareMeetCardVC::layoutButtons() {
  // Without a sharer the save button stands alone in the middle.
  const bool share = static_cast<bool>(sharer());
  btnShareToMicroBlog_->setHidden(!share);
  const Rect save = btnSaveToAlbum_->frame();
  btnSaveToAlbum_->setFrame(Rect(share ? kCardWidth - 130 : (kCardWidth - save.width()) / 2, save.y(), save.width(), save.height()));
}

void LocationShareMeetCardVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The handler may have been set or removed, and the view moved into a window, since loadView
  // ran.
  layoutButtons();
  changeRect();
}

void LocationShareMeetCardVC::changeRect() {
  // The application frame is in window points; the card's superview may sit lower.
  Rect frame = Screen::mainScreen().applicationFrame();
  // A null source view stands for window coordinates, so the conversion makes sense only once the
  // view is in a window; before that the frame is used as it is.
  if (view()->window()) frame = view()->convertRectFromView(frame, nullptr);
  const Rect card = bg_view_->frame();
  // Rounded down to whole points to keep text and edges sharp. With a frame at y = 20 and 460
  // high, the card goes to 20 + (460 - 320) / 2 = 90.
  const double y = std::floor(frame.y() + (frame.height() - card.height()) / 2);
  bg_view_->setFrame(Rect(card.x(), y, card.width(), card.height()));
  const Rect close = btnClose_->frame();
  // The button reaches 6 points past the card's right edge and is centred on its top edge; for a
  // card at y = 90 its own y is 90 - 15 = 75.
  btnClose_->setFrame(Rect(card.maxX() - close.width() + 6, y - close.height() / 2, close.width(), close.height()));
}

void LocationShareMeetCardVC::setData(const Value& reply) {
  // Loads the view first, since the labels and the rank row filled below are created in loadView.
  view();
  const Value& detail = reply["detail"];
  // The rank: the opening word's picture, one picture per decimal digit, the closing word's, the
  // row centred.
  for (const auto& piece : rankPieces_) piece->removeFromSuperview();
  rankPieces_.clear();
  // A missing rank counts as 0 and a negative one is raised to 0, so the text holds digits only
  // and no picture name is built from a minus sign.
  const int64_t rank = std::max<int64_t>(0, detail["rank"].asInt(0));
  const std::string digits = std::to_string(rank);
  rankImageNames_ = {kRankOpeningImage};
  // Rank 12 gives four names: the opening word, number_1_meet.png, number_2_meet.png and the
  // closing word.
  for (char digit : digits) rankImageNames_.push_back(std::string("number_") + digit + "_meet.png");
  rankImageNames_.push_back(kRankClosingImage);
  rankText_ = std::string(kRankOpening) + digits + kRankClosing;
  // Two passes are needed, because the first x depends on the sum of all widths. A total of 200
  // starts at x = 60; one above 320 starts at a negative x and so overflows evenly on both sides.
  double total = 0;
  for (const std::string& name : rankImageNames_) {
    auto piece = std::make_shared<ImageView>(imageNamed(name));
    piece->sizeToFit();
    total += piece->frame().width();
    rankPieces_.push_back(piece);
  }
  double x = std::floor((kRankRowWidth - total) / 2);
  for (const auto& piece : rankPieces_) {
    const Rect frame = piece->frame();
    piece->setFrame(Rect(x, std::floor((kRankHeight - frame.height()) / 2), frame.width(), frame.height()));
    x += frame.width();
    word_total_->addSubview(piece);
  }
  // A time from the server outside any calendar the card can show is left out.
  const double meetTime = detail["meet_time"].asDouble(0);
  // Both limits are exclusive, so a missing time, read as 0, leaves the line empty as well.
  lable1time_->setText(meetTime > 0 && meetTime < kLatestMeetTime ? formatDate(Date(meetTime), "yyyy年MM月dd日HH时mm分") : "");
  const std::string id = LocationShareDataManager::sessionIdText(detail["session_id"]);
  // The friend is looked up through the session named in the reply, which need not be the current
  // one.
  const LocationShareSession session = manager_->getSessionBySessionId(id);
  lable2meAndFriend_->setText("我和" + LocationShareDataManager::getFriendName(manager_->getFriend(session)));
  // meet_y is printed as the latitude and meet_x as the longitude, each with two decimals.
  lable3location_->setText("相遇在北纬" + fixed2(detail["meet_y"].asDouble(0)) + "˚东经" + fixed2(detail["meet_x"].asDouble(0)) + "˚");
  // The cast drops the fraction instead of rounding: 12.9 is shown as 12.
  lable4beforeTime_->setText("曾经相距" + std::to_string(static_cast<int64_t>(detail["meet_distance"].asDouble(0))) + "米");
  // Uses the reply's own session id, and comes last, after all the texts have been set.
  manager_->markMeetCardShowed(id);
}

std::string LocationShareMeetCardVC::rankText() const { return rankText_; }

// Only asks for the removal; the card does not take itself off the screen.
void LocationShareMeetCardVC::close() {
  GVUserActionStatistics::accumulate("I_TA_MEET_C");
  NotificationCenter::defaultCenter().post(GVLocationShareGetMeetCardNotification);
}

// The dimmed backdrop and the close button belong to the root and are left out; the share and save
// buttons are children of bg_view_ and are part of the picture.
ImageRef LocationShareMeetCardVC::cardPicture() const { return Renderer::snapshot(*bg_view_); }

void LocationShareMeetCardVC::shareToMicroBlog() {
  GVUserActionStatistics::accumulate("I_TA_MEET_BLG");
  // Tested again at the tap, because the handler can be cleared while the button is still visible.
  // The tap is counted either way.
  if (sharer()) sharer()(kShareText, cardPicture());
}

void LocationShareMeetCardVC::saveToAlbum() {
  if (View* top = GVToastView::topView()) GVToastView::toastViewWithText("正在保存图片...")->showInView(*top, 0);
  GVUserActionStatistics::accumulate("I_TA_MEET_PIC");
  const ImageRef picture = cardPicture();
  // A missing picture is turned into an error result, so it takes the same path as a failed write:
  // a log entry with the cause and an alert with a general message.
  Result<std::filesystem::path> saved = picture ? PhotoAlbum().save(*picture, Clock::current()->wallTime())
                                                : Result<std::filesystem::path>(Error{"PhotoAlbum", 1, "the card has no picture", Value()});
  if (!saved) log(LogLevel::Warning, "LocationShare", "the meet card was not saved: " + saved.error().description);
  // The alert has a single button and nothing to decide, hence the empty delegate.
  lastAlert_ = std::make_shared<AlertView>("位置共享", saved ? "已保存到系统相册。" : "图片保存失败",
                                           std::weak_ptr<AlertViewDelegate>(), "我知道了");
  lastAlert_->show();
}
