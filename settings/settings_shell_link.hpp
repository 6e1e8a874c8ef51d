#pragma once
// What the settings pages need of the application shell above them, which plugs it in at launch
// (app/settings): the new-content marks of its badge chains, and its root navigation controller,
// on which a page shown in a tab pushes what it opens. Unplugged, no mark shows, opening a level
// cuts no chain and there is no root navigation.
//
// Main thread only.
#include <functional>

#include "platform/ui/navigation_controller.hpp"

struct SettingsShellLink {
  // True when the mark of `badgeId` is not to be shown.
  std::function<bool(int badgeId)> hiddenForBadge;
  // The user opened the level of `badgeId`.
  std::function<void(int badgeId)> tapOnBadge;
  std::function<platform::NavigationController*()> rootNavigation;
};

void setSettingsShellLink(SettingsShellLink link);

// The plugged link's answers, or the unplugged ones.
bool settingsBadgeHidden(int badgeId);
void settingsTapOnBadge(int badgeId);
platform::NavigationController* settingsRootNavigation();
