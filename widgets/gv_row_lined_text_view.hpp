#pragma once
// A text view with a ruled line under every row of text and on down to the bottom of the view
// (or of its content, when taller). The lines are rebuilt when the end of the text moves to
// another row or the line length changes. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/text_view.hpp"

class GVRowLinedTextView : public platform::TextView {
 public:
  explicit GVRowLinedTextView(const platform::Rect& frame = platform::Rect());

  // 0: as long as the content is wide.
  double lineLength() const { return lineLength_; }
  void setLineLength(double length);
  const std::vector<std::shared_ptr<platform::View>>& lines() const { return lines_; }
  double yPositionOfLastCharacter() const { return yPositionOfLastCharacter_; }
  void setYPositionOfLastCharacter(double y) { yPositionOfLastCharacter_ = y; }

  std::shared_ptr<platform::View> generateOnelineView();
  void layoutSubviews() override;

 private:
  void addLine(double y);

  double lineLength_ = 0;
  std::vector<std::shared_ptr<platform::View>> lines_;
  double yPositionOfLastCharacter_ = 0;
  struct Built {
    double endCaretTop;
    platform::Size size;
    platform::Size contentSize;
    bool operator==(const Built&) const = default;
  };
  std::optional<Built> built_;  // what the lines were last built for
};
