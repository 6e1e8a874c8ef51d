// The layouts of the transit route card's head and of its detail list.
#include "route/cards/transit/transit_route_layouts.hpp"

#include "platform/graphics/font.hpp"
#include "platform/ui/layout_registry.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_plain_label.hpp"

using namespace platform;

namespace {

const Color kTransitHeadLine = Color::rgb255(220, 220, 220);

std::shared_ptr<View> transitHeadSeparator(View& parent, const Rect& frame) {
  auto separator = std::make_shared<View>(frame);
  separator->setBackgroundColor(Color::rgb255(190, 190, 190));
  separator->setUserInteractionEnabled(false);
  parent.addSubview(separator);
  return separator;
}

}  // namespace

std::shared_ptr<Label> transitLabel(View& parent, const Rect& frame, double size, const Color& color, bool bold) {
  auto label = gvPlainLabel(frame, Font::named(bold ? "Helvetica-Bold" : "Helvetica", size), color);
  parent.addSubview(label);
  return label;
}

std::shared_ptr<View> busRouteDetailHeaderLayout(BusRouteDetailHeaderViewController* owner) {
  using Card = BusRouteDetailHeaderViewController;
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  auto headerView = std::make_shared<View>(Rect(0, 0, width, Card::kHeadHeight));
  headerView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  headerView->setBackgroundColor(Color::whiteColor());
  root->addSubview(headerView);

  // A tap on the head asks the container to expand or shrink the card.
  std::weak_ptr<ViewController> weak = owner ? owner->weak_from_this() : std::weak_ptr<ViewController>();
  auto topButton = Button::buttonWithType(ButtonType::Custom);
  topButton->setFrame(headerView->bounds());
  topButton->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  topButton->addTarget(owner, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
    if (auto card = std::static_pointer_cast<BusRouteDetailHeaderViewController>(weak.lock())) card->buttonClickEvent(static_cast<Button*>(&sender));
  });
  headerView->addSubview(topButton);

  auto busView = std::make_shared<View>(Rect(0, 0, width, Card::kHeadHeight));
  busView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  busView->setUserInteractionEnabled(false);
  headerView->addSubview(busView);
  auto timeLabel = transitLabel(*busView, Rect(12, 12, 80, 22), 17, GVColor::blackTextColor(), true);
  auto firstSeparationImageView = transitHeadSeparator(*busView, Rect(0, 16, 1, 14));
  auto totalDistLabel = transitLabel(*busView, Rect(0, 12, 80, 22), 15, GVColor::darkTextColor());
  auto secondSeparationImageView = transitHeadSeparator(*busView, Rect(0, 16, 1, 14));
  auto distanceLabelInBus = transitLabel(*busView, Rect(0, 12, 80, 22), 15, GVColor::darkTextColor());
  auto picTextView = std::make_shared<GVPicTextView>(Rect(12, 42, width - 24, 36));
  picTextView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  picTextView->setUserInteractionEnabled(false);
  headerView->addSubview(picTextView);

  auto walkView = std::make_shared<View>(Rect(0, 0, width, 40));
  walkView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  walkView->setUserInteractionEnabled(false);
  walkView->setHidden(true);
  headerView->addSubview(walkView);
  auto walkTimeLabel = transitLabel(*walkView, Rect(12, 12, 120, 22), 17, GVColor::blackTextColor(), true);
  auto distanceLabelInWalk = transitLabel(*walkView, Rect(140, 12, width - 152, 22), 15, GVColor::darkTextColor());

  // The line under the head: thin while the list rests at its top, thick once it scrolls.
  auto thinShadowImageView = std::make_shared<View>(Rect(0, Card::kHeadHeight - 1, width, 1));
  thinShadowImageView->setBackgroundColor(kTransitHeadLine);
  thinShadowImageView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(thinShadowImageView);
  auto thickShadowImageView = std::make_shared<View>(Rect(0, Card::kHeadHeight - 1, width, 4));
  thickShadowImageView->setBackgroundColor(Color::rgb255(200, 200, 200));
  thickShadowImageView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  thickShadowImageView->setHidden(true);
  root->addSubview(thickShadowImageView);
  if (owner) {
    owner->headerView_ = headerView;
    owner->topButton_ = topButton;
    owner->busView_ = busView;
    owner->timeLabel_ = timeLabel;
    owner->firstSeparationImageView_ = firstSeparationImageView;
    owner->totalDistLabel_ = totalDistLabel;
    owner->secondSeparationImageView_ = secondSeparationImageView;
    owner->distanceLabelInBus_ = distanceLabelInBus;
    owner->picTextView_ = picTextView;
    owner->walkView_ = walkView;
    owner->walkTimeLabel_ = walkTimeLabel;
    owner->distanceLabelInWalk_ = distanceLabelInWalk;
    owner->thinShadowImageView_ = thinShadowImageView;
    owner->thickShadowImageView_ = thickShadowImageView;
  }
  return root;
}

std::shared_ptr<View> busRouteDetailViewLayout(BusRouteDetailViewController* owner) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 400));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(Color::whiteColor());
  auto table = std::make_shared<TableView>(root->bounds());
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  root->addSubview(table);
  if (owner) owner->table_ = table;
  return root;
}

void registerTransitRouteLayouts() {
  auto& registry = LayoutRegistry::shared();
  registry.registerLayoutForIfAbsent<BusRouteDetailHeaderViewController>(BusRouteDetailHeaderViewController::kLayout,
                                                                        busRouteDetailHeaderLayout);
  registry.registerLayoutForIfAbsent<BusRouteDetailViewController>(BusRouteDetailViewController::kLayout,
                                                                  busRouteDetailViewLayout);
}
