/*
 * Keeps the badge chains as a map from name to remaining badge ids, plus a separate list of hidden
 * names, and answers from both whether a mark shows. The fixed table supplies a chain's full list
 * when it is turned on; taps then shorten the stored copy, never the table. Hiding leaves the list
 * intact, so showing the chain again brings back what was left of it. Changes to what may be
 * visible end in postUpdate, on which screens ask hiddenForBadge again. At launch the archive has
 * to be loaded before awakeFromApplicationLaunching, which looks at which chains already exist.
 */
#include "app/shell/badge_chain_manager.hpp"

#include <algorithm>
#include <utility>

#include "account/screens/user_view_controller.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "stats/stats_keys.hpp"

namespace {

// The name is a view, so a row may only be built from text that lives as long as the table, such
// as a constant.
struct ChainTableRow {
  std::string_view name;
  std::vector<int> badges;
};

// The order inside a list matters, because tapOnBadge cuts from the tapped id to the end. Outer
// ids are shared: 0 closes four of the chains and 10 the other four, so one outer mark can stay
// lit for several chains.
const std::vector<ChainTableRow>& chainTable() {
  static platform::NeverDestroyed<std::vector<ChainTableRow>> table(std::vector<ChainTableRow>{
      {GVBadgeChainUpgrading, {4, 1, 0}},
      {GVBadgeChainOfflineCity, {5, 2, 0}},
      {GVBadgeChainFindTA, {3, 0}},
      {GVBadgeChainStreetViewRecommend, {6, 7, 10}},
      {GVBadgeChainDiscountNew, {8, 10}},
      {GVBadgeChainTaxiNew, {9, 10}},
      {GVBadgeChainGroupOnNew, {11, 10}},
      {GVBadgeChainAccountNew, {12, 0}},
  });
  return *table;
}

bool isBadgeId(int badgeId) { return badgeId >= 0 && badgeId <= BadgeChainManager::kLastBadgeId; }

}  // namespace

std::shared_ptr<BadgeChainManager> BadgeChainManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<BadgeChainManager>> instance(std::make_shared<BadgeChainManager>());
  return *instance;
}

std::vector<int> BadgeChainManager::badgesOfChain(std::string_view name) {
  for (const auto& row : chainTable()) {
    if (row.name == name) return row.badges;
  }
  return {};
}

// A name can be hidden without having a chain, so this says nothing about whether the chain
// exists; hasChain does that.
bool BadgeChainManager::isHidden(std::string_view name) const {
  return std::find(hiddenChains_.begin(), hiddenChains_.end(), name) != hiddenChains_.end();
}

void BadgeChainManager::postUpdate() const {
  platform::NotificationCenter::defaultCenter().post(GVBadgeChainVisibilityDidUpdateNotification);
}

// Unhides the name before looking it up, so an unknown name loses its hidden entry too. For a
// known name the full list replaces a shortened one: a chain cut to {4} becomes {4, 1, 0} again.
void BadgeChainManager::turnOnChain(std::string_view name) {
  platform::assertMainThread("BadgeChainManager::turnOnChain");
  std::erase(hiddenChains_, name);
  std::vector<int> badges = badgesOfChain(name);
  if (badges.empty()) {
    if (auto found = chains_.find(name); found != chains_.end()) chains_.erase(found);
    return;
  }
  chains_.insert_or_assign(std::string(name), std::move(badges));
  postUpdate();
}

// Only lifts the hiding; it doesn't create a chain. A name that wasn't hidden returns early, so
// screens don't redraw for nothing.
void BadgeChainManager::showChain(std::string_view name) {
  platform::assertMainThread("BadgeChainManager::showChain");
  if (!isHidden(name)) return;
  std::erase(hiddenChains_, name);
  postUpdate();
}

// Works for a name that has no chain yet. Refusing names already hidden keeps the list free of
// duplicates.
void BadgeChainManager::hideChain(std::string_view name) {
  platform::assertMainThread("BadgeChainManager::hideChain");
  if (name.empty() || isHidden(name)) return;
  hiddenChains_.emplace_back(name);
  postUpdate();
}

bool BadgeChainManager::hasChain(std::string_view name) const {
  return !name.empty() && chains_.find(name) != chains_.end();
}

// One shown chain holding the id is enough to show the mark. With street view at {6, 7} and taxi
// at {9, 10}, mark 10 still shows because of taxi.
bool BadgeChainManager::hiddenForBadge(int badgeId) const {
  if (!isBadgeId(badgeId)) return true;
  for (const auto& [name, badges] : chains_) {
    if (isHidden(name)) continue;
    if (std::find(badges.begin(), badges.end(), badgeId) != badges.end()) return false;
  }
  return true;
}

// Cuts the tapped id and everything after it. For {4, 1, 0}, a tap on 0 leaves {4, 1}, one on 1
// leaves {4}, and one on 4 leaves an empty list. A tap on 4 straight away also empties it. Hidden
// chains are skipped and keep their lists for when they are shown again.
void BadgeChainManager::tapOnBadge(int badgeId) {
  platform::assertMainThread("BadgeChainManager::tapOnBadge");
  if (!isBadgeId(badgeId)) return;
  bool changed = false;
  for (auto& [name, badges] : chains_) {
    if (isHidden(name)) continue;
    auto found = std::find(badges.begin(), badges.end(), badgeId);
    if (found == badges.end()) continue;
    badges.erase(found, badges.end());
    changed = true;
  }
  // Posted once after the loop, however many chains were cut, so observers see all of them in
  // their final state.
  if (changed) postUpdate();
}

// With no chains the dictionary is left untouched, so hidden names alone are not saved. Emptied
// chains are written as empty lists, which lets them count as existing after the next load.
void BadgeChainManager::saveToDictionary(platform::Value& dictionary) const {
  if (chains_.empty()) return;
  platform::Value chains(platform::Value::Dictionary{});
  for (const auto& [name, badges] : chains_) {
    platform::Value list(platform::Value::Array{});
    for (int badge : badges) list.push(badge);
    chains.set(name, std::move(list));
  }
  platform::Value hidden(platform::Value::Array{});
  for (const auto& name : hiddenChains_) hidden.push(name);
  platform::Value entry(platform::Value::Dictionary{});
  entry.set(std::string(kBadgeChainManagerVersionKey), kBadgeChainManagerVersion);
  entry.set("chains", std::move(chains));
  entry.set("hiddenChains", std::move(hidden));
  dictionary.set(std::string(kBadgeChainManagerArchiveKey), std::move(entry));
}

void BadgeChainManager::loadFromDictionary(const platform::Value& dictionary) {
  platform::assertMainThread("BadgeChainManager::loadFromDictionary");
  const platform::Value& entry = dictionary[kBadgeChainManagerArchiveKey];
  const platform::Value& version = entry[kBadgeChainManagerVersionKey];
  // Tested before anything is cleared, so an absent entry or another version leaves the current
  // chains as they were.
  if (!version.isString() || version.asStringView() != kBadgeChainManagerVersion) return;
  chains_.clear();
  hiddenChains_.clear();
  // A damaged or hand-edited file may hold anything: only lists of badge ids and names are taken.
  for (const auto& [name, badges] : entry["chains"].asDictionary()) {
    // A value that isn't a list drops the whole chain, while a bad id inside a list drops only
    // that id. A list left with no valid id is still stored and counts as existing.
    if (!badges.isArray()) continue;
    std::vector<int> ids;
    for (const auto& badge : badges.asArray()) {
      if (badge.isNumber() && badge.asInt() >= 0 && badge.asInt() <= kLastBadgeId) ids.push_back(static_cast<int>(badge.asInt()));
    }
    chains_.insert_or_assign(name, std::move(ids));
  }
  for (const auto& name : entry["hiddenChains"].asArray()) {
    if (name.isString() && !isHidden(name.asStringView())) hiddenChains_.emplace_back(name.asStringView());
  }
  postUpdate();
}

// Hiding works even when the upgrade chain is absent. An existing chain is only unhidden, because
// turning it on would bring back marks the user has already followed: an account chain cut to {12}
// stays {12}, while a missing one starts at {12, 0}.
void BadgeChainManager::awakeFromApplicationLaunching() {
  platform::assertMainThread("BadgeChainManager::awakeFromApplicationLaunching");
  hideChain(GVBadgeChainUpgrading);
  for (std::string_view name : {GVBadgeChainStreetViewRecommend, GVBadgeChainGroupOnNew, GVBadgeChainAccountNew}) {
    if (hasChain(name)) {
      showChain(name);
    } else {
      turnOnChain(name);
    }
  }
}
