#pragma once
// The responder chain: views, view controllers, windows and the application each pass what they
// do not handle (touches, motion) to their next responder. The first responder is the object
// that gets motion events and, later, keyboard input. Main thread only.
#include "platform/ui/touch.hpp"

namespace platform {

enum class EventSubtype { None, MotionShake };

class Responder {
 public:
  virtual ~Responder();

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The current first responder of the application, or null.
  static Responder* currentFirstResponder();

  // By default each passes the touches to the next responder.
  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);

  virtual void motionBegan(EventSubtype motion, const Event* event);
  virtual void motionEnded(EventSubtype motion, const Event* event);
  virtual void motionCancelled(EventSubtype motion, const Event* event);
};

}  // namespace platform
