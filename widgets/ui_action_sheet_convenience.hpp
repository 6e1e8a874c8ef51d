#pragma once
// A system action sheet made from an array of other button titles, at most the first eight.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/action_sheet.hpp"

struct UIActionSheetConvenience {
  static constexpr size_t kMaxOtherButtonTitles = 8;

  static std::shared_ptr<platform::ActionSheet> initWithTitle(std::string title,
                                                              std::weak_ptr<platform::ActionSheetDelegate> delegate,
                                                              std::optional<std::string> cancelButtonTitle,
                                                              std::optional<std::string> destructiveButtonTitle,
                                                              const std::vector<std::string>& otherButtonTitlesArray);
};
