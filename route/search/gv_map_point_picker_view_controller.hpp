#pragma once
// GVMapPointPickerViewController: lies over the main map while the user pans it; the point under
// the centre of its view is the one picked. 0.5 s after the last move it reverse-geocodes that
// point (a newer move cancels the pending query, a newer query the running one) and shows the
// place's name and address; confirm hands back the place with the aimed map point. A failed
// lookup shows "检索失败" and keeps confirm disabled until a later query succeeds.
//
// The main map screen makes it once, is its delegate (not retained) and sends mapPositionChanged
// on every move while picking. Main thread only.
#include <functional>
#include <memory>

#include "core/place/gv_point_info.hpp"
#include "core/place/gv_reverse_geo_coder.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class GVMapPointPickerViewController;

class GVMapPointPickerViewControllerDelegate {
 public:
  virtual ~GVMapPointPickerViewControllerDelegate() = default;
  virtual void pickerViewControllerDidCancel(GVMapPointPickerViewController& picker) = 0;
  virtual void pickerViewControllerDidPickItem(GVMapPointPickerViewController& picker,
                                               const std::shared_ptr<GVPointInfo>& point) = 0;
};

class GVMapPointPickerViewController : public platform::ViewController, public GVReverseGeocoderDelegate {
 public:
  static constexpr double kQueryDelaySeconds = 0.5;
  static constexpr const char* kFailedText = "检索失败";

  // Converts a point of the picker's view (its centre) into a map point; the main screen sets it.
  using CentreToMapPoint = std::function<_ZGMapPoint(platform::Point centreInPicker)>;

  GVMapPointPickerViewController() : ViewController("GVMapPointPickerViewController") {}
  ~GVMapPointPickerViewController() override;

  void setDelegate(GVMapPointPickerViewControllerDelegate* delegate) { delegate_ = delegate; }
  void setCentreToMapPoint(CentreToMapPoint convert) { centreToMapPoint_ = std::move(convert); }

  void viewDidLoad() override;
  void mapPositionChanged(bool);
  void queryGeoPoint();
  void handleSelectButton();
  void handleBackButton();

  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override;
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder, const std::optional<platform::Error>& error) override;

  // A lookup is under way (sent, not yet answered).
  bool isQuerying() const { return reverseGeoCoder_ && reverseGeoCoder_->isQuerying(); }
  _ZGMapPoint mapPoint() const { return mapPoint_; }
  const std::shared_ptr<GVPointInfo>& pointInfo() const { return pointInfo_; }
  platform::Label* labelName() const { return labelName_; }
  platform::Label* labelAddress() const { return labelAddress_; }
  platform::Button* buttonConfirm() const { return buttonConfirm_; }
  platform::ActivityIndicatorView* indicatorView() const { return indicatorView_; }

 private:
  GVMapPointPickerViewControllerDelegate* delegate_ = nullptr;
  CentreToMapPoint centreToMapPoint_;
  _ZGMapPoint mapPoint_;
  std::shared_ptr<GVPointInfo> pointInfo_;
  std::shared_ptr<GVReverseGeoCoder> reverseGeoCoder_;
  GVNavigationBar* navigationBar_ = nullptr;
  platform::ActivityIndicatorView* indicatorView_ = nullptr;
  platform::Label* labelName_ = nullptr;
  platform::Label* labelAddress_ = nullptr;
  platform::Button* buttonConfirm_ = nullptr;
};
