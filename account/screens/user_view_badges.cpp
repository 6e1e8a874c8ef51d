// The me page's new-item marks: a red dot at the right of the account, offline-maps and settings
// rows, shown as the app shell's badge chains say (the account row's only while nobody is signed
// in), redrawn when the chains change.
#include "account/screens/user_view_controller.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "widgets/gv_new_content_mark.hpp"

using namespace platform;

namespace {

UserViewController::BadgeHooks& badgeHooks() {
  static NeverDestroyed<UserViewController::BadgeHooks> hooks;
  return *hooks;
}

std::optional<int> badgeIdOf(UserViewController::Row row) {
  switch (row) {
    case UserViewController::Row::Account: return UserViewController::kAccountBadge;
    case UserViewController::Row::OfflineMaps: return UserViewController::kOfflineMapsBadge;
    case UserViewController::Row::Settings: return UserViewController::kSettingsBadge;
    default: return std::nullopt;
  }
}

}  // namespace

void UserViewController::setBadgeHooks(BadgeHooks hooks) { badgeHooks() = std::move(hooks); }

View* UserViewController::badgeOfRow(Row row) const {
  const auto found = badges_.find(row);
  return found == badges_.end() ? nullptr : found->second.get();
}

void UserViewController::addBadge(Row row, TableViewCell& cell) {
  if (!badgeIdOf(row)) return;
  auto& badge = badges_[row];
  if (!badge) {
    badge = GVNewContentMark::markAt(Point{0, 0});
    badge->setTag(kBadgeTag);
  }
  // Left of the disclosure arrow, in the row's middle.
  const Rect bounds = cell.bounds();
  badge->setFrame(Rect(bounds.width() - 48, (bounds.height() - GVNewContentMark::kSize) / 2, GVNewContentMark::kSize, GVNewContentMark::kSize));
  badge->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  cell.contentView().addSubview(badge);
  updateBadges();
}

void UserViewController::updateBadges() {
  const auto& hidden = badgeHooks().hidden;
  for (const auto& [row, badge] : badges_) {
    bool hide = !hidden || hidden(*badgeIdOf(row));
    if (row == Row::Account && loginLabelUp_ && loginLabelUp_->isHidden()) hide = true;
    badge->setHidden(hide);
  }
}

void UserViewController::tapOnBadge(Row row) {
  const auto id = badgeIdOf(row);
  if (id && badgeHooks().tap) badgeHooks().tap(*id);
}
