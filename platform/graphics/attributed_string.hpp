#pragma once
// A string with ranges of font, colour and paragraph style, measured and drawn as one layout.
// Ranges count UTF-16 units, as the screens count characters. Unset attributes are the
// defaults of attributed text: Helvetica 12, black, left-aligned word wrapping. The paragraph
// style at the start of the string applies to the whole text.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/color.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace platform {

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
  double lineSpacing = 0;  // points between lines
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct TextAttributes {
  FontRef font;
  std::optional<Color> foregroundColor;
  std::optional<ParagraphStyle> paragraphStyle;
};

class AttributedString {
 public:
  struct Run {
    size_t location;  // UTF-16 units
    size_t length;
    TextAttributes attributes;
  };

  AttributedString() = default;
  explicit AttributedString(std::string text, TextAttributes attributes = {});

  const std::string& string() const { return text_; }
  size_t length() const { return utf16Length_; }
  bool empty() const { return text_.empty(); }

  // Later ranges win where they overlap earlier ones. Ranges past the end are cut.
  void addAttributes(size_t location, size_t length, TextAttributes attributes);
  void setFont(size_t location, size_t length, FontRef font);
  void setForegroundColor(size_t location, size_t length, const Color& color);
  void setParagraphStyle(size_t location, size_t length, const ParagraphStyle& style);

  const std::vector<Run>& runs() const { return runs_; }
  ParagraphStyle paragraphStyle() const;

  friend bool operator==(const AttributedString& a, const AttributedString& b);

 private:
  std::string text_;
  size_t utf16Length_ = 0;
  std::vector<Run> runs_;
};

// Size of the laid-out text within constraint (lines that fit its height).
Size sizeOfAttributedString(const AttributedString& text, Size constraint);
// Draws the text laid out in rect; returns the drawn size.
Size drawAttributedString(BitmapContext& context, const AttributedString& text, const Rect& rect);

}  // namespace platform
