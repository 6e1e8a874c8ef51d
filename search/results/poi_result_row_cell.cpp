/*
 * Turns a place record into one list row. The constructor makes the subviews once; show() then
 * fills in texts and hidden flags, and layoutSubviews() sets the frames. The kind is fixed at
 * construction and steers both methods, so a change to what a kind shows in one usually needs a
 * matching change in the other. show() ends by asking for layout, because positions depend on the
 * measured name and distance and on which views are hidden.
 */
#include "search/results/poi_result_row_cell.hpp"

#include <cstdio>

#include "core/place/json_poi_info.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "search/results/result_list_rules.hpp"

using namespace platform;
using namespace result_list;

namespace {

constexpr double kNameX = 42;
constexpr double kDistanceRightInset = 13;
constexpr double kCouponMarkY = 22;
constexpr double kCouponMarkX = 72;

// The pattern is used as the format itself, so it must take exactly one int. The result is cut at
// 63 bytes.
std::string numbered(const char* pattern, int value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Accepts a field that arrives as text or as a number, so 3 gives "3"; other types, null included,
// give an empty string.
std::string textOf(const Value& value) {
  if (value.isString()) return value.asString();
  if (value.isNumber()) return std::to_string(value.asInt());
  return {};
}

}  // namespace

POIResultRowCell::POIResultRowCell(int cellType, std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyleDefault, std::move(reuseIdentifier)), cellType_(cellType) {
  numberImage_ = std::make_shared<ImageView>(Rect(10, 12, 22, 26));
  contentView().addSubview(numberImage_);
  nameLabel_ = label(17, Color::rgb255(51, 51, 51));
  addressLabel_ = label(13, Color::white(0.55));
  commentLabel_ = label(12, Color::white(0.45));
  priceLabel_ = label(12, Color::white(0.45));
  categoryLabel_ = label(12, Color::white(0.45));
  poiInfoLabel_ = label(12, Color::white(0.45));
  noRatingLabel_ = label(12, Color::white(0.6));
  noRatingLabel_->setText("暂无评分");
  discountLabel_ = label(12, Color::rgb255(230, 90, 40));
  distanceLabel_ = label(12, Color::white(0.5));
  distanceLabel_->setTextAlignment(TextAlignment::Right);
  starsView_ = GVStarsView::createWithLevel(0);
  contentView().addSubview(starsView_);
  couponMark_ = std::make_shared<ImageView>(Rect(0, 0, 16, 16));
  couponMark_->setImage(imageNamedIfPresent("icon-Coupon.png"));
  couponMark_->setHidden(true);
  contentView().addSubview(couponMark_);
}

// The label gets no frame here; layoutSubviews() places it later. It joins the content view at
// once, so the caller only has to store it.
std::shared_ptr<Label> POIResultRowCell::label(double size, const Color& color) {
  auto made = std::make_shared<Label>();
  made->setFont(Font::systemFont(size));
  made->setTextColor(color);
  made->setBackgroundColor(Color::clear());
  made->setLineBreakMode(LineBreakMode::TruncatingTail);
  contentView().addSubview(made);
  return made;
}

// Rows are reused, so texts and flags are written again on each call. Order matters: the general
// rules come first, and the blocks for single kinds further down override them.
void POIResultRowCell::show(const JsonPOIInfo& place, int index, const std::optional<std::string>& distance) {
  const int type = cellType_;
  // The index counts from 0 and the images from 1: index 0 loads list_poi_1.png.
  numberImage_->setImage(imageNamedIfPresent(numbered("list_poi_%d.png", index + 1)));
  numberImage_->setHidden(type == kCellCoupon);
  nameLabel_->setText(place.name());
  addressLabel_->setText(place.addr());
  const int level = place.cmtLevel();
  const int comments = place.cmtNum();
  const int price = place.avPrice();
  starsView_->setLevel(level);
  commentLabel_->setText(numbered("%d条评论", comments));
  commentLabel_->setHidden(comments < 1);
  const bool hotel = type == kCellFullHotel || type == kCellHotel;
  priceLabel_->setText(numbered(hotel ? "起价: ¥%d" : "人均: ¥%d", price));
  priceLabel_->setHidden(price < 1);
  categoryLabel_->setText(categoryText(place.classTypePath().isString() ? place.classTypePath().asString() : ""));
  poiInfoLabel_->setText(place.m_poiInfo().value_or(std::string()));
  discountLabel_->setText(textOf(place.discountInfo()));

  // What each kind shows beyond the name.
  const bool showsAddress = type != kCellCoupon;
  addressLabel_->setHidden(!showsAddress);
  // A simple rich row without a rating swaps the stars for the "no rating" label, which
  // layoutSubviews() puts in the same spot.
  starsView_->setHidden(type == kCellPlain || (type == kCellSimpleRich && level < 1));
  noRatingLabel_->setHidden(!(type == kCellSimpleRich && level < 1));
  categoryLabel_->setHidden(!(type == kCellSimpleRich || type == kCellRestaurant));
  poiInfoLabel_->setHidden(!hotel);
  discountLabel_->setHidden(type != kCellCoupon);
  if (type == kCellPlain) {
    commentLabel_->setHidden(true);
    priceLabel_->setHidden(true);
  }
  if (type == kCellFullHotel && !place.m_poiInfo()) {
    // No hotel line: the comment count takes its place.
    poiInfoLabel_->setText(comments >= 1 ? commentLabel_->text() : std::string());
    // Cleared only after its text was copied above; the other order would lose the count. With 12
    // comments the hotel line reads "12条评论".
    commentLabel_->setText(std::string());
  }
  if (type == kCellHotel && comments < 1) {
    commentLabel_->setText(numbered("起价: ¥%d", price));
    commentLabel_->setHidden(false);
  }

  const bool hasCoupon = !place.discountNumber().isNull() && textOf(place.discountNumber()) != "" && type != kCellCoupon;
  couponMark_->setHidden(!hasCoupon);
  distanceLabel_->setHidden(!distance);
  // The text is emptied as well as hidden, since layoutSubviews() measures it either way and an
  // old distance would still narrow the name.
  distanceLabel_->setText(distance.value_or(std::string()));
  setNeedsLayout();
}

void POIResultRowCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double width = bounds().width();
  const double height = bounds().height();
  const double nameX = cellType_ == kCellCoupon ? 12 : kNameX;
  // The distance sits 13 points inside the right edge, as wide as its text.
  const Size distanceSize = sizeOfText(distanceLabel_->text(), *distanceLabel_->font());
  distanceLabel_->setFrame(Rect(width - kDistanceRightInset - distanceSize.width, 12, distanceSize.width, 16));
  // The name ends 6 points before the distance, so the distance is measured first. In a row 320
  // wide with a distance of 40, the distance starts at 267 and the name runs from 42 to 261.
  const double textRight = width - kDistanceRightInset - distanceSize.width - 6;
  nameLabel_->setFrame(Rect(nameX, 10, textRight - nameX, 22));
  const Size nameSize = sizeOfText(nameLabel_->text(), *Font::systemFont(19), Size{width - 92, 20});
  // A measured name width of 100 puts the centre at 172 and the mark's left edge at 164. The cap
  // of width - 92 keeps the centre within 20 points of the right edge.
  couponMark_->setCenter(Point{kCouponMarkX + nameSize.width, kCouponMarkY});

  double y = 36;
  // Captures y by reference, so each later "y += 20" moves the following rows down. A hidden view
  // keeps its old frame.
  const auto row = [&](View& view, double x, double w) {
    if (view.isHidden()) return;
    view.setFrame(Rect(x, y, w, 16));
  };
  switch (cellType_) {
    case kCellPlain:
      row(*addressLabel_, nameX, width - nameX - 12);
      break;
    case kCellSimpleRich:
    case kCellRestaurant:
      starsView_->setFrame(Rect(nameX, y + 2, 64, 12));
      noRatingLabel_->setFrame(Rect(nameX, y, 64, 16));
      row(*commentLabel_, nameX + 70, 70);
      row(*priceLabel_, nameX + 142, 80);
      y += 20;
      row(*categoryLabel_, nameX, 80);
      // A restaurant uses three lines, at 36, 56 and 76; a simple rich row keeps the address on
      // the category's line at 56, shifted 84 to the right.
      if (cellType_ == kCellRestaurant) y += 20;
      row(*addressLabel_, cellType_ == kCellRestaurant ? nameX : nameX + 84, width - nameX - 96);
      break;
    case kCellFullHotel:
    case kCellHotel:
      row(*poiInfoLabel_, nameX, width - nameX - 12);
      y += 20;
      starsView_->setFrame(Rect(nameX, y + 2, 64, 12));
      row(*commentLabel_, nameX + 70, 90);
      row(*priceLabel_, nameX + 164, 80);
      y += 20;
      row(*addressLabel_, nameX, width - nameX - 12);
      break;
    case kCellCoupon:
      row(*priceLabel_, nameX, 90);
      starsView_->setFrame(Rect(nameX + 96, y + 2, 64, 12));
      y += 20;
      row(*discountLabel_, nameX, width - nameX - 12);
      break;
    default: break;
  }
  (void)height;
}
