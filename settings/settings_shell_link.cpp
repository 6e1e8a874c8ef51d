/*
 * Keeps one process-wide link for the settings pages and answers from it, with a fixed default for
 * each function that is empty.
 */
#include "settings/settings_shell_link.hpp"

#include <utility>

#include "platform/foundation/never_destroyed.hpp"

namespace {

SettingsShellLink& pluggedSettingsShellLink() {
  static platform::NeverDestroyed<SettingsShellLink> link;
  return *link;
}

}  // namespace

void setSettingsShellLink(SettingsShellLink link) { pluggedSettingsShellLink() = std::move(link); }

bool settingsBadgeHidden(int badgeId) {
  const auto& hidden = pluggedSettingsShellLink().hiddenForBadge;
  // Calling an empty std::function throws, so it is tested first; unplugged means hidden.
  return hidden ? hidden(badgeId) : true;
}

void settingsTapOnBadge(int badgeId) {
  if (const auto& tap = pluggedSettingsShellLink().tapOnBadge) tap(badgeId);
}

platform::NavigationController* settingsRootNavigation() {
  const auto& root = pluggedSettingsShellLink().rootNavigation;
  return root ? root() : nullptr;
}
