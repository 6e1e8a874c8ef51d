#pragma once
// A one-line text field: text or a grey placeholder in a font and alignment, a border style or
// a background image, left and right views and a clear button that show by mode, secure entry,
// the keyboard's type and return key. A tap makes it first responder (when the delegate lets
// it begin editing), which brings up the keyboard; typed text goes through the delegate's
// should-change, then the text changes and EditingChanged is sent. Editing inserts and deletes
// at the end of the text. Subclasses move the parts by overriding the rectangle methods.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/font.hpp"
#include "platform/graphics/image.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/keyboard.hpp"

namespace platform {

class TextField;
class Button;

// Editing events of text inputs, beside the touch events of controls.
inline constexpr unsigned ControlEventEditingDidBegin = 1u << 16;
inline constexpr unsigned ControlEventEditingChanged = 1u << 17;
inline constexpr unsigned ControlEventEditingDidEnd = 1u << 18;
inline constexpr unsigned ControlEventEditingDidEndOnExit = 1u << 19;

inline constexpr std::string_view TextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr std::string_view TextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr std::string_view TextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// A stretch of text in UTF-16 units, as text-input delegates count.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
  virtual void textFieldDidBeginEditing(TextField& field) {}
  virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
  virtual void textFieldDidEndEditing(TextField& field) {}
  virtual bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range, const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& field) { return true; }
  virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

class TextField : public Control, public TextInput {
 public:
  explicit TextField(const Rect& frame = Rect());
  ~TextField() override;

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  const std::string& text() const { return text_; }
  // Set by the program: no delegate question, no EditingChanged.
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); setNeedsDisplay(); }
  const FontRef& font() const { return font_; }
  void setFont(FontRef font) { font_ = std::move(font); setNeedsDisplay(); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color) { textColor_ = color; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; setNeedsDisplay(); }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  const ImageRef& background() const { return background_; }
  void setBackground(ImageRef image) { background_ = std::move(image); setNeedsDisplay(); }

  const std::shared_ptr<View>& leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> view);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode mode) { leftViewMode_ = mode; setNeedsLayout(); }
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> view);
  TextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(TextFieldViewMode mode) { rightViewMode_ = mode; setNeedsLayout(); }
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; setNeedsLayout(); }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
  // The clear button, for tests and for screens that restyle it.
  Button& clearButton() { return *clearButton_; }

  bool isSecureTextEntry() const { return secure_; }
  // What the field draws: its text, or one dot a character when the entry is secure.
  std::string displayedText() const;
  void setSecureTextEntry(bool secure) { secure_ = secure; setNeedsDisplay(); }
  KeyboardType keyboardType() const override { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const override { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
  void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnKeyAutomatically_ = enables; }

  bool isEditing() const { return editing_; }

  // Parts, in the field's bounds; subclasses override them.
  virtual Rect borderRectForBounds(const Rect& bounds) const { return bounds; }
  virtual Rect textRectForBounds(const Rect& bounds) const;
  virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
  virtual Rect leftViewRectForBounds(const Rect& bounds) const;
  virtual Rect rightViewRectForBounds(const Rect& bounds) const;
  virtual void drawTextInRect(BitmapContext& context, const Rect& rect);
  virtual void drawPlaceholderInRect(BitmapContext& context, const Rect& rect);

  // Keyboard input (TextInput).
  void insertText(std::string_view text) override;
  void deleteBackward() override;
  bool hasText() const override { return !text_.empty(); }
  void returnKeyPressed() override;
  // Replaces a range as typing does: asks the delegate, then changes and sends EditingChanged.
  bool replaceRange(TextRange range, const std::string& replacement);

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  void endTrackingWithTouch(const Touch& touch, const Event* event) override;
  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;

 private:
  bool shows(TextFieldViewMode mode, bool hasContent) const;
  void clearTapped();
  void textDidChange();

  std::weak_ptr<TextFieldDelegate> delegate_;
  std::string text_;
  std::string placeholder_;
  FontRef font_;
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  ImageRef background_;
  std::shared_ptr<View> leftView_;
  std::shared_ptr<View> rightView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
  TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  std::shared_ptr<Button> clearButton_;
  bool clearsOnBeginEditing_ = false;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardTypeDefault;
  ReturnKeyType returnKeyType_ = ReturnKeyDefault;
  bool enablesReturnKeyAutomatically_ = false;
  bool editing_ = false;
};

}  // namespace platform
