#pragma once
// Plugs the screens of a search answer into the search bar's routing: the result list for an
// answer with places or bus lines, the choice screen for other cities or corrected keywords. The
// bus-line detail belongs to the bus-line screens, which plug its builder in. Call once at launch.
//
// Main thread only.
#include <functional>
#include <memory>

#include "search/bar/poi_search_answer_routing.hpp"

void registerPOISearchResultScreens();

// The screen for one request (null for a request this feature does not answer).
std::shared_ptr<platform::ViewController> makePOISearchResultScreen(const POISearchScreenRequest& request,
                                                                    std::weak_ptr<POISearchChoiceDelegate> choiceDelegate);

// The bus-line detail screen, as the bus-line screens make it (none: the answer stays on the map).
void setBusLineDetailScreenBuilder(std::function<std::shared_ptr<platform::ViewController>()> builder);
