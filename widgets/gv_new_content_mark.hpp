#pragma once
// The red dot that marks new content behind a tab, a button or a row: 8 points round, in the
// marks' one red, whichever screen shows it. Main thread only.
#include <memory>

#include "platform/ui/view.hpp"

class GVNewContentMark {
 public:
  static constexpr double kSize = 8;

  // A mark whose top-left corner is at `origin` in its superview; it takes no touches.
  static std::shared_ptr<platform::View> markAt(platform::Point origin);
};
