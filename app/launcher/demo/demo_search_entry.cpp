/*
 * Connects a text field and long presses on a map to the shared search managers, and puts the
 * overlays for their results on that map. Typed names go from textFieldShouldReturn to search,
 * long presses through the observer set in start. The result callbacks do nothing here. The map is
 * held by reference and must outlive the entry, whose destructor takes the overlays off again.
 */
#include "app/launcher/demo/demo_search_entry.hpp"

#include "search/reverse_point_data_manager.hpp"

DemoSearchEntry::DemoSearchEntry(GVMapView& map) : map_(map) {
  field_ = std::make_shared<platform::TextField>();
  field_->setBorderStyle(platform::TextBorderStyle::RoundedRect);
  field_->setPlaceholder(kPlaceholder);
  field_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
  // In the main screen's stacking order: dots, then results, then the pressed point.
  dotOverlay_ = std::make_shared<POIDotOverlay>();
  resultOverlay_ = std::make_shared<POISearchResultOverlay>();
  reverseOverlay_ = std::make_shared<ReversePointResultOverlay>();
  map_.addOverlay(dotOverlay_);
  map_.addOverlay(resultOverlay_);
  map_.addOverlay(reverseOverlay_);
}

DemoSearchEntry::~DemoSearchEntry() {
  dotOverlay_->stopTimer();
  for (const GVMapOverlay* overlay :
       std::initializer_list<const GVMapOverlay*>{dotOverlay_.get(), resultOverlay_.get(), reverseOverlay_.get()}) {
    map_.removeOverlay(overlay);
  }
}

// Separate from the constructor because weak_from_this is empty until a shared_ptr owns the entry.
void DemoSearchEntry::start() {
  field_->setDelegate(weak_from_this());
  std::weak_ptr<DemoSearchEntry> weak = weak_from_this();
  longPressObserver_ = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
      kGVMapViewGestureDidBeginWithLongPressNotification, [weak](const platform::Notification& n) {
        auto self = weak.lock();
        // Gives null unless the notification's object holds a Point, and such notifications are
        // ignored.
        const auto* point = std::any_cast<platform::Point>(&n.object);
        if (!self || !point || !self->map_.superview()) return;
        // The point arrives in the map's superview.
        const platform::Point inMap{point->x - self->map_.frame().origin.x, point->y - self->map_.frame().origin.y};
        ReversePointDataManager::defaultManager()->search(self->map_.devToGeo(inMap));
      });
}

void DemoSearchEntry::search(const std::string& name) {
  auto manager = POISearchDataManager::defaultManager();
  if (name.empty()) {
    manager->clear();
    return;
  }
  manager->poiSearch(name, nullptr, 0, true, weak_from_this());
}

bool DemoSearchEntry::textFieldShouldReturn(platform::TextField& field) {
  search(field.text());
  field.resignFirstResponder();
  return true;
}
