#pragma once
// A row of titles separated by a picture (a direction and a count of stops, say). With exactly
// two titles that do not fit, the start-end mode shortens both in proportion to their widths and
// the start mode shortens the first. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

class GVLabelImageLabelView : public platform::View {
 public:
  // Titles may overflow by this much before the setters shorten them.
  static constexpr double kFitAllowance = 5;

  explicit GVLabelImageLabelView(const platform::Rect& frame = platform::Rect());

  const std::vector<std::string>& titleList() const { return titleList_; }
  void setTitleList(const std::vector<std::string>& titles);
  // The separator: the named image, stretchable across its middle.
  void setImageName(const std::string& name);
  static platform::ImageRef stretchImageWithName(const std::string& name);

  bool isForceStartEndMode() const { return isForceStartEndMode_; }
  void setIsForceStartEndMode(bool force);
  bool isForceStartMode() const { return isForceStartMode_; }
  void setIsForceStartMode(bool force);
  // A turn of the device turns the start-end mode on.
  void applicationDidChangeStatusBarOrientationNotification() { setIsForceStartEndMode(true); }

  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }
  const platform::Color& textColor() const { return textColor_; }
  void setTextColor(const platform::Color& color) { textColor_ = color; }
  const platform::ImageRef& image() const { return image_; }
  void setImage(platform::ImageRef image) { image_ = std::move(image); }
  double labelImageDistance() const { return labelImageDistance_; }
  void setLabelImageDistance(double distance) { labelImageDistance_ = distance; }

  void layoutSubviews() override;

 private:
  bool hasTwoTitles() const;
  double textWidth(size_t index) const;
  // The two titles and the separator with their gaps, as laid out now.
  double rowWidth() const;
  // Gives the first label `firstWidth`, the second `secondWidth`, and moves the separator and
  // the second label behind the first.
  void placeTwo(double firstWidth, double secondWidth);
  void splitInProportion();

  std::vector<std::string> titleList_;
  bool titlesSet_ = false;
  bool isForceStartEndMode_ = false;
  bool isForceStartMode_ = false;
  double fontSize_ = 12;
  platform::Color textColor_ = platform::Color::rgb255(153, 153, 153);
  platform::ImageRef image_;
  double labelImageDistance_ = 8;
};
