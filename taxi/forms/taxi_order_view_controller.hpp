#pragma once
// TaxiOrderViewController ("确认叫车"): orders a taxi by text. The start ("我的位置" unless the
// route screen gave one) and the end are picked with the route screen's point editor, fed from
// the taxi address history; the tip with GVTaxiSegment. Submitting needs a verified phone (else
// the verification page is pushed and the order goes out once it verified), a valid user
// location and both places; the order goes to the taxi server (CMD_SUBMIT_REQ, connection 247)
// with a waiting toast, and its success hands over to the taxi screen through the delegate.
// "我的位置" travels as the name the reverse geocoder found for the user's position.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/gv_reverse_geo_coder.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "taxi/forms/gv_taxi_login_delegate.hpp"

class GVNavigationBar;
class GVPointInfo;
class GVTaxiSegment;
class GVToastView;
class JsonPOIInfo;
class TaxiLoginViewController;

class TaxiOrderViewControllerDelegate {
 public:
  virtual ~TaxiOrderViewControllerDelegate() = default;
  virtual void notifyTaxiOrderCommitOK() {}
};

class TaxiOrderViewController : public platform::ViewController,
                                public GVConnectionItemDelegate,
                                public GVRouteEditViewControllerDelegate,
                                public GVReverseGeocoderDelegate,
                                public GVTaxiLoginDelegate {
 public:
  static constexpr int kSubmitCommand = 247;
  static constexpr int kBarredNumberError = 103;
  static constexpr int kMaximumTaximen = 100;
  static constexpr double kToastSeconds = 1.0;
  static constexpr double kBarredToastSeconds = 3.0;
  static constexpr int kNearbyMapUnits = 10;

  TaxiOrderViewController();
  ~TaxiOrderViewController() override;

  void setStartPoint(std::shared_ptr<GVPointInfo> point) { startPoint_ = std::move(point); }
  void setEndPoint(std::shared_ptr<GVPointInfo> point) { endPoint_ = std::move(point); }
  const std::shared_ptr<GVPointInfo>& startPoint() const { return startPoint_; }
  const std::shared_ptr<GVPointInfo>& endPoint() const { return endPoint_; }
  void setDelegate(std::weak_ptr<TaxiOrderViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void viewDidLoad() override;

  void buttonBackEvent();
  void buttonStartNameEvent();
  void buttonEndNameEvent();
  void buttonSubmitOrderEvent();
  // True when the order went out.
  bool submitTaxiOrderNetRequest();
  void updateUI();
  void showActionSheet(const std::string& title);
  void mylocationReverseGeocoder();

  void phoneNumberVerified(const std::string& phoneNumber) override;
  void editViewControllerDidFinishedEdit(GVRouteEditViewController& page, const std::shared_ptr<GVPointInfo>& point,
                                         bool toSave) override;
  void editViewControllerDidCancel(GVRouteEditViewController& page) override;
  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override;
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder, const std::optional<platform::Error>& error) override;
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

  // Outlets and state, for tests.
  platform::Label* startLabel() const { return startLabel_.get(); }
  platform::Label* endLabel() const { return endLabel_.get(); }
  platform::Button* startButton() const { return startButton_.get(); }
  platform::Button* endButton() const { return endButton_.get(); }
  GVTaxiSegment* taxiSegment() const { return segment_.get(); }
  platform::Button* submmitButton() const { return submitButton_.get(); }
  platform::View* toastBkView() const { return toastBackground_.get(); }
  bool isShowWaitingToastView() const { return isShowWaitingToastView_; }
  TaxiLoginViewController* loginViewController() const { return loginViewController_.get(); }
  GVRouteEditViewController* openEditor() const {
    return startEditViewController_ ? startEditViewController_.get() : endEditViewController_.get();
  }
  const std::shared_ptr<JsonPOIInfo>& myLocationPoiInfo() const { return myLocationPoiInfo_; }
  platform::AlertView* shownAlert() const { return alert_.get(); }
  const std::string& lastToast() const { return lastToast_; }

 private:
  void toast(const std::string& text, double seconds);
  void showWaitingToast(bool show);
  void openEditor(bool forStart);
  void closeEditor(GVRouteEditViewController& page);
  void addAddressHistory();

  std::shared_ptr<GVPointInfo> startPoint_, endPoint_;
  std::weak_ptr<TaxiOrderViewControllerDelegate> delegate_;
  std::shared_ptr<GVNavigationBar> titleBar_;
  std::shared_ptr<platform::Label> startLabel_, endLabel_;
  std::shared_ptr<platform::Button> startButton_, endButton_, submitButton_;
  std::shared_ptr<GVTaxiSegment> segment_;
  std::shared_ptr<platform::View> toastBackground_;
  std::shared_ptr<GVToastView> waitingToast_;
  bool isShowWaitingToastView_ = false;
  std::shared_ptr<GVReverseGeoCoder> reverseGeoCoder_;
  std::shared_ptr<JsonPOIInfo> myLocationPoiInfo_;
  std::shared_ptr<GVRouteEditViewController> startEditViewController_, endEditViewController_;
  std::shared_ptr<TaxiLoginViewController> loginViewController_;
  std::shared_ptr<platform::AlertView> alert_;
  std::shared_ptr<platform::ActionSheet> actionSheet_;
  std::string lastToast_;
  GVScopedRequester requester_{this};
};
