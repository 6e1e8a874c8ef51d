/*
 * Keeps the one first responder of the process and passes unhandled touches and motion along
 * nextResponder(). An event travels until some override handles it, and is dropped where the chain
 * ends in null.
 */
#include "platform/ui/responder.hpp"

namespace platform {
namespace {
// Returns a reference, so callers both read and assign through it. The pointer does not own the
// responder.
Responder*& firstResponder() {
  static Responder* responder = nullptr;
  return responder;
}
}  // namespace

Responder::~Responder() {
  // Without this the shared pointer would dangle once its holder is gone.
  if (firstResponder() == this) firstResponder() = nullptr;
}

bool Responder::becomeFirstResponder() {
  if (firstResponder() == this) return true;
  if (!canBecomeFirstResponder()) return false;
  // The holder may refuse by returning false from an override, and then nothing changes.
  if (Responder* current = firstResponder(); current && !current->resignFirstResponder()) return false;
  firstResponder() = this;
  return true;
}

bool Responder::resignFirstResponder() {
  // The test keeps a responder that is not first from clearing another one's place.
  if (firstResponder() == this) firstResponder() = nullptr;
  return true;
}

bool Responder::isFirstResponder() const { return firstResponder() == this; }
Responder* Responder::currentFirstResponder() { return firstResponder(); }

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}
void Responder::motionBegan(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionBegan(motion, event);
}
void Responder::motionEnded(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionEnded(motion, event);
}
void Responder::motionCancelled(EventSubtype motion, const Event* event) {
  if (Responder* next = nextResponder()) next->motionCancelled(motion, event);
}

}  // namespace platform
