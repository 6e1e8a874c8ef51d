#pragma once
// A label drawn as three parts: a leading text, its own text emphasised (bold, in its own
// colour, cut after 15 characters) and a trailing text; "在 " … " 周边搜索" when neither is
// set. Every part has a black shadow one point up. Main thread only.
#include <optional>
#include <string>

#include "platform/ui/label.hpp"

class GVAttributedLabel : public platform::Label {
 public:
  static constexpr size_t kMaxEmphasizedLength = 15;
  static inline const char* const kDefaultPreText = "在 ";
  static inline const char* const kDefaultPostText = " 周边搜索";

  explicit GVAttributedLabel(const platform::Rect& frame = platform::Rect());

  const std::optional<std::string>& preText() const { return preText_; }
  void setPreText(std::optional<std::string> text) { preText_ = std::move(text); setNeedsDisplay(); }
  const std::optional<std::string>& postText() const { return postText_; }
  void setPostText(std::optional<std::string> text) { postText_ = std::move(text); setNeedsDisplay(); }
  const std::optional<platform::Color>& emphasizedColor() const { return emphasizedColor_; }
  void setEmphasizedColor(std::optional<platform::Color> color) { emphasizedColor_ = color; setNeedsDisplay(); }

  // The label's text as drawn: cut to 15 characters and "...", a closing double quote kept.
  static std::string shortenedText(const std::string& text);

  void drawRect(platform::BitmapContext& context, const platform::Rect& rect) override;

 private:
  std::optional<std::string> preText_;
  std::optional<std::string> postText_;
  std::optional<platform::Color> emphasizedColor_;
};
