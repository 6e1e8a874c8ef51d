/*
 * Builds a system action sheet from a vector of titles and returns it without showing it; titles
 * past the limit are dropped silently.
 */
#include "widgets/ui_action_sheet_convenience.hpp"

#include <algorithm>

std::shared_ptr<platform::ActionSheet> UIActionSheetConvenience::initWithTitle(
    std::string title, std::weak_ptr<platform::ActionSheetDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
    const std::vector<std::string>& otherButtonTitlesArray) {
  // The smaller count keeps the end iterator in range: ten titles give eight, three give three,
  // none an empty list.
  const size_t used = std::min(otherButtonTitlesArray.size(), kMaxOtherButtonTitles);
  std::vector<std::string> others(otherButtonTitlesArray.begin(),
                                  otherButtonTitlesArray.begin() + static_cast<std::ptrdiff_t>(used));
  return std::make_shared<platform::ActionSheet>(std::move(title), std::move(delegate), std::move(cancelButtonTitle),
                                                 std::move(destructiveButtonTitle), std::move(others));
}
