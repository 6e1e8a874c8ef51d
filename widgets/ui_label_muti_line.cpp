/*
 * Both functions measure the text in the label's font and change only the frame's height, so text,
 * font and width must be set beforehand.
 */
#include "widgets/ui_label_muti_line.hpp"

#include <limits>

#include "core/gv_nsstring.hpp"

using namespace platform;

namespace UILabelMutiLine {

void makeMutiLineLable(Label& label) {
  label.setLineBreakMode(LineBreakMode::WordWrapping);
  label.setNumberOfLines(0);
  Rect frame = label.frame();
  // The unbounded height leaves the width as the only limit on the measurement.
  frame.size.height =
      label.text().empty()
          ? 0
          : GVNSString::sizeWithFont(*label.font(), Size{frame.width(), std::numeric_limits<double>::max()},
                                     LineBreakMode::CharWrapping, label.text())
                .height;
  label.setFrame(frame);
}

void makeTwoRowLable(Label& label) {
  // Measured without a width limit; an exact fit counts as one line, so at width 200 a text of 201
  // gets two rows.
  if (GVNSString::sizeWithFont(*label.font(), label.text()).width <= label.frame().width()) return;
  Rect frame = label.frame();
  frame.size.height = kTwoRowHeight;
  label.setFrame(frame);
}

}  // namespace UILabelMutiLine
