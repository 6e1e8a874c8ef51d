#include "platform/shell/keyboard_input.hpp"

#include "platform/ui/key_input.hpp"
#include "platform/ui/responder.hpp"

namespace platform {
namespace {
KeyInput* firstResponderTakingText() { return dynamic_cast<KeyInput*>(Responder::currentFirstResponder()); }
}  // namespace

bool sendTextToFirstResponder(std::string_view text) {
  KeyInput* input = firstResponderTakingText();
  if (!input || text.empty()) return false;
  input->insertText(text);
  return true;
}

bool sendDeleteBackwardToFirstResponder() {
  KeyInput* input = firstResponderTakingText();
  if (!input) return false;
  input->deleteBackward();
  return true;
}

}  // namespace platform
