#pragma once
// Fitting a label's height to its text: all its lines, or two rows (45 points) when it does not
// fit on one. Main thread only.
#include "platform/ui/label.hpp"

namespace UILabelMutiLine {

inline constexpr double kTwoRowHeight = 45;

// Word wrapping without a line limit; the height becomes the text's (0 without text).
void makeMutiLineLable(platform::Label& label);
// 45 points high when the text is wider than the label on one line; otherwise unchanged.
void makeTwoRowLable(platform::Label& label);

}  // namespace UILabelMutiLine
