#pragma once
// A view drawing an attributed string laid out in its bounds. Setting an equal string changes
// nothing (no redraw). Main thread only.
#include "platform/graphics/attributed_string.hpp"
#include "platform/ui/view.hpp"

class GVAttributedTextLabel : public platform::View {
 public:
  explicit GVAttributedTextLabel(const platform::Rect& frame = platform::Rect());

  const platform::AttributedString& text() const { return text_; }
  void setText(const platform::AttributedString& text);

  void drawRect(platform::BitmapContext& context, const platform::Rect& rect) override;

 private:
  platform::AttributedString text_;
};
