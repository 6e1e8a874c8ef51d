#pragma once
// The new-content marks that lead the user to something new through the menus. A badge chain is
// the list of marks (badge ids 0 to 12) on one path, from the innermost item out to the tab or
// button. A mark shows while any chain that is not hidden holds its id; opening a level cuts every
// such chain at that id, so the marks go from the outside in as the user follows the path. A chain
// cut down to nothing stays as an empty list, so launch does not turn it on again.
//
// The chains are saved in the main screen's archive ("startup2.dat") under "BadgeChainManager",
// version "1". Screens redraw their marks on GVBadgeChainVisibilityDidUpdateNotification.
//
// Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

// The chains the application knows. "GVBadgeChainUpgrading" (stats/) and
// "GVBadgeChainOfflineCity" (offline) are named by their owners.
inline constexpr std::string_view GVBadgeChainFindTA = "GVBadgeChainFindTA";
inline constexpr std::string_view GVBadgeChainStreetViewRecommend = "GVBadgeChainStreetViewRecommend";
inline constexpr std::string_view GVBadgeChainDiscountNew = "GVBadgeChainDiscountNew";
inline constexpr std::string_view GVBadgeChainTaxiNew = "GVBadgeChainTaxiNew";
inline constexpr std::string_view GVBadgeChainGroupOnNew = "GVBadgeChainGroupOnNew";
inline constexpr std::string_view GVBadgeChainAccountNew = "GVBadgeChainAccountNew";

// Whenever the marks may have changed, the manager posts GVBadgeChainVisibilityDidUpdateNotification
// (account/screens/user_view_controller.hpp, beside the lowest screen that follows it).

// The archive entry.
inline constexpr std::string_view kBadgeChainManagerArchiveKey = "BadgeChainManager";
inline constexpr std::string_view kBadgeChainManagerVersionKey = "BadgeChainManagerVersion";
inline constexpr std::string_view kBadgeChainManagerVersion = "1";

class BadgeChainManager {
 public:
  // Badge ids run from 0 to kLastBadgeId.
  static constexpr int kLastBadgeId = 12;

  static std::shared_ptr<BadgeChainManager> defaultManager();

  // The badge ids of a known chain, innermost first; empty for an unknown name.
  static std::vector<int> badgesOfChain(std::string_view name);

  // Stores the chain's full list afresh and shows it. An unknown name loses any list and hidden
  // entry kept under it, and nothing is posted.
  void turnOnChain(std::string_view name);
  void showChain(std::string_view name);
  void hideChain(std::string_view name);
  bool hasChain(std::string_view name) const;
  // True when the mark is not to be shown (always for ids outside 0–12).
  bool hiddenForBadge(int badgeId) const;
  // The user opened the level of `badgeId`: every shown chain holding it keeps only its inner levels.
  void tapOnBadge(int badgeId);

  // The archive entry, stored under "BadgeChainManager" when at least one chain exists.
  void saveToDictionary(platform::Value& dictionary) const;
  // Reads the entry of `dictionary` when its version is "1"; anything else leaves the chains alone.
  void loadFromDictionary(const platform::Value& dictionary);
  // At launch, after the archive was loaded: the upgrade chain is hidden, and the street-view,
  // group-buy and account chains are shown, or turned on when absent.
  void awakeFromApplicationLaunching();

  const std::map<std::string, std::vector<int>, std::less<>>& chains() const { return chains_; }
  const std::vector<std::string>& hiddenChains() const { return hiddenChains_; }

 private:
  bool isHidden(std::string_view name) const;
  void postUpdate() const;

  std::map<std::string, std::vector<int>, std::less<>> chains_;
  std::vector<std::string> hiddenChains_;
};
