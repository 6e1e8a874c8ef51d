/*
 * Connects the search code to the bus-line screens and data manager through hooks, so callers
 * there need not name these classes; it has to run before those hooks are used.
 */
#include "search/busline/busline_screens.hpp"

#include "search/bar/poi_search_controller.hpp"
#include "search/bus_line_detail_query.hpp"
#include "search/busline/busline_detail_view_controller.hpp"
#include "search/busline/busline_search_result_view_controller.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/results/poi_search_result_screens.hpp"

void plugBusLineScreens() {
  BusLineDetailQuery::setHandler([](const std::string& uid, const std::string& focusStationName) {
    // The manager is fetched on each call rather than captured.
    BuslsDataManager::defaultManager()->querySelectedBuslineInfoFocusStationName(uid, focusStationName);
  });
  POISearchResultListController::setBusLineHooks(
      [](const std::string& uid) { BuslsDataManager::defaultManager()->querySelectedBuslineInfo(uid); },
      [](const std::string& keyword) -> std::shared_ptr<platform::ViewController> {
        auto list = std::make_shared<BuslineSearchResultViewController>();
        // The keyword is set before the list is handed over, so the caller receives it ready.
        list->setSearchKeyWord(keyword);
        return list;
      });
  POISearchController::setSelectedBusLineProbe([] {
    const auto& line = BuslsDataManager::defaultManager()->selectedBusline();
    // A selected line without stations counts as no selection.
    return line && line->stations().size() > 0;
  });
  setBusLineDetailScreenBuilder([] { return std::make_shared<BuslineDetailViewController>(); });
}
