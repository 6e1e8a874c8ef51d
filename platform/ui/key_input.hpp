#pragma once
// Responders that take typed text (text fields, text views, search bars) adopt KeyInput; the
// front end hands the keyboard's text to the first responder through it. Main thread only.
#include <string_view>

namespace platform {

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  virtual bool hasText() const = 0;
  // UTF-8 text as typed; "\n" for the return key.
  virtual void insertText(std::string_view text) = 0;
  virtual void deleteBackward() = 0;
};

}  // namespace platform
