#pragma once
// A multi-line text view: scrollable text in one font, colour and alignment, editable or read
// only. An editable one becomes first responder on a tap and takes typed text at its selection
// (a caret, by default at the end), asking the delegate's should-change first and telling it
// did-change after. The content grows with the text; the caret is kept in view.
// Main thread only.
#include <memory>
#include <string>

#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/text_field.hpp"

namespace platform {

class TextView;

inline constexpr std::string_view TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
  virtual void textViewDidBeginEditing(TextView& textView) {}
  virtual bool textViewShouldEndEditing(TextView& textView) { return true; }
  virtual void textViewDidEndEditing(TextView& textView) {}
  virtual bool textViewShouldChangeTextInRange(TextView& textView, TextRange range, const std::string& replacement) {
    return true;
  }
  virtual void textViewDidChange(TextView& textView) {}
  virtual void textViewDidChangeSelection(TextView& textView) {}
};

class TextView : public ScrollView, public TextInput {
 public:
  // Space between the bounds and the text.
  static constexpr double kTextInset = 8;

  explicit TextView(const Rect& frame = Rect());
  ~TextView() override;

  std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
  // The delegate also hears the scroll view's callbacks.
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

  const std::string& text() const { return text_; }
  // Set by the program: the caret goes to the end, the delegate is not asked.
  void setText(std::string text);
  const FontRef& font() const { return font_; }
  void setFont(FontRef font) { font_ = std::move(font); textLayoutChanged(); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color) { textColor_ = color; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; setNeedsDisplay(); }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange range);
  KeyboardType keyboardType() const override { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const override { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }

  // Where the caret stands before the UTF-16 offset, in content coordinates.
  Rect caretRectForPosition(size_t position) const;
  void scrollRangeToVisible(TextRange range);

  // Keyboard input (TextInput): replaces the selection.
  void insertText(std::string_view text) override;
  void deleteBackward() override;
  bool hasText() const override { return !text_.empty(); }
  bool replaceRange(TextRange range, const std::string& replacement);

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;

  void setFrame(const Rect& frame) override;
  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 private:
  double textWidth() const { return std::max(0.0, bounds().width() - 2 * kTextInset); }
  void textLayoutChanged();

  std::weak_ptr<TextViewDelegate> textDelegate_;
  std::string text_;
  FontRef font_;
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true;
  bool editing_ = false;
  TextRange selection_;
  KeyboardType keyboardType_ = KeyboardTypeDefault;
  ReturnKeyType returnKeyType_ = ReturnKeyDefault;
};

}  // namespace platform
