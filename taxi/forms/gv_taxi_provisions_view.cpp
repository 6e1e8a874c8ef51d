/*
 * Lays a read-only, scrolling text under a 48-point navigation bar and closes the page from the
 * bar's back item. The constructor builds both children once, and after that
 * resetContentViewOffset moves just the text's scroll position. Closing runs through
 * handleOKButton, which detaches the page before it posts, so whoever reacts to the notification
 * finds the page already out of its superview.
 */
#include "taxi/forms/gv_taxi_provisions_view.hpp"

#include <cmath>

#include "platform/foundation/notification_center.hpp"
#include "widgets/gv_navigation_bar.hpp"

using namespace platform;

GVTaxiProvisionsView::GVTaxiProvisionsView(const Rect& frame, const void* observer)
    : View(frame), observer_(observer) {
  setBackgroundColor(Color::whiteColor());
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const Rect area = bounds();
  const double top = std::trunc(area.y() + 48);
  // The text starts where the bar ends and keeps 4 points free on both sides: bounds of 320 by 480
  // at the origin give Rect(4, 48, 312, 432).
  contentTextView_ = std::make_shared<TextView>(Rect(4, top, area.width() - 8, area.height() - 48));
  contentTextView_->setEditable(false);
  contentTextView_->setScrollEnabled(true);
  contentTextView_->setTextColor(Color::rgba(0.4, 0.4, 0.4));
  contentTextView_->setFont(Font::systemFont(14));
  contentTextView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  contentTextView_->setText(provisionsText());
  addSubview(contentTextView_);

  navigationBar_ = std::make_shared<GVNavigationBar>(Rect(0, 0, area.width(), 48));
  navigationBar_->setTitle("服务条款");
  navigationBar_->setBackBarButtonItem("返回", this, [this](Control&, const Event*) { handleOKButton(); });
  navigationBar_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                      ViewAutoresizingFlexibleWidth);
  addSubview(navigationBar_);
}

void GVTaxiProvisionsView::resetContentViewOffset() { contentTextView_->setContentOffset(Point{0, 0}, false); }

void GVTaxiProvisionsView::handleOKButton() {
  // The post may drop the last hold on this view: keep it to the end of the call.
  auto keep = weak_from_this().lock();
  removeFromSuperview();
  // The std::any holds exactly a `const void*`, so a receiver has to any_cast to that type; a cast
  // to the observer's own class pointer would not match.
  NotificationCenter::defaultCenter().post(GVTaxiProvisionsOkNotification, std::any(observer_));
}

const std::string& GVTaxiProvisionsView::provisionsText() {
  static const std::string text =
      "在使用Corvath地图打车功能之前，请您仔细阅读以下声明。您使用打车功能，即表示您已阅读并接受本声明的全部内容。\n\n"
      "一、打车功能由合作伙伴“城际约车”提供，Corvath地图仅提供技术接口，不提供任何打车服务。您对打车服务的投诉或与之相关的"
      "纠纷，请与合作伙伴协商解决。合作伙伴：城际约车，网址：http://www.chengjiyueche.example\n\n"
      "二、您使用合作伙伴的打车功能，风险由您自行承担。Corvath地图不保证该功能适合您的需要，也不保证其不中断、安全、准确、"
      "及时或合法；因网络、线路、合作伙伴网站或服务提供者的原因造成的服务故障，Corvath地图不承担责任。\n\n"
      "三、为完成叫车，您当前的位置、手机号码等信息将发送给合作伙伴及出租车运营方。如您不同意，请不要使用本服务。\n\n"
      "四、部分服务的费用由合作伙伴收取。\n\n"
      "五、行程提前结束（如出租车未按约定应召或拒载）及由此造成的任何损失，由您与合作伙伴或出租车运营方协商解决。";
  return text;
}
