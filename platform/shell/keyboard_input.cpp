/*
 * Offers text, delete and return to the shared keyboard first and, when it declines, to the first
 * responder itself if that is a KeyInput. The result tells whether either took it.
 */
#include "platform/shell/keyboard_input.hpp"

#include "platform/ui/key_input.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/responder.hpp"

namespace platform {
namespace {
// A null first responder casts to null, so callers need one check for both cases.
KeyInput* firstResponderTakingKeys() { return dynamic_cast<KeyInput*>(Responder::currentFirstResponder()); }
}  // namespace

bool sendTextToFirstResponder(std::string_view text) {
  if (text.empty()) return false;
  if (Keyboard::shared().typeText(text)) return true;
  KeyInput* input = firstResponderTakingKeys();
  if (!input) return false;
  input->insertText(text);
  return true;
}

bool sendDeleteBackwardToFirstResponder() {
  if (Keyboard::shared().deleteBackward()) return true;
  KeyInput* input = firstResponderTakingKeys();
  if (!input) return false;
  input->deleteBackward();
  return true;
}

bool sendReturnToFirstResponder() {
  if (Keyboard::shared().pressReturn()) return true;
  KeyInput* input = firstResponderTakingKeys();
  if (!input) return false;
  input->insertText("\n");
  return true;
}

}  // namespace platform
