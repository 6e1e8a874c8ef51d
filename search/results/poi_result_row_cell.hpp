#pragma once
// The row of one place in the result list, in the six kinds of the list (plain, simple rich,
// restaurant, full hotel, hotel, coupon): the number image, the name, the address, the stars, the
// comment count, the price, the category, the hotel's own line, the coupon text and mark, and
// the distance at the right edge. Which of them show, and where, follows the kind. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "widgets/gv_stars_view.hpp"

class JsonPOIInfo;

class POIResultRowCell : public platform::TableViewCell {
 public:
  POIResultRowCell(int cellType, std::string reuseIdentifier);

  int cellType() const { return cellType_; }
  // Fills the row with the place at `index` (0-based) of the page; no distance text hides it.
  void show(const JsonPOIInfo& place, int index, const std::optional<std::string>& distance);

  platform::ImageView& numberImage() { return *numberImage_; }
  platform::Label& nameLabel() { return *nameLabel_; }
  platform::Label& addressLabel() { return *addressLabel_; }
  platform::Label& commentLabel() { return *commentLabel_; }
  platform::Label& priceLabel() { return *priceLabel_; }
  platform::Label& categoryLabel() { return *categoryLabel_; }
  platform::Label& poiInfoLabel() { return *poiInfoLabel_; }
  platform::Label& noRatingLabel() { return *noRatingLabel_; }
  platform::Label& discountLabel() { return *discountLabel_; }
  platform::Label& distanceLabel() { return *distanceLabel_; }
  platform::ImageView& couponMark() { return *couponMark_; }
  GVStarsView& starsView() { return *starsView_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::Label> label(double size, const platform::Color& color);

  int cellType_;
  std::shared_ptr<platform::ImageView> numberImage_;
  std::shared_ptr<platform::Label> nameLabel_;
  std::shared_ptr<platform::Label> addressLabel_;
  std::shared_ptr<platform::Label> commentLabel_;
  std::shared_ptr<platform::Label> priceLabel_;
  std::shared_ptr<platform::Label> categoryLabel_;
  std::shared_ptr<platform::Label> poiInfoLabel_;
  std::shared_ptr<platform::Label> noRatingLabel_;
  std::shared_ptr<platform::Label> discountLabel_;
  std::shared_ptr<platform::Label> distanceLabel_;
  std::shared_ptr<platform::ImageView> couponMark_;
  std::shared_ptr<GVStarsView> starsView_;
};
