#pragma once
// The rows of a transit route's detail list: a ride, walk, start or end row (BusRouteDetailItem),
// one stop or walking step shown under an unfolded row (RouteDetailUnfoldItem), and the single
// row that holds all walking steps of a walk as one stacked view (RouteDetailUnfoldSetItem).
// Images are kept by file name and loaded by the cells. A walking route's rows are
// WalkRouteDetailItem (route/route_direction.hpp). Main thread only, like the list that owns them.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/view.hpp"
#include "route/route_direction.hpp"

class RouteDetailUnfoldItem {
 public:
  enum : int32_t { kWalkStep = 1, kBusStop = 2, kSubwayStation = 3 };

  // Keeps the turn (an empty one becomes "直行") and picks its icon; a turn outside the table
  // keeps the icon chosen before.
  void setAction(std::string action);
  const std::string& action() const { return action_; }
  const std::string& actionIconName() const { return actionIconName_; }

  int32_t busRouteDetailUnfoldType = 0;
  std::string textInfo;
  std::string distance;

 private:
  std::string action_;
  std::string actionIconName_;
};

class RouteDetailUnfoldSetItem {
 public:
  std::vector<std::shared_ptr<RouteDetailUnfoldItem>> unfoldItemList;
  // Built by the list on the first unfold and kept for later ones.
  std::shared_ptr<platform::View> view;
};

class BusRouteDetailItem {
 public:
  enum : int32_t { kWalk = 1, kBus = 2, kSubway = 3, kStart = 4, kEnd = 5 };

  // Made empty on first use.
  const std::shared_ptr<RouteDetailUnfoldSetItem>& unfoldSetItem();

  bool isUnfold = false;
  bool isTransferSub = false;  // a walk that changes to the next line
  bool isSubStart = false;     // the name is a subway station the rider enters
  bool isSubEnd = false;       // the name is a subway station the rider leaves
  int32_t busRouteDetailType = 0;
  std::string typeImage;   // kind icon
  std::string titleImage;  // station marker of the left column
  std::string name;
  std::string nameDiscription;
  std::string timeAndDist;
  std::vector<std::string> directionAndStopNumber;  // empty, or the direction and the stop count
  std::string otherInfo;
  std::string unFoldContent;  // the row's whole sentence
  std::string exitName;
  std::vector<std::shared_ptr<RouteDetailUnfoldItem>> unfoldItemList;

 private:
  std::shared_ptr<RouteDetailUnfoldSetItem> unfoldSetItem_;
};

// One entry of the list: a bus route's rows and the entries its unfolded rows add, or a walking
// route's rows.
using BusRouteDetailEntry = std::variant<std::shared_ptr<BusRouteDetailItem>, std::shared_ptr<RouteDetailUnfoldItem>,
                                         std::shared_ptr<RouteDetailUnfoldSetItem>, std::shared_ptr<WalkRouteDetailItem>>;
