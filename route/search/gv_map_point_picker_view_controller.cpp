/*
 * Turns each stop of the map into one reverse lookup and shows its outcome in a panel at the
 * bottom. mapPositionChanged puts the panel in its waiting state and starts the delay,
 * queryGeoPoint reads the point under the pin and starts the geocoder, and one of the two geocoder
 * callbacks ends the wait. mapPoint_ and pointInfo_ carry the result on to handleSelectButton.
 * viewDidLoad queues the first lookup itself, so the panel does not depend on the map being moved
 * first.
 */
#include "route/search/gv_map_point_picker_view_controller.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "search/point_info_from_json_poi_info.hpp"

using namespace platform;

namespace {

// The picker lets touches through to the map except on its bar and its panel.
class PassThroughView : public View {
 public:
  using View::View;
  // The base class finds the deepest view under the touch. If that is this view itself, no subview
  // wanted it, and null lets the touch go on to what lies beneath; a touch on the confirm button
  // still returns the button.
  View* hitTest(Point point, const Event* event) override {
    View* hit = View::hitTest(point, event);
    return hit == this ? nullptr : hit;
  }
};

}  // namespace

GVMapPointPickerViewController::~GVMapPointPickerViewController() {
  RunLoop::main().cancelPerforms(this);
  if (reverseGeoCoder_) reverseGeoCoder_->cancel();
}

void GVMapPointPickerViewController::viewDidLoad() {
  auto root = std::make_shared<PassThroughView>(view()->frame());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Replaces the default view before anything is added, so the bar, pin and panel land in the
  // pass-through one.
  setView(root);
  root->setBackgroundColor(Color::clear());
  const double width = root->bounds().width();
  const double height = root->bounds().height();
  auto bar = GVNavigationBar::navigationBarWithView(*root);
  navigationBar_ = bar.get();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto weakSelf = [weak] { return std::static_pointer_cast<GVMapPointPickerViewController>(weak.lock()); };
  bar->setBackBarButtonItem("返回", this, [weakSelf](Control&, const Event*) {
    if (auto s = weakSelf()) s->handleBackButton();
  });
  bar->setTitle("地图选点");

  auto pin = std::make_shared<ImageView>(imageNamed("icon_point_picker.png"));
  // The middle of the pin's lower edge sits on the view's centre: in a 320 by 480 view the frame
  // starts at 148, 208, which puts that spot at 160, 240, the point queryGeoPoint reads.
  pin->setFrame(Rect(width / 2 - 12, height / 2 - 32, 24, 32));
  // Without this a touch on the pin would stop at the pin and not reach the map.
  pin->setUserInteractionEnabled(false);
  root->addSubview(pin);

  auto panel = std::make_shared<View>(Rect(0, height - 96, width, 96));
  panel->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  panel->setBackgroundColor(Color::white(1, 0.95));
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  indicator->setFrame(Rect(12, 20, 20, 20));
  indicator->setHidesWhenStopped(true);
  panel->addSubview(indicator);
  indicatorView_ = indicator.get();
  auto name = std::make_shared<Label>(Rect(12, 18, width - 110, 22));
  name->setFont(Font::systemFont(16));
  panel->addSubview(name);
  labelName_ = name.get();
  auto addr = std::make_shared<Label>(Rect(12, 46, width - 110, 20));
  addr->setFont(Font::systemFont(13));
  addr->setTextColor(Color::rgb255(153, 153, 153));
  panel->addSubview(addr);
  labelAddress_ = addr.get();
  auto confirm = Button::buttonWithType(ButtonType::Custom);
  confirm->setFrame(Rect(width - 90, 24, 78, 44));
  confirm->setTitle("确定", ControlStateNormal);
  confirm->setTitleColor(Color::rgb255(46, 123, 228), ControlStateNormal);
  confirm->setTitleColor(Color::rgb255(180, 180, 180), ControlStateDisabled);
  if (auto normal = imageNamed("button_route_normal.png")) confirm->setBackgroundImage(normal->stretchableImage(4, 0), ControlStateNormal);
  confirm->addTarget(this, ControlEventTouchUpInside, [weakSelf](Control&, const Event*) {
    if (auto s = weakSelf()) s->handleSelectButton();
  });
  panel->addSubview(confirm);
  buttonConfirm_ = confirm.get();
  root->addSubview(panel);
  mapPositionChanged(true);
}

// Before the view is loaded the panel's pointers are null, hence the early return. Each call
// restarts the delay: moves at 0, 0.2 and 0.4 s give a single query at 0.9 s.
void GVMapPointPickerViewController::mapPositionChanged(bool) {
  if (!isViewLoaded()) return;
  indicatorView_->startAnimating();
  buttonConfirm_->setEnabled(false);
  labelName_->setHidden(true);
  labelAddress_->setHidden(true);
  RunLoop::main().cancelPerforms(this);
  std::weak_ptr<ViewController> weak = weak_from_this();
  RunLoop::main().performAfterDelay(this, kQueryDelaySeconds, [weak] {
    if (auto s = std::static_pointer_cast<GVMapPointPickerViewController>(weak.lock())) s->queryGeoPoint();
  });
}

void GVMapPointPickerViewController::queryGeoPoint() {
  if (reverseGeoCoder_) {
    // Detached first, so the old geocoder cannot report to the picker while it is being cancelled
    // or afterwards.
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
  const Rect bounds = view()->bounds();
  const Point centre(bounds.width() / 2, bounds.height() / 2);
  mapPoint_ = centreToMapPoint_ ? centreToMapPoint_(centre) : _ZGMapPoint{};
  reverseGeoCoder_ = GVReverseGeoCoder::initWithCoordinate(mapPoint_);
  reverseGeoCoder_->setDelegate(std::static_pointer_cast<GVMapPointPickerViewController>(shared_from_this()));
  reverseGeoCoder_->start();
}

void GVMapPointPickerViewController::reverseGeocoderDidFindPOI(GVReverseGeoCoder&, const std::shared_ptr<JsonPOIInfo>& poi) {
  indicatorView_->stopAnimating();
  buttonConfirm_->setEnabled(true);
  labelName_->setHidden(false);
  labelAddress_->setHidden(false);
  pointInfo_ = pointInfoFromJsonPOIInfo(poi);
  // The place's own position is replaced by the aimed point, saved when the lookup began.
  pointInfo_->setMapPoint(mapPoint_);
  labelName_->setText(pointInfo_->name());
  labelAddress_->setText(pointInfo_->addr());
  // Undoes the shift to 30, 30 that a failed lookup gives the label.
  labelName_->setFrame(Rect(12, 18, labelName_->frame().width(), labelName_->frame().height()));
}

void GVMapPointPickerViewController::reverseGeocoderDidFailWithError(GVReverseGeoCoder&, const std::optional<Error>&) {
  indicatorView_->stopAnimating();
  labelName_->setHidden(false);
  labelAddress_->setHidden(false);
  labelName_->setText(kFailedText);
  labelName_->setFrame(Rect(30, 30, labelName_->frame().width(), labelName_->frame().height()));
  labelAddress_->setText("");
}

void GVMapPointPickerViewController::handleSelectButton() {
  // pointInfo_ keeps the last place found through later moves and failures, so the button's state
  // is checked as well: a move disables it and a failure leaves it disabled.
  if (!pointInfo_ || !buttonConfirm_->isEnabled()) return;
  if (delegate_) delegate_->pickerViewControllerDidPickItem(*this, pointInfo_);
}

void GVMapPointPickerViewController::handleBackButton() {
  if (delegate_) delegate_->pickerViewControllerDidCancel(*this);
}
