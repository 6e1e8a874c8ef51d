#pragma once
// The demonstration map's place search until the application's search bar exists: a text field
// whose return searches the typed name in the visible map and shows the results as numbered
// markers and dots; a long press on the map looks the pressed point's address up and shows it
// as a marker with its callout. It owns the three overlays it adds to the map. Main thread only.
#include <memory>
#include <optional>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/text_field.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "search/reverse_point_result_overlay.hpp"

class DemoSearchEntry : public platform::TextFieldDelegate,
                        public POISearchDataManagerDelegate,
                        public std::enable_shared_from_this<DemoSearchEntry> {
 public:
  static constexpr const char* kPlaceholder = "搜索地点  Search places";

  // Adds the overlays to the map; call start() once the entry is shared.
  explicit DemoSearchEntry(GVMapView& map);
  ~DemoSearchEntry() override;
  void start();

  const std::shared_ptr<platform::TextField>& field() const { return field_; }
  POISearchResultOverlay* resultOverlay() const { return resultOverlay_.get(); }
  ReversePointResultOverlay* reversePointOverlay() const { return reverseOverlay_.get(); }
  POIDotOverlay* dotOverlay() const { return dotOverlay_.get(); }

  // Searches the name in the visible map (an empty name clears the results).
  void search(const std::string& name);
  // The map moved: the dots wait for it to rest.
  void mapPositionChanged(bool scaleChanged) { dotOverlay_->mapPositionChanged(scaleChanged); }

  bool textFieldShouldReturn(platform::TextField& field) override;
  void dataManagerDidFinishResult(POISearchDataManager&, const std::any&) override {}
  void dataManagerDidFailWithError(POISearchDataManager&, const std::optional<platform::Error>&) override {}

 private:
  GVMapView& map_;
  std::shared_ptr<platform::TextField> field_;
  std::shared_ptr<POISearchResultOverlay> resultOverlay_;
  std::shared_ptr<ReversePointResultOverlay> reverseOverlay_;
  std::shared_ptr<POIDotOverlay> dotOverlay_;
  platform::ObserverToken longPressObserver_;
};
