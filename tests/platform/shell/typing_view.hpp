#pragma once
// A view that takes typed text into a string, for the front-end tests: `Input` is the key
// protocol it answers (KeyInput, or the keyboard's TextInput).
#include <string>
#include <string_view>

#include "platform/ui/key_input.hpp"
#include "platform/ui/view.hpp"

namespace platform::shelltest {

template <typename Input>
class TypingView : public View, public Input {
 public:
  using View::View;
  bool canBecomeFirstResponder() const override { return true; }
  bool hasText() const override { return !text.empty(); }
  void insertText(std::string_view typed) override { text += typed; }
  void deleteBackward() override {
    if (!text.empty()) text.pop_back();
  }
  std::string text;
};

}  // namespace platform::shelltest
