#pragma once
// The on-screen keyboard: it shows while a text input is first responder and hides when none
// is, posting the will/did show and hide notifications with its frame before and after (screen
// coordinates, as rectangle dictionaries: rectFromUserInfo reads them back) and the animation's
// duration and curve. Typed text comes from the window front end (or a test) through
// typeText, deleteBackward and pressReturn, which reach the first responder when it takes text.
// Main thread only.
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/ui/key_input.hpp"

namespace platform {

inline constexpr std::string_view KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr std::string_view KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr std::string_view KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr std::string_view KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr std::string_view KeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr std::string_view KeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr std::string_view KeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
inline constexpr std::string_view KeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

enum KeyboardType : int {
  KeyboardTypeDefault = 0,
  KeyboardTypeASCIICapable = 1,
  KeyboardTypeNumbersAndPunctuation = 2,
  KeyboardTypeURL = 3,
  KeyboardTypeNumberPad = 4,
  KeyboardTypePhonePad = 5,
  KeyboardTypeNamePhonePad = 6,
  KeyboardTypeEmailAddress = 7,
  KeyboardTypeDecimalPad = 8,
};

enum ReturnKeyType : int {
  ReturnKeyDefault = 0,
  ReturnKeyGo = 1,
  ReturnKeyGoogle = 2,
  ReturnKeyJoin = 3,
  ReturnKeyNext = 4,
  ReturnKeyRoute = 5,
  ReturnKeySearch = 6,
  ReturnKeySend = 7,
  ReturnKeyYahoo = 8,
  ReturnKeyDone = 9,
  ReturnKeyEmergencyCall = 10,
};

// What the keyboard types into: text fields and text views. The front end reaches them as
// KeyInput; the keyboard's own keys (return, its type) are added here.
class TextInput : public KeyInput {
 public:
  // The return key; a multi-line input takes it as a line break.
  virtual void returnKeyPressed() { insertText("\n"); }
  virtual KeyboardType keyboardType() const { return KeyboardTypeDefault; }
  virtual ReturnKeyType returnKeyType() const { return ReturnKeyDefault; }
};

Value rectToUserInfo(const Rect& rect);
Rect rectFromUserInfo(const Value& value);

class Keyboard {
 public:
  static constexpr double kPortraitHeight = 216;
  static constexpr double kLandscapeHeight = 162;
  static constexpr double kAnimationDuration = 0.25;

  static Keyboard& shared();

  bool isVisible() const { return visible_; }
  // Where the keyboard is (shown) or would be (hidden), in screen coordinates.
  Rect frame() const;
  Rect hiddenFrame() const;

  // Called by text inputs as they become or stop being first responder. Hiding waits for the
  // end of the run-loop pass, so moving from one field to another keeps the keyboard up.
  void inputBecameActive();
  void inputResigned();

  // Input from the front end. False when nothing that takes text is first responder.
  bool typeText(std::string_view text);
  bool deleteBackward();
  bool pressReturn();

  void resetForTesting();

 private:
  void show();
  void hide();
  void post(std::string_view name, const Rect& begin, const Rect& end);
  static TextInput* activeInput();

  bool visible_ = false;
  unsigned generation_ = 0;
};

}  // namespace platform
