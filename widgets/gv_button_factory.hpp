#pragma once
// The accessory buttons on the right of a callout bubble, by type: 1 details, 2 message, 3 phone,
// 4 message without phone, 5 phone without message, 7 route, 8 taxi voice order; 6 and any other
// type make no button. Main thread only.
#include <memory>

#include "platform/ui/button.hpp"

class GVButtonFactory {
 public:
  static constexpr double kDefaultWidth = 52;
  static constexpr double kDefaultHeight = 56;

  // A custom button at (0, 0) whose touch-up inside runs `upInSideAction` (registered under
  // `target`), or null for a type without a button.
  static std::shared_ptr<platform::Button> bubbleButtonWithType(int type, const void* target,
                                                                platform::Control::Action upInSideAction);
};
