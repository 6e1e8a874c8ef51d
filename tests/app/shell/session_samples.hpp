#pragma once
// What several session tests read off the screens in the same way.
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/ui/label.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "streetview/view/q_street_view.hpp"

namespace shelltest {

// The sentence of the route pager's page in view (the pager keeps three pages and moves them), by
// the tag its label has on that kind of route; empty when none is in view.
inline std::string pagerSentenceInView(RouteDetailForMapViewController& pager, int labelTag) {
  const long inView = std::lround(pager.currentPageNumber() * pager.scrollView()->bounds().width());
  for (const auto& page : pager.pages()) {
    if (std::lround(page->frame().x()) != inView) continue;
    if (auto* label = dynamic_cast<platform::Label*>(page->viewWithTag(labelTag))) return label->text();
  }
  return {};
}

// The panorama's requests get real time, so the script's hand-driven time never outruns them.
inline void givePanoramaRequestsTime(QStreetView& view) {
  if (view.backgroundThread() && view.backgroundThread()->taskCount() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace shelltest
