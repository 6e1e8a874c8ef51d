#pragma once
// A label: text in one font and colour, aligned and wrapped or truncated in its bounds and
// centred vertically, with an optional shadow and a colour for the highlighted state.
// numberOfLines 0 means as many lines as fit. Subclasses change the drawing by overriding
// drawTextInRect or textRectForBounds. Main thread only.
#include <optional>
#include <string>

#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect());

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const FontRef& font() const { return font_; }
  void setFont(FontRef font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);

  // The rectangle the text is drawn in: its laid-out size, centred vertically in `bounds`.
  virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
  virtual void drawTextInRect(BitmapContext& context, const Rect& rect);
  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 private:
  Size textSize(double width, int lines) const;
  void changed();

  std::string text_;
  FontRef font_;
  Color textColor_ = Color::black();
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  TextAlignment alignment_ = TextAlignment::Left;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
};

}  // namespace platform
