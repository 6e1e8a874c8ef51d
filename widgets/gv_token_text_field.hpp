#pragma once
// A text field that can hold one point as a coloured token (start, end, my location, a marked
// point) instead of text. In token mode the field's own text is a single zero-width space
// (U+200B) standing for the token; typing or deleting it drops the token. The token's bubble
// shows while the field is first responder; otherwise only its text shows, in the kind's colour.
// The favourites list uses the kinds' colours too. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/color.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/text_field.hpp"

inline constexpr std::string_view kGVTokenStandIn = "\u200B";
inline constexpr std::string_view kGVTokenStart = "已标记的起点";
inline constexpr std::string_view kGVTokenEnd = "已标记的终点";
inline constexpr std::string_view kGVTokenMyLocation = "我的位置";

class GVTokenTextField : public platform::TextField {
 public:
  static constexpr double kMaxTokenWidth = 184;
  static constexpr double kTokenHeight = 25;

  // As made from an interface file: the bubble and the label with zero frames.
  explicit GVTokenTextField(const platform::Rect& frame = platform::Rect());

  static platform::Color colorForToken(std::string_view tokenString);
  static const char* imageNameForToken(std::string_view tokenString);
  // The token's bubble, stretchable with left cap 15 and top cap 12.
  platform::ImageRef imageForToken() const;

  const std::optional<std::string>& tokenString() const { return tokenString_; }
  void setTokenString(std::optional<std::string> tokenString) { setTokenString(std::move(tokenString), std::nullopt); }
  // Shows `displayString` as the token (nullopt token: leaves token mode).
  void setTokenString(std::optional<std::string> tokenString, std::optional<std::string> displayString);
  bool isTokenMode() const { return tokenString_.has_value(); }
  void clearTokenMode();
  void updateTokenState();
  void textDidChanged();

  platform::ImageView& imageView() { return *imageView_; }
  platform::Label& label() { return *label_; }

  platform::Rect textRectForBounds(const platform::Rect& bounds) const override;
  platform::Rect editingRectForBounds(const platform::Rect& bounds) const override;
  platform::Rect placeholderRectForBounds(const platform::Rect& bounds) const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

 private:
  void showTokenEditing(bool editing);

  std::optional<std::string> tokenString_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::Label> label_;
};
